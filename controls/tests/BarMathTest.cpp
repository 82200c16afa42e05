#include "BarMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ios>
#include <limits>
#include <random>

namespace {

constexpr TShadeTable BlueTable = {0x00FF0000, 0x00FFFFFF, 0x00FF0000, 0x00AA0000, 0x00550000};

TEST(ShadeTable, BlueTint) { EXPECT_EQ(MakeShadeTable(clBlue), BlueTable); }

TEST(ShadeTable, DarkEntriesAreTwoThirdsAndOneThirdOfEveryChannel) {
  for (TColor C = 0; C < 256; ++C) {
    // Red, green and blue each carry a different value, so a channel mix-up shows.
    const TColor Tint = C | (255 - C) << 8 | (C / 2) << 16;
    const TShadeTable Table = MakeShadeTable(Tint);
    for (unsigned Shift = 0; Shift < 24; Shift += 8) {
      const TColor Channel = Tint >> Shift & 0xFF;
      // 2c / 3 and c / 3 are never halves, so plain rounding is exact here.
      EXPECT_EQ(Table[3] >> Shift & 0xFF, (2 * Channel + 1) / 3) << "tint " << Tint;
      EXPECT_EQ(Table[4] >> Shift & 0xFF, (Channel + 1) / 3) << "tint " << Tint;
    }
    EXPECT_EQ(Table[3] >> 24, 0u);
    EXPECT_EQ(Table[4] >> 24, 0u);
  }
}

TEST(BlendColors, WeightsAndHalvesToEven) {
  struct TCase {
    TColor A, B;
    float T;
    TColor Expected;
  };
  const TCase Cases[] = {
      {0x00123456, 0x00ABCDEF, 0.0f, 0x00123456},
      {0x00123456, 0x00ABCDEF, 1.0f, 0x00ABCDEF},
      // Halves: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2 (red, green, blue).
      {0x00050301, 0x00000000, 0.5f, 0x00020200},
      // Float weights: 255 * (1 - 0.33333334f) is just below 170, 255 * 0.33333334f just above 85.
      {0x000000FF, 0x00FF0000, 1.0f / 3.0f, 0x005500AA},
      // 153 * w + 184 * t: 157.5000003 with w = 1 - t as a float, 157.4999980 with the exact w.
      {0x00000099, 0x000000B8, 0x1.294a4ap-3f, 0x0000009E},
      // System-colour bits in the inputs never reach the result.
      {0xFF000000, 0x80000000, 0.25f, 0x00000000},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(BlendColors(Case.A, Case.B, Case.T), Case.Expected) << "t " << Case.T;
}

TEST(ShadeAt, LinesAcrossTheBar) {
  // Five lines hit the table's entries exactly; one line is the tint.
  for (int K = 0; K <= 4; ++K) EXPECT_EQ(ShadeAt(BlueTable, K, 4), BlueTable[K]);
  EXPECT_EQ(ShadeAt(BlueTable, 0, 0), BlueTable[0]);
  // Eight lines: odd ones blend neighbouring entries half and half.
  EXPECT_EQ(ShadeAt(BlueTable, 1, 8), 0x00FF8080u);
  EXPECT_EQ(ShadeAt(BlueTable, 7, 8), 0x00800000u);
  // The widest bar still ends on the last entry and starts on the first.
  EXPECT_EQ(ShadeAt(BlueTable, INT_MAX, INT_MAX), BlueTable[4]);
  EXPECT_EQ(ShadeAt(BlueTable, 1, INT_MAX), BlueTable[0]);
}

TEST(ShadePosition, RoundsTheQuotientStraightToAFloat) {
  struct TCase {
    std::int64_t K, L;
    float Expected;
  };
  // Quotients within 2^-53 of a float midpoint: a double in between rounds them onto it and
  // then to the wrong neighbour (4 for the first). A 64-bit significand never does so for L
  // below 2^31: it moves the quotient by at most 2^-64 of itself, while one off a midpoint is
  // more than 2^-56 of itself away from it.
  const TCase Cases[] = {
      {0, 7, 0.0f},
      {7, 7, 4.0f},
      {1, 3, 0x1.555556p+0f},
      {2147483583, 2147483647, 0x1.fffffep+1f},
      {1288490173, 2147483643, 0x1.333332p+1f},
      {1555074347, 2147483619, 0x1.72c236p+1f},
      {773094103, 2147483623, 0x1.70a3d6p+0f},
      {696481172, 2147483611, 0x1.4c1baep+0f},
      {1, INT_MAX, 0x1p-29f},
  };
  for (const TCase& Case : Cases) {
    const float T = ShadePosition(Case.K, Case.L);
    EXPECT_EQ(T, Case.Expected) << Case.K << " of " << Case.L << ": " << std::hexfloat << T
                                << " for " << Case.Expected;
  }
}

TEST(ShadePosition, AgreesWithTheExtendedQuotient) {
  if constexpr (std::numeric_limits<long double>::digits >= 64) {
    const auto Extended = [](std::int64_t K, std::int64_t L) {
      return static_cast<float>(static_cast<long double>(4 * K) / static_cast<long double>(L));
    };
    for (std::int64_t L = 1; L <= 600; ++L)
      for (std::int64_t K = 0; K <= L; ++K)
        ASSERT_EQ(ShadePosition(K, L), Extended(K, L)) << K << " of " << L;
    // Wide bars, with lines spread over the whole width.
    std::mt19937_64 Random(20240607);
    for (int I = 0; I < 200000; ++I) {
      const auto L = static_cast<std::int64_t>(Random() % INT_MAX) + 1;
      const auto K = static_cast<std::int64_t>(Random() % static_cast<std::uint64_t>(L + 1));
      ASSERT_EQ(ShadePosition(K, L), Extended(K, L)) << K << " of " << L;
    }
  } else {
    GTEST_SKIP() << "long double lacks a 64-bit significand here";
  }
}

TEST(BarLength, RoundsHalvesToEvenAndKeepsTheBarBetweenEmptyAndFull) {
  struct TCase {
    int Min, Max, Position, Extent;
    std::int64_t Expected;
  };
  const TCase Cases[] = {
      {0, 2, 1, 5, 2},           // 2.5
      {0, 2, 1, 7, 4},           // 3.5
      {0, 4, 1, 2, 1},           // 0.5 -> 0, then at least one pixel
      {0, 100, 1, 202, 2},       // 2.02
      {0, 100, 99, 202, 200},    // 199.98
      {0, 1000, 1, 202, 1},      // 0.202 -> 0 -> 1
      {0, 1000, 999, 202, 201},  // 201.798 -> 202 -> one short
      {0, 2, 1, 1, 1},           // one pixel: 0.5 -> 0 -> a full pixel
      {0, 4, 3, 1, 0},           // one pixel: 0.75 -> 1 -> an empty bar
      {-10000, 10000, 1234, 202, 113},
      // Differences and products beyond 32 bits.
      {INT_MIN, INT_MAX, 0, 202, 101},
      {INT_MIN, INT_MAX, -1, 202, 101},
      {INT_MIN, INT_MAX, INT_MAX - 1, INT_MAX, INT_MAX - 1LL},
      {INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX, 1},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(BarLength(Case.Min, Case.Max, Case.Position, Case.Extent), Case.Expected)
        << Case.Position - static_cast<long long>(Case.Min) << " of "
        << Case.Max - static_cast<long long>(Case.Min) << " over " << Case.Extent;
}

}  // namespace
