#pragma once
// UTF-8 as the program's texts and files need it: strict decoding (no overlong forms, no
// surrogates, nothing past U+10FFFF), the bad bytes of a text replaced, and the control
// characters a name or unit may not hold.

#include <cstddef>
#include <string>
#include <string_view>

// U+FFFD, what a byte that is not UTF-8 becomes where a text must be valid.
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// Bytes of the well-formed character that starts at Text[At], or 0 when none does.
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t At);

// Decodes the character at Pos and moves Pos past it; false (Pos unchanged) when the bytes there
// are not UTF-8.
bool NextCodePoint(std::string_view Text, std::size_t& Pos, char32_t& CodePoint);

// The offset of the first byte that is not UTF-8, or npos.
std::size_t FirstInvalidByte(std::string_view Text);

// Text with each byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view Text);

// C0 controls, DEL and the C1 controls.
constexpr bool IsControl(char32_t CodePoint) {
  return CodePoint < 0x20 || (CodePoint >= 0x7F && CodePoint <= 0x9F);
}
