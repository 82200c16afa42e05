#pragma once
// JSON strings and numbers as a recording's rows need them, read in place (strict where JSON is:
// no control characters inside strings, escapes as JSON has them), and strings written. Whole
// documents go through nlohmann-json; these are the pieces each row would pay for.

#include <cstddef>
#include <string>
#include <string_view>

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

// Text as a JSON string, quotes included: '"', '\' and control characters escaped, UTF-8 kept
// as it is, and each byte that is not part of well-formed UTF-8 written as U+FFFD, so the
// document stays valid whatever the text held.
void AppendJsonString(std::string& Out, std::string_view Text);
