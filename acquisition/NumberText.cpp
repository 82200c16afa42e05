#include "NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace {

constexpr int GeneralDigits = 15;
constexpr uint64_t PositionalLimit = 1'000'000'000'000'000u;  // 10^15 thousandths

void AppendSpan(std::string& Out, const char* First, const char* Last) {
  Out.append(First, static_cast<std::size_t>(Last - First));
}

uint64_t PowerOfTen(int Count) {
  uint64_t Result = 1;
  for (int I = 0; I < Count; ++I) Result *= 10u;
  return Result;
}

// Where the real quotient Magnitude / 1000, held with a 64-bit significand, lies against the
// exact quotient: -1 below it, 0 on it, +1 above it. For Magnitude from 10^15 on.
int RealQuotientSide(uint64_t Magnitude) {
  // The quotient lies in [2^39, 2^54), so its significand is q = Magnitude * 2^Shift / 1000
  // rounded half to even, with Shift from 10 to 24 putting q in [2^63, 2^64]. Split
  // Magnitude = 1000 * Whole + Part; then Magnitude * 2^Shift = 1000 * Floor + Rest with
  // Floor = Whole * 2^Shift + Part * 2^Shift / 1000, and no product leaves 64 bits.
  const uint64_t Whole = Magnitude / 1000u;
  const uint64_t Part = Magnitude % 1000u;
  const int Shift = 64 - static_cast<int>(std::bit_width(Whole));
  const uint64_t Scaled = Part << Shift;
  const uint64_t Rest = Scaled % 1000u;
  // Whole * 2^Shift is even, so Floor's parity is that of Scaled / 1000.
  const bool FloorOdd = (Scaled / 1000u) % 2u != 0;
  const uint64_t RoundedUp = (2 * Rest > 1000u || (2 * Rest == 1000u && FloorOdd)) ? 1u : 0u;
  // q * 1000 - Magnitude * 2^Shift = 1000 * (q - Floor) - Rest, whose sign is the answer.
  const auto Difference = static_cast<int64_t>(1000u * RoundedUp) - static_cast<int64_t>(Rest);
  return (Difference > 0) - (Difference < 0);
}

// Thousandths of 10^12 volts and more: "%.15g" of the real quotient, from the integer alone.
// The exact quotient's decimal digits decide, rounded half to even, except in a decimal tie,
// where the real quotient's side of it does. Outside ties the real quotient cannot round
// differently: it is off the exact one by at most half its last bit, 2^-11 below 2^54, while
// an exact quotient off a tie is at least 0.001 away from it (both are whole thousandths, the
// 15th digit standing at hundredths or above).
void AppendLargeThousandths(std::string& Out, uint64_t Magnitude,
                            std::string_view DecimalSeparator) {
  char Digits[24];
  const int Count =
      static_cast<int>(std::to_chars(Digits, Digits + sizeof Digits, Magnitude).ptr - Digits);
  const uint64_t Scale = PowerOfTen(Count - GeneralDigits);
  uint64_t Kept = Magnitude / Scale;
  const uint64_t Rest = Magnitude % Scale;
  const uint64_t Half = Scale / 2;
  if (Rest > Half) {
    ++Kept;
  } else if (Rest == Half) {
    const int Side = RealQuotientSide(Magnitude);
    if (Side > 0 || (Side == 0 && (Kept & 1u) != 0)) ++Kept;
  }
  int Exponent = Count - 1 - 3;
  if (Kept == PowerOfTen(GeneralDigits)) {
    Kept /= 10u;
    ++Exponent;
  }

  char Kept15[24];
  std::to_chars(Kept15, Kept15 + sizeof Kept15, Kept);
  int Significant = GeneralDigits;
  while (Significant > 1 && Kept15[Significant - 1] == '0') --Significant;

  if (Exponent < GeneralDigits) {
    const int Whole = Exponent + 1;
    AppendSpan(Out, Kept15, Kept15 + Whole);
    if (Significant > Whole) {
      Out += DecimalSeparator;
      AppendSpan(Out, Kept15 + Whole, Kept15 + Significant);
    }
  } else {
    Out += Kept15[0];
    if (Significant > 1) {
      Out += DecimalSeparator;
      AppendSpan(Out, Kept15 + 1, Kept15 + Significant);
    }
    Out += 'E';
    AppendDecimal(Out, static_cast<uint64_t>(Exponent));
  }
}

}  // namespace

void AppendThousandths(std::string& Out, int64_t Thousandths, std::string_view DecimalSeparator) {
  const uint64_t Magnitude = Thousandths < 0 ? 0u - static_cast<uint64_t>(Thousandths)
                                             : static_cast<uint64_t>(Thousandths);
  if (Thousandths < 0) Out += '-';
  if (Magnitude >= PositionalLimit) {
    AppendLargeThousandths(Out, Magnitude, DecimalSeparator);
    return;
  }
  AppendDecimal(Out, Magnitude / 1000u);
  const auto Fraction = static_cast<unsigned>(Magnitude % 1000u);
  if (Fraction == 0) return;
  Out += DecimalSeparator;
  Out += static_cast<char>('0' + Fraction / 100u);
  if (Fraction % 100u != 0) {
    Out += static_cast<char>('0' + Fraction / 10u % 10u);
    if (Fraction % 10u != 0) Out += static_cast<char>('0' + Fraction % 10u);
  }
}

void AppendGeneral(std::string& Out, double Value, std::string_view DecimalSeparator) {
  if (std::isnan(Value)) {
    Out += "NaN";
    return;
  }
  if (std::isinf(Value)) {
    Out += Value > 0.0 ? "+Inf" : "-Inf";
    return;
  }
  // to_chars follows "%.15g" digit for digit and never consults the C locale.
  char Buffer[64];
  const char* const End = std::to_chars(Buffer, Buffer + sizeof Buffer, Value,
                                        std::chars_format::general, GeneralDigits)
                              .ptr;
  const char* Cursor = Buffer;
  for (; Cursor != End && *Cursor != 'e'; ++Cursor) {
    if (*Cursor == '.')
      Out += DecimalSeparator;
    else
      Out += *Cursor;
  }
  if (Cursor == End) return;
  ++Cursor;  // 'e'
  Out += 'E';
  if (*Cursor == '-') Out += '-';
  ++Cursor;  // the exponent's sign is always written
  while (Cursor + 1 != End && *Cursor == '0') ++Cursor;
  AppendSpan(Out, Cursor, End);
}

std::string FormatGeneral(double Value, std::string_view DecimalSeparator) {
  std::string Text;
  AppendGeneral(Text, Value, DecimalSeparator);
  return Text;
}

void AppendDecimal(std::string& Out, uint64_t Value) {
  char Buffer[24];
  AppendSpan(Out, Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
}

void AppendHexWord(std::string& Out, uint32_t Value) {
  char Buffer[16];
  const char* const End = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, 16).ptr;
  for (auto Length = End - Buffer; Length < 4; ++Length) Out += '0';
  for (const char* Cursor = Buffer; Cursor != End; ++Cursor)
    Out += (*Cursor >= 'a' && *Cursor <= 'f') ? static_cast<char>(*Cursor - 'a' + 'A') : *Cursor;
}
