#include "ArgumentValues.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "ChannelRange.h"

namespace {

// A channel number: digits only, no sign, below ChannelCount.
bool ParseChannel(std::string_view Text, int& Channel, std::string& Error) {
  const char* const End = Text.data() + Text.size();
  const auto [Stop, Code] = std::from_chars(Text.data(), End, Channel);
  if (Text.empty() || Text.front() == '-' || Text.front() == '+' || Code != std::errc() ||
      Stop != End) {
    if (Code == std::errc::result_out_of_range && Stop == End) {
      Error = "channel " + std::string(Text) + " does not exist (0 to 127)";
      return false;
    }
    Error = "\"" + std::string(Text) + "\" is not a channel number";
    return false;
  }
  if (Channel >= ChannelCount) {
    Error = "channel " + std::string(Text) + " does not exist (0 to 127)";
    return false;
  }
  return true;
}

struct TUnit {
  std::string_view Name;
  int64_t Microseconds;
};

// Longest names first, so "ms" is not read as "m" followed by junk.
constexpr std::array<TUnit, 5> Units{{
    {"ms", 1'000},
    {"s", 1'000'000},
    {"m", 60'000'000},
    {"min", 60'000'000},  // as a rotation period is usually written
    {"h", 3'600'000'000},
}};

}  // namespace

bool ParseChannels(std::string_view Text, std::vector<int>& Channels, std::string& Error,
                   const TChannelNames& Names) {
  Channels.clear();
  std::array<bool, ChannelCount> Taken{};
  std::size_t Start = 0;
  while (true) {
    const std::size_t Comma = Text.find(',', Start);
    const std::string_view Item = Text.substr(
        Start, Comma == std::string_view::npos ? std::string_view::npos : Comma - Start);
    if (Item.empty()) {
      Error = "an empty item in the channel list";
      return false;
    }
    int First = 0;
    int Last = 0;
    const std::size_t Dash = Item.find('-');
    // A name never reads as a number or a range, so a name found is that channel.
    const std::optional<int> Named = Names ? Names(Item) : std::nullopt;
    if (Named) {
      First = Last = *Named;
    } else if (Names && Item.find_first_not_of("0123456789-") != std::string_view::npos) {
      Error = "\"" + std::string(Item) + "\" is neither a channel number nor a name in the table";
      return false;
    } else if (Dash == std::string_view::npos) {
      if (!ParseChannel(Item, First, Error)) return false;
      Last = First;
    } else {
      if (!ParseChannel(Item.substr(0, Dash), First, Error) ||
          !ParseChannel(Item.substr(Dash + 1), Last, Error))
        return false;
      if (Last < First) {
        Error = "the range " + std::string(Item) + " runs backwards";
        return false;
      }
    }
    for (int Channel = First; Channel <= Last; ++Channel) {
      if (Taken[static_cast<std::size_t>(Channel)]) {
        Error = "channel " + std::to_string(Channel) + " is listed twice";
        return false;
      }
      Taken[static_cast<std::size_t>(Channel)] = true;
      Channels.push_back(Channel);
    }
    if (Comma == std::string_view::npos) return true;
    Start = Comma + 1;
  }
}

bool ParseDuration(std::string_view Text, bool AllowZero, std::chrono::microseconds& Duration,
                   std::string& Error) {
  const auto Malformed = [&] {
    Error = "\"" + std::string(Text) + "\" is not a duration (a number and ms, s, m or h)";
    return false;
  };
  std::size_t Digits = 0;
  while (Digits < Text.size() &&
         ((Text[Digits] >= '0' && Text[Digits] <= '9') || Text[Digits] == '.'))
    ++Digits;
  const std::string_view Number = Text.substr(0, Digits);
  const std::string_view UnitName = Text.substr(Digits);
  const TUnit* Unit = nullptr;
  for (const TUnit& Candidate : Units)
    if (UnitName == Candidate.Name) Unit = &Candidate;
  if (Unit == nullptr || Number.empty() || Number.front() == '.' || Number.back() == '.')
    return Malformed();

  // Whole part and fraction in integers, so "0.1s" is exactly 100000 microseconds.
  const std::size_t Point = Number.find('.');
  const std::string_view Whole = Number.substr(0, Point);
  const std::string_view Fraction =
      Point == std::string_view::npos ? std::string_view() : Number.substr(Point + 1);
  if (Fraction.find('.') != std::string_view::npos) return Malformed();
  uint64_t WholeValue = 0;
  if (std::from_chars(Whole.data(), Whole.data() + Whole.size(), WholeValue).ec != std::errc())
    return Malformed();
  const auto PerUnit = static_cast<uint64_t>(Unit->Microseconds);
  // Ten years is far beyond any run and keeps every product below 2^63.
  constexpr uint64_t Limit = 10ull * 365 * 24 * 3'600'000'000ull;
  if (WholeValue > Limit / PerUnit) {
    Error = "\"" + std::string(Text) + "\" is too long";
    return false;
  }
  uint64_t Total = WholeValue * PerUnit;
  uint64_t Scale = PerUnit;
  for (const char Digit : Fraction) {
    Scale /= 10;  // digits below a microsecond are dropped
    Total += static_cast<uint64_t>(Digit - '0') * Scale;
  }
  if (Total == 0 && !AllowZero) {
    Error = "\"" + std::string(Text) + "\" must be longer than zero";
    return false;
  }
  Duration = std::chrono::microseconds(static_cast<int64_t>(Total));
  return true;
}
