#include "BarMath.h"

#include <cmath>
#include <cstddef>
#include <limits>

TColor BlendColors(TColor A, TColor B, float T) {
  // The weight of A is itself a float: 1 - T rounded once.
  const float W = 1.0f - T;
  TColor Result = 0;
  for (unsigned Shift = 0; Shift < 24; Shift += 8) {
    // Both products are exact (8 by 24 bits) and their sum is rounded once. That rounding can
    // only matter next to a half. The sum is a + (b - a) * T give or take 2^-17, so it comes near
    // a half only for T >= 2^-10; then both products lie on the 2^-33 grid below 2^8 and the
    // sum, on that grid below 2^9, fits a double's 53 bits exactly.
    const double P = static_cast<double>((A >> Shift) & 0xFFu) * W;
    const double Q = static_cast<double>((B >> Shift) & 0xFFu) * T;
    const auto Channel = static_cast<std::int64_t>(std::nearbyint(P + Q));
    Result |= (static_cast<TColor>(Channel) & 0xFFu) << Shift;
  }
  return Result;
}

TShadeTable MakeShadeTable(TColor Tint) {
  constexpr float OneThird = 1.0f / 3.0f;   // 0.33333334
  constexpr float TwoThirds = 2.0f / 3.0f;  // 0.6666667
  return {Tint, clWhite, Tint, BlendColors(Tint, clBlack, OneThird),
          BlendColors(Tint, clBlack, TwoThirds)};
}

TColor ShadeAt(const TShadeTable& Shades, std::int64_t K, std::int64_t L) {
  if (L == 0) return Shades[0];
  // 4K / L rounded to a 64-bit significand and then to a float equals 4K / L rounded straight
  // to a float: for L below 2^31 a quotient that is not itself a float midpoint lies at least
  // 2^-56 (relative) away from one, far beyond the first rounding's 2^-64.
  static_assert(std::numeric_limits<long double>::digits >= 64);
  const auto T = static_cast<float>(static_cast<long double>(4 * K) / static_cast<long double>(L));
  const float Whole = std::floor(T);
  const float F = T - Whole;  // exact: T and Whole share T's grid
  const auto I = static_cast<std::size_t>(Whole);
  return F == 0 ? Shades[I] : BlendColors(Shades[I], Shades[I + 1], F);
}

std::int64_t BarLength(std::int32_t Min, std::int32_t Max, std::int32_t Position,
                       std::int32_t Extent) {
  // Below 2^32 times below 2^31: the product stays under 2^63.
  const auto Part = static_cast<std::uint64_t>(static_cast<std::int64_t>(Position) - Min);
  const auto Whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(Max) - Min);
  const std::uint64_t Product = Part * static_cast<std::uint64_t>(Extent);
  std::uint64_t N = Product / Whole;
  const std::uint64_t Rest = Product % Whole;
  if (2 * Rest > Whole || (2 * Rest == Whole && N % 2 == 1)) ++N;
  const auto Length = static_cast<std::int64_t>(N);
  if (Length == 0) return 1;
  if (Length == Extent) return Length - 1;
  return Length;
}
