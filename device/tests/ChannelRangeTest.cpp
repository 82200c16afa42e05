/*
 * Checks the decoded bounds for all eight range codes and for codes with higher bits set.
 */
#include <gtest/gtest.h>

#include "ChannelRange.h"

namespace {

struct TRangeCase {
  uint8_t Code;
  TChannelRange Expected;
};

TEST(RangeForCode, DecodesTheLowThreeBits) {
  // 0xF9 ends in binary 001, so it decodes like code 1: 2 * 5 = 10 volts, bipolar.
  const TRangeCase Cases[] = {
      {0, {0, 10000}},   {1, {-10000, 10000}},    {2, {0, 5000}},        {3, {-5000, 5000}},
      {4, {0, 2000}},    {5, {-2000, 2000}},      {6, {0, 1000}},        {7, {-1000, 1000}},
      {0x0C, {0, 2000}}, {0xF9, {-10000, 10000}}, {0xFF, {-1000, 1000}},
  };
  for (const TRangeCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "code " << int{Case.Code});
    const TChannelRange Range = RangeForCode(Case.Code);
    EXPECT_EQ(Range.Min, Case.Expected.Min);
    EXPECT_EQ(Range.Max, Case.Expected.Max);
  }
}

}  // namespace
