/*
 * Reads and writes the pieces of JSON text: blanks, strings and numbers. The readers share one
 * convention: Pos is an index into Text that moves past what was taken, and after a false result
 * it may stand anywhere in the broken piece. ReadJsonString copies only when it meets an escape,
 * which ReadEscape then decodes to UTF-8. AppendJsonString goes the other way and replaces bytes
 * that do not form UTF-8.
 */
#include "JsonText.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "Utf8Text.h"

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool ReadHex4(std::string_view Text, std::size_t& Pos, std::uint32_t& Value) {
  // Pos must not exceed the size, or this unsigned difference would wrap round.
  if (Text.size() - Pos < 4) return false;
  Value = 0;
  for (int I = 0; I < 4; ++I) {
    const int Digit = HexDigit(Text[Pos++]);
    if (Digit < 0) return false;
    Value = Value * 16 + static_cast<std::uint32_t>(Digit);
  }
  return true;
}

// Lead byte first, then six bits in each following byte: 0x20AC becomes E2 82 AC. Surrogate halves
// must be ruled out by the caller, as ReadEscape does.
void AppendUtf8(std::string& Out, std::uint32_t CodePoint) {
  if (CodePoint < 0x80) {
    Out += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Out += static_cast<char>(0xC0 | (CodePoint >> 6));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else if (CodePoint < 0x10000) {
    Out += static_cast<char>(0xE0 | (CodePoint >> 12));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (CodePoint >> 18));
    Out += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
}

// One escape after its backslash; Pos moves past it.
bool ReadEscape(std::string_view Text, std::size_t& Pos, std::string& Out) {
  if (Pos >= Text.size()) return false;
  const char C = Text[Pos++];
  switch (C) {
    case '"':
    case '\\':
    case '/':
      Out += C;
      return true;
    case 'b':
      Out += '\b';
      return true;
    case 'f':
      Out += '\f';
      return true;
    case 'n':
      Out += '\n';
      return true;
    case 'r':
      Out += '\r';
      return true;
    case 't':
      Out += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  std::uint32_t CodePoint = 0;
  if (!ReadHex4(Text, Pos, CodePoint)) return false;
  if (CodePoint >= 0xDC00 && CodePoint <= 0xDFFF) return false;  // a second half alone
  // A first half needs a second one in an escape directly behind it. D83D and DE00 give 0x10000 +
  // (0x3D << 10) + 0x200 = 0x1F600.
  if (CodePoint >= 0xD800 && CodePoint <= 0xDBFF) {
    std::uint32_t Low = 0;
    if (Text.substr(Pos, 2) != "\\u") return false;
    Pos += 2;
    if (!ReadHex4(Text, Pos, Low) || Low < 0xDC00 || Low > 0xDFFF) return false;
    CodePoint = 0x10000 + ((CodePoint - 0xD800) << 10) + (Low - 0xDC00);
  }
  AppendUtf8(Out, CodePoint);
  return true;
}

}  // namespace

void SkipJsonSpace(std::string_view Text, std::size_t& Pos) {
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (C != ' ' && C != '\t' && C != '\r' && C != '\n') return;
    ++Pos;
  }
}

// Pos must be at the opening quote. View points into Text when there is no escape and into Scratch
// otherwise, so it holds only while that storage stays unchanged.
bool ReadJsonString(std::string_view Text, std::size_t& Pos, std::string_view& View,
                    std::string& Scratch) {
  const std::size_t Start = ++Pos;  // past the opening quote
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (C == '"') {
      View = Text.substr(Start, Pos - Start);
      ++Pos;
      return true;
    }
    // Pos stays on the backslash, so the second loop reads it again as the start of an escape.
    if (C == '\\') break;
    // Raw control characters are not allowed in a JSON string. Without the cast, bytes from 0x80
    // up would be negative where char is signed, and be refused too.
    if (static_cast<unsigned char>(C) < 0x20) return false;
    ++Pos;
  }
  if (Pos >= Text.size()) return false;
  // Escapes: decoded into Scratch from here on.
  Scratch.assign(Text.substr(Start, Pos - Start));
  while (Pos < Text.size()) {
    const char C = Text[Pos++];
    if (C == '"') {
      View = Scratch;
      return true;
    }
    if (static_cast<unsigned char>(C) < 0x20) return false;
    if (C != '\\') {
      Scratch += C;
    } else if (!ReadEscape(Text, Pos, Scratch)) {
      return false;
    }
  }
  return false;
}

// Only gathers characters that can occur in a number, without checking their order: 1-2 comes back
// whole, and the result is empty when none is there. Whether it is a number is for the caller to
// find out.
std::string_view JsonNumberText(std::string_view Text, std::size_t& Pos) {
  const std::size_t Start = Pos;
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (!((C >= '0' && C <= '9') || C == '-' || C == '+' || C == '.' || C == 'e' || C == 'E'))
      break;
    ++Pos;
  }
  return Text.substr(Start, Pos - Start);
}

void AppendJsonString(std::string& Out, std::string_view Text) {
  static constexpr char Hex[] = "0123456789abcdef";
  Out += '"';
  for (std::size_t At = 0; At < Text.size();) {
    const std::size_t Length = Utf8SequenceLength(Text, At);
    // Length 0 marks a byte that starts no valid sequence. Only that byte is replaced, so the text
    // behind it is still tried from its next byte.
    if (Length == 0) {
      Out += ReplacementCharacter;
      ++At;
      continue;
    }
    if (Length > 1) {
      Out.append(Text, At, Length);
      At += Length;
      continue;
    }
    const char Char = Text[At++];
    const auto Byte = static_cast<unsigned char>(Char);
    if (Char == '"' || Char == '\\') {
      Out += '\\';
      Out += Char;
    } else if (Byte < 0x20) {
      Out += "\\u00";
      Out += Hex[Byte >> 4];
      Out += Hex[Byte & 15];
    } else {
      Out += Char;
    }
  }
  Out += '"';
}
