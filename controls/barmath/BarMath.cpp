#include "BarMath.h"

#include <bit>
#include <cmath>
#include <cstddef>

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

float ShadePosition(std::int64_t K, std::int64_t L) {
  // The quotient taken with a 64-bit significand and then rounded to a float equals 4K / L
  // rounded straight to a float, which integers give exactly on any compiler. A float midpoint
  // near t in [2^e, 2^(e+1)) is an odd multiple of 2^(e-24), so a quotient off it is at least
  // 1 / (L * 2^(24-e)) away, over 2^-56 of t for L below 2^31; the 64-bit rounding moves it by
  // at most 2^-64 of t and so never onto a midpoint or across one. A double's 2^-53 can.
  if (K == 0) return 0.0f;
  const auto N = static_cast<std::uint64_t>(4 * K);
  const auto D = static_cast<std::uint64_t>(L);
  // Q = N * 2^S / D truncated lies in [2^22, 2^24); one more bit if needed makes it 24 bits.
  // N * 2^S stays below 2^(24 + bit width of D), far inside 64 bits.
  int S = 23 + static_cast<int>(std::bit_width(D)) - static_cast<int>(std::bit_width(N));
  std::uint64_t Q = (N << S) / D;
  if (Q < (std::uint64_t{1} << 23)) {
    ++S;
    Q = (N << S) / D;
  }
  const std::uint64_t Rest = (N << S) % D;
  if (2 * Rest > D || (2 * Rest == D && Q % 2 == 1)) ++Q;  // up to 2^24, still a float
  return std::ldexp(static_cast<float>(Q), -S);
}

TColor ShadeAt(const TShadeTable& Shades, std::int64_t K, std::int64_t L) {
  if (L == 0) return Shades[0];
  const float T = ShadePosition(K, L);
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
