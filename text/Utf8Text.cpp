#include "Utf8Text.h"

bool NextCodePoint(std::string_view Text, std::size_t& Pos, char32_t& CodePoint) {
  if (Pos >= Text.size()) return false;
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[Pos + I]); };
  const unsigned char Lead = Byte(0);
  std::size_t Length = 0;
  char32_t Value = 0;
  char32_t Least = 0;
  if (Lead < 0x80) {
    CodePoint = Lead;
    ++Pos;
    return true;
  } else if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
    Value = Lead & 0x1Fu;
    Least = 0x80;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    Value = Lead & 0x0Fu;
    Least = 0x800;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    Value = Lead & 0x07u;
    Least = 0x10000;
  } else {
    return false;
  }
  if (Text.size() - Pos < Length) return false;
  for (std::size_t I = 1; I < Length; ++I) {
    if ((Byte(I) & 0xC0u) != 0x80u) return false;
    Value = (Value << 6) | (Byte(I) & 0x3Fu);
  }
  if (Value < Least || Value > 0x10FFFF || (Value >= 0xD800 && Value <= 0xDFFF)) return false;
  CodePoint = Value;
  Pos += Length;
  return true;
}

std::size_t FirstInvalidByte(std::string_view Text) {
  std::size_t Pos = 0;
  char32_t CodePoint = 0;
  while (Pos < Text.size())
    if (!NextCodePoint(Text, Pos, CodePoint)) return Pos;
  return std::string_view::npos;
}
