#include "Thousandths.h"

#include <bit>
#include <cmath>
#include <limits>

std::optional<int64_t> RoundThousandths(double Value) {
  if (!std::isfinite(Value)) return std::nullopt;
  if (Value == 0.0) return 0;

  // |Value| = Significand × 2^Exponent with an integer significand below 2^53, read straight
  // from the double's bits (IEEE 754 binary64), so no library call is made per reading.
  const auto Bits = std::bit_cast<uint64_t>(Value);
  const auto BiasedExponent = static_cast<int>((Bits >> 52) & 0x7FFu);
  const uint64_t Mantissa = Bits & ((uint64_t{1} << 52) - 1u);
  const uint64_t Significand = BiasedExponent == 0 ? Mantissa : Mantissa | (uint64_t{1} << 52);
  const int Exponent = (BiasedExponent == 0 ? 1 : BiasedExponent) - 1075;

  // Below 2^53 × 1000 < 2^63: the exact product in plain integers.
  const uint64_t Product = Significand * 1000u;
  constexpr auto Limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

  uint64_t Magnitude = 0;
  if (Exponent >= 0) {
    if (Exponent >= 63 || Product > (Limit >> Exponent)) return std::nullopt;
    Magnitude = Product << Exponent;
  } else {
    const int Shift = -Exponent;
    if (Shift >= 64) {
      // Product < 2^63 <= 2^(Shift - 1): below one half, so it rounds to zero.
      Magnitude = 0;
    } else {
      Magnitude = Product >> Shift;
      const uint64_t Rest = Product & ((uint64_t{1} << Shift) - 1u);
      const uint64_t Half = uint64_t{1} << (Shift - 1);
      if (Rest > Half || (Rest == Half && (Magnitude & 1u) != 0)) ++Magnitude;
    }
  }
  const auto Signed = static_cast<int64_t>(Magnitude);
  return Value < 0.0 ? -Signed : Signed;
}

int32_t SaturateToInt32(int64_t Value) {
  if (Value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (Value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(Value);
}
