/*
 * Utf8SequenceLength alone decides what is well-formed; the decoder, the search and the repair
 * step through a text by the length it returns and take 0 as a bad byte at that position.
 */
#include "Utf8Text.h"

std::size_t Utf8SequenceLength(std::string_view Text, std::size_t At) {
  // An index past the end reads as 0, which is below every continuation range, so a sequence cut
  // short fails the checks below.
  const auto Byte = [&](std::size_t Index) {
    return Index < Text.size() ? static_cast<unsigned char>(Text[Index]) : 0u;
  };
  const unsigned Lead = Byte(At);
  // A lead of 0 may be a real NUL or the end of Text; the size tells them apart.
  if (Lead < 0x80) return At < Text.size() ? 1 : 0;
  std::size_t Length = 0;
  unsigned Low = 0x80, High = 0xBF;  // the second byte's range
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    if (Lead == 0xE0) Low = 0xA0;   // overlong
    if (Lead == 0xED) High = 0x9F;  // surrogates
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    if (Lead == 0xF0) Low = 0x90;   // overlong
    if (Lead == 0xF4) High = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (Byte(At + 1) < Low || Byte(At + 1) > High) return 0;
  for (std::size_t Index = 2; Index < Length; ++Index)
    if (Byte(At + Index) < 0x80 || Byte(At + Index) > 0xBF) return 0;
  return Length;
}

bool NextCodePoint(std::string_view Text, std::size_t& Pos, char32_t& CodePoint) {
  const std::size_t Length = Utf8SequenceLength(Text, Pos);
  if (Length == 0) return false;
  // Indexed by length. For E2 82 AC the lead leaves 0x02, and six bits from each further byte make
  // it 0x82, then 0x20AC.
  static constexpr unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t Value = static_cast<unsigned char>(Text[Pos]) & LeadBits[Length];
  for (std::size_t I = 1; I < Length; ++I)
    Value = (Value << 6) | (static_cast<unsigned char>(Text[Pos + I]) & 0x3Fu);
  CodePoint = Value;
  Pos += Length;
  return true;
}

std::size_t FirstInvalidByte(std::string_view Text) {
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const std::size_t Length = Utf8SequenceLength(Text, Pos);
    if (Length == 0) return Pos;
    Pos += Length;
  }
  return std::string_view::npos;
}

std::string ValidUtf8(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const std::size_t Length = Utf8SequenceLength(Text, Pos);
    if (Length == 0) {
      Out += ReplacementCharacter;
      // Only one byte is skipped, so a valid character right after a bad byte is kept.
      ++Pos;
    } else {
      Out.append(Text, Pos, Length);
      Pos += Length;
    }
  }
  return Out;
}
