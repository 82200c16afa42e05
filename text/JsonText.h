#pragma once
// The little JSON a recording needs read back: strings, numbers and blanks for the rows of a
// JSON Lines file, read in place, and whole documents for the sidecar. Strict where JSON is
// (no control characters inside strings, escapes as JSON has them), and never deeper than a
// sidecar goes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Moves Pos past blanks: space, tab, CR and LF.
void SkipJsonSpace(std::string_view Text, std::size_t& Pos);

// The string whose opening quote is at Text[Pos], decoded to UTF-8; Pos moves past the closing
// quote. View points into Text when the string has no escapes, else into Scratch. False on a
// string that is not JSON (Pos then undefined).
bool ReadJsonString(std::string_view Text, std::size_t& Pos, std::string_view& View,
                    std::string& Scratch);

// The characters of a number as JSON writes them, from Pos: a sign, digits, '.', exponent.
// Empty when none begins there. The caller converts them.
std::string_view JsonNumberText(std::string_view Text, std::size_t& Pos);

struct TJsonValue {
  enum TKind { jkNull, jkFalse, jkTrue, jkNumber, jkString, jkArray, jkObject };
  TKind Kind = jkNull;
  double Number = 0;
  std::string Text;
  std::vector<TJsonValue> Items;  // an array's items, or an object's values
  std::vector<std::string> Keys;  // an object's keys, one per item

  // The value of an object's member, or null when there is none.
  const TJsonValue* Find(std::string_view Key) const;
};

// One whole document. False with a short reason (and where) when Text is not JSON.
bool ParseJsonDocument(std::string_view Text, TJsonValue& Value, std::string& Error);
