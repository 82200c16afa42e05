#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "NumberText.h"

namespace {

std::string Thousandths(int64_t Value, std::string_view Separator = ".") {
  std::string Text;
  AppendThousandths(Text, Value, Separator);
  return Text;
}

struct TThousandthsCase {
  int64_t Value;
  const char* Expected;
};

TEST(AppendThousandths, WritesTheGeneralFormOfTheQuotient) {
  const TThousandthsCase Cases[] = {
      {-9998, "-9.998"},
      {2000, "2"},
      {1500, "1.5"},
      {1, "0.001"},
      {0, "0"},
      {-1, "-0.001"},
      {10, "0.01"},
      {62, "0.062"},
      {-100, "-0.1"},
      {12345, "12.345"},
      // Positional and exact up to 10^12 volts.
      {999'999'999'999'999, "999999999999.999"},
      {-999'999'999'999'001, "-999999999999.001"},
      // 10^12 to 10^15: positional, 15 significant digits.
      {1'000'000'000'000'000, "1000000000000"},
      {1'234'567'890'123'456, "1234567890123.46"},
      // A decimal tie goes the way the quotient, rounded to a 64-bit significand, lies from it:
      // just above it, also from an even digit; just below it, also from an odd digit.
      {1'234'567'890'123'445, "1234567890123.45"},
      {-1'234'567'890'123'445, "-1234567890123.45"},
      {1'234'567'890'123'455, "1234567890123.46"},
      {1'234'567'890'123'515, "1234567890123.51"},
      // Quotients that a 64-bit significand holds exactly: a true tie, halves to even.
      {1'234'567'890'123'625, "1234567890123.62"},
      {1'234'567'890'123'875, "1234567890123.88"},
      {12'345'678'901'234'250, "12345678901234.2"},
      {12'345'678'901'234'750, "12345678901234.8"},
      {123'456'789'012'344'500, "123456789012344"},
      {1'234'567'890'123'465'000, "1.23456789012346E15"},
      {1'234'567'890'123'475'000, "1.23456789012348E15"},
      {123'456'789'012'345'678, "123456789012346"},
      {-100'000'000'000'000'010, "-100000000000000"},
      // From 10^15 on: exponent form, also when rounding carries into it.
      {999'999'999'999'999'950, "1E15"},
      {1'000'000'000'000'000'000, "1E15"},
      {9'200'000'000'000'000'000, "9.2E15"},
      {-9'200'000'000'000'000'000, "-9.2E15"},
      {std::numeric_limits<int64_t>::max(), "9.22337203685478E15"},
      {std::numeric_limits<int64_t>::min(), "-9.22337203685478E15"},
  };
  for (const TThousandthsCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "thousandths " << Case.Value);
    EXPECT_EQ(Thousandths(Case.Value), Case.Expected);
  }
}

TEST(AppendThousandths, DecimalTiesFollowTheExtendedQuotient) {
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    // Every tie of a stretch of 13-, 14-, 15- and 16-digit quotients, against the C library's
    // "%.15Lg" of the quotient taken in a long double, which here has the 64-bit significand.
    const struct {
      int64_t First;
      int64_t Step;
    } Stretches[] = {{1'234'567'890'123'005, 10},
                     {98'765'432'109'876'050, 100},
                     {555'555'555'555'555'500, 1000},
                     {9'007'199'254'740'995'000, 10'000}};
    for (const auto& Stretch : Stretches) {
      for (int64_t I = 0; I < 2000; ++I) {
        const int64_t M = Stretch.First + I * Stretch.Step;
        char Expected[64];
        std::snprintf(Expected, sizeof Expected, "%.15Lg", static_cast<long double>(M) / 1000.0L);
        std::string Text = Expected;
        if (const auto At = Text.find("e+"); At != std::string::npos) Text.replace(At, 2, "E");
        ASSERT_EQ(Thousandths(M), Text) << "thousandths " << M;
      }
    }
  } else {
    GTEST_SKIP() << "long double lacks a 64-bit significand here";
  }
}

TEST(AppendThousandths, UsesTheGivenSeparatorAndAppends) {
  EXPECT_EQ(Thousandths(1500, ","), "1,5");
  EXPECT_EQ(Thousandths(-9998, "\u066B"), "-9\u066B998");  // Arabic decimal separator, 2 bytes
  EXPECT_EQ(Thousandths(2000, ","), "2");
  EXPECT_EQ(Thousandths(9'200'000'000'000'000'000, ","), "9,2E15");
  std::string Text = "Ch 5: ";
  AppendThousandths(Text, 62, ".");
  EXPECT_EQ(Text, "Ch 5: 0.062");
}

struct TGeneralCase {
  double Value;
  const char* Separator;
  const char* Expected;
};

TEST(FormatGeneral, MatchesPercentGWithTheLocaleSeparator) {
  const TGeneralCase Cases[] = {
      {1.5, ".", "1.5"},
      {1.5, ",", "1,5"},
      {-0.1, ".", "-0.1"},
      {100000.0, ".", "100000"},
      {123456789012345.0, ".", "123456789012345"},
      {1e15, ".", "1E15"},
      {1e16, ".", "1E16"},
      {-1e16, ".", "-1E16"},
      {1.2345678901234567e20, ",", "1,23456789012346E20"},
      {1e300, ".", "1E300"},
      {1e-5, ".", "1E-5"},
      {-1.5e-7, ",", "-1,5E-7"},
      {0.0001, ".", "0.0001"},
      {std::numeric_limits<double>::quiet_NaN(), ".", "NaN"},
      {std::numeric_limits<double>::infinity(), ".", "+Inf"},
      {-std::numeric_limits<double>::infinity(), ".", "-Inf"},
  };
  for (const TGeneralCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "value " << Case.Value);
    EXPECT_EQ(FormatGeneral(Case.Value, Case.Separator), Case.Expected);
  }
}

TEST(AppendHexWord, UpperCaseAtLeastFourDigits) {
  const std::pair<uint32_t, const char*> Cases[] = {
      {0x8059, "8059"}, {0x805E, "805E"},   {0x12, "0012"},
      {0, "0000"},      {0x12345, "12345"}, {0xFFFFFFFF, "FFFFFFFF"},
  };
  for (const auto& [Value, Expected] : Cases) {
    std::string Text;
    AppendHexWord(Text, Value);
    EXPECT_EQ(Text, Expected);
  }
}

}  // namespace
