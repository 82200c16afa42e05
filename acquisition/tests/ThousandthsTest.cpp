#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

#include "Thousandths.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct TRoundCase {
  double Reading;
  std::optional<int64_t> Expected;
};

TEST(RoundThousandths, RoundsTheExactProductHalfToEven) {
  const TRoundCase Cases[] = {
      // Exact ties go to the even neighbour, on both sides of zero.
      {0.0625, 62},
      {0.1875, 188},
      {0.3125, 312},
      {0.4375, 438},
      {-0.0625, -62},
      {-0.1875, -188},
      // The exact product decides where its double rounding would not.
      {12.3455, 12345},
      {9.9995, 9999},
      {0.0005, 1},
      {-0.0005, -1},
      {-0.0004, 0},
      {0.0, 0},
      {-0.0, 0},
      {1.5, 1500},
      {-9.998, -9998},
      {12.5, 12500},
      // Tiny values, subnormals included.
      {5e-324, 0},
      {-5e-324, 0},
      {1e-300, 0},
      {0.0004999, 0},
      // Large values near the limit of 64-bit thousandths (doubles there step by 2).
      {4294967.296, 4294967296},
      {1e15, 1'000'000'000'000'000'000},
      {9223372036854774.0, 9223372036854774000},
      {-9223372036854774.0, -9223372036854774000},
      {9223372036854776.0, std::nullopt},
      {-9223372036854776.0, std::nullopt},
      {1e300, std::nullopt},
      {Inf, std::nullopt},
      {-Inf, std::nullopt},
      {NaN, std::nullopt},
  };
  for (const TRoundCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "reading " << Case.Reading);
    EXPECT_EQ(RoundThousandths(Case.Reading), Case.Expected);
  }
}

// Where long double carries a 64-bit significand, it holds the product exactly and its
// rounding to nearest-even serves as a reference over many readings, ties included.
TEST(RoundThousandths, AgreesWithAnExactReferenceOverManyReadings) {
  if (std::numeric_limits<long double>::digits < 64)
    GTEST_SKIP() << "no exact reference on this platform";
  std::mt19937_64 Engine(20240611u);
  std::uniform_int_distribution<uint64_t> Significand(uint64_t{1} << 52, (uint64_t{1} << 53) - 1);
  std::uniform_int_distribution<int> Exponent(-80, 10);
  std::uniform_int_distribution<int64_t> Thousandths(-20'000'000, 20'000'000);
  for (int Round = 0; Round < 200000; ++Round) {
    double Reading = 0.0;
    switch (Round % 3) {
      case 0:  // anywhere over a wide span of magnitudes
        Reading = std::ldexp(static_cast<double>(Significand(Engine)), Exponent(Engine) - 52);
        break;
      case 1:  // near the halfway points that rounding must settle
        Reading = (static_cast<double>(Thousandths(Engine)) + 0.5) / 1000.0;
        break;
      default:  // near whole thousandths, the readings a board delivers
        Reading = static_cast<double>(Thousandths(Engine)) / 1000.0;
        break;
    }
    if (Round % 2 == 1) Reading = -Reading;
    const long double Exact = static_cast<long double>(Reading) * 1000.0L;
    const auto Expected = static_cast<int64_t>(std::nearbyintl(Exact));
    ASSERT_EQ(RoundThousandths(Reading), Expected) << "reading " << Reading;
  }
}

TEST(SaturateToInt32, ClampsInsteadOfTakingTheLowBits) {
  EXPECT_EQ(SaturateToInt32(4294967296), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(SaturateToInt32(2147483648), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(SaturateToInt32(2147483647), 2147483647);
  EXPECT_EQ(SaturateToInt32(-2147483648), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(SaturateToInt32(-4294967297), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(SaturateToInt32(-9998), -9998);
}

}  // namespace
