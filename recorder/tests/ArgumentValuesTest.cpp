#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ArgumentValues.h"

namespace {

using std::chrono::microseconds;

TEST(RecorderChannels, AcceptsListsAndRangesInTheGivenOrder) {
  struct TCase {
    const char* Text;
    std::vector<int> Channels;
  };
  const TCase Cases[] = {
      {"5", {5}},
      {"0-3", {0, 1, 2, 3}},
      {"7,0-2,127", {7, 0, 1, 2, 127}},
      {"126-127,64", {126, 127, 64}},
      {"3-3", {3}},
  };
  for (const TCase& Case : Cases) {
    std::vector<int> Channels;
    std::string Error;
    EXPECT_TRUE(ParseChannels(Case.Text, Channels, Error)) << Case.Text << ": " << Error;
    EXPECT_EQ(Channels, Case.Channels) << Case.Text;
  }
  std::vector<int> All;
  std::string Error;
  ASSERT_TRUE(ParseChannels("0-127", All, Error));
  EXPECT_EQ(All.size(), 128u);
}

TEST(RecorderChannels, RefusesWhatIsNotAChannelListAndSaysWhy) {
  struct TCase {
    const char* Text;
    const char* Error;
  };
  const TCase Cases[] = {
      {"", "an empty item in the channel list"},
      {"1,,2", "an empty item in the channel list"},
      {"1,", "an empty item in the channel list"},
      {"128", "channel 128 does not exist (0 to 127)"},
      {"0-200", "channel 200 does not exist (0 to 127)"},
      {"99999999999", "channel 99999999999 does not exist (0 to 127)"},
      {"7-3", "the range 7-3 runs backwards"},
      {"1,0-2", "channel 1 is listed twice"},
      {"x", "\"x\" is not a channel number"},
      {"-1", "\"\" is not a channel number"},
      {"+1", "\"+1\" is not a channel number"},
      {"1-2-3", "\"2-3\" is not a channel number"},
      {" 1", "\" 1\" is not a channel number"},
  };
  for (const TCase& Case : Cases) {
    std::vector<int> Channels;
    std::string Error;
    EXPECT_FALSE(ParseChannels(Case.Text, Channels, Error)) << Case.Text;
    EXPECT_EQ(Error, Case.Error) << Case.Text;
  }
}

TEST(RecorderChannels, TakesNamesFromTheTableBesideNumbers) {
  const auto Names = [](std::string_view Name) -> std::optional<int> {
    if (Name == "Inlet") return 5;
    if (Name == "Outlet-2") return 9;
    return std::nullopt;
  };
  const struct {
    const char* Text;
    bool Ok;
    std::vector<int> Channels;
    const char* Error;
  } Cases[] = {
      {"Inlet,Outlet-2,0-2", true, {5, 9, 0, 1, 2}, ""},
      {"4-6,Inlet", false, {}, "channel 5 is listed twice"},
      {"Inlet,Nope", false, {}, "\"Nope\" is neither a channel number nor a name in the table"},
      {"Inlet,200", false, {}, "channel 200 does not exist (0 to 127)"},
  };
  for (const auto& Case : Cases) {
    std::vector<int> Channels;
    std::string Error;
    EXPECT_EQ(ParseChannels(Case.Text, Channels, Error, Names), Case.Ok) << Case.Text;
    if (Case.Ok) {
      EXPECT_EQ(Channels, Case.Channels) << Case.Text;
    }
    EXPECT_EQ(Error, Case.Error) << Case.Text;
  }
}

TEST(RecorderDurations, ReadsNumbersWithTheirUnitsExactly) {
  struct TCase {
    const char* Text;
    microseconds Duration;
  };
  const TCase Cases[] = {
      {"100ms", microseconds(100'000)},
      {"90s", microseconds(90'000'000)},
      {"1.5m", microseconds(90'000'000)},
      {"15min", microseconds(900'000'000)},
      {"2h", microseconds(7'200'000'000)},
      {"0.1s", microseconds(100'000)},
      {"0.0015ms", microseconds(1)},                  // below a microsecond is dropped
      {"87600h", microseconds(315'360'000'000'000)},  // ten years, the longest
  };
  for (const TCase& Case : Cases) {
    microseconds Duration{-1};
    std::string Error;
    EXPECT_TRUE(ParseDuration(Case.Text, false, Duration, Error)) << Case.Text << ": " << Error;
    EXPECT_EQ(Duration, Case.Duration) << Case.Text;
  }
}

TEST(RecorderDurations, RefusesMalformedZeroAndTooLong) {
  const char* const Malformed[] = {"",    "90",  "s",    "1.s", ".5s",  "1.2.3s",
                                   "5 s", "-5s", "5sec", "5S",  "1e3ms"};
  for (const char* Text : Malformed) {
    microseconds Duration{};
    std::string Error;
    EXPECT_FALSE(ParseDuration(Text, true, Duration, Error)) << Text;
    EXPECT_EQ(Error,
              "\"" + std::string(Text) + "\" is not a duration (a number and ms, s, m or h)");
  }

  microseconds Duration{-1};
  std::string Error;
  EXPECT_FALSE(ParseDuration("0s", false, Duration, Error));
  EXPECT_EQ(Error, "\"0s\" must be longer than zero");
  EXPECT_FALSE(ParseDuration("0.0001ms", false, Duration, Error));  // zero once rounded down
  EXPECT_TRUE(ParseDuration("0ms", true, Duration, Error));
  EXPECT_EQ(Duration, microseconds(0));
  EXPECT_FALSE(ParseDuration("87601h", false, Duration, Error));
  EXPECT_EQ(Error, "\"87601h\" is too long");
}

}  // namespace
