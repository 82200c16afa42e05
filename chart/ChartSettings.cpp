/*
 * Turns the charted channels and their fixed ranges into two short texts and back. Writing goes
 * through RangeText, reading through Split, ParseChannel and ParseRangeValue. Read builds a new
 * list on the side and puts it in place only when both texts hold, so a failure leaves the
 * settings as they were.
 */
#include "ChartSettings.h"

#include "ChannelRange.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// The parts are views into Text, which must outlive them. Empty text gives no parts, but "0,"
// gives "0" and an empty part, which ParseChannel then refuses.
std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> Parts;
  if (Text.empty()) return Parts;
  for (;;) {
    const std::size_t At = Text.find(Separator);
    Parts.push_back(Text.substr(0, At));
    if (At == std::string_view::npos) return Parts;
    Text.remove_prefix(At + 1);
  }
}

std::optional<int> ParseChannel(std::string_view Text) {
  int Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text must be used up, so "5x" and "5 " are refused.
  if (Error != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
  if (Value < 0 || Value >= ChannelCount) return std::nullopt;
  return Value;
}

}  // namespace

std::string RangeText(double Value) {
  // The shortest form of a double takes at most 24 characters, as in "-1.7976931348623157e+308",
  // so the result of to_chars needs no check.
  char Buffer[32];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

std::optional<double> ParseRangeValue(std::string_view Text) {
  // from_chars takes no leading plus sign.
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  double Value = 0;
  const auto [End, Error] =
      std::from_chars(Text.data(), Text.data() + Text.size(), Value, std::chars_format::general);
  // from_chars also reads "inf" and "nan", hence the check for a finite value.
  if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() ||
      !std::isfinite(Value))
    return std::nullopt;
  return Value;
}

std::string TChartSettings::ChannelsText() const {
  std::string Text;
  for (const TChartChannel& Trace : Traces) {
    if (!Text.empty()) Text += ',';
    Text += std::to_string(Trace.Channel);
  }
  return Text;
}

std::string TChartSettings::FixedText() const {
  std::string Text;
  for (const TChartChannel& Trace : Traces) {
    if (!Trace.Fixed) continue;
    if (!Text.empty()) Text += ',';
    Text += std::to_string(Trace.Channel) + ':' + RangeText(Trace.Lo) + ':' + RangeText(Trace.Hi);
  }
  return Text;
}

bool TChartSettings::Read(std::string_view Channels, std::string_view Fixed) {
  std::vector<TChartChannel> Read;
  for (std::string_view Item : Split(Channels, ',')) {
    const auto Channel = ParseChannel(Item);
    if (!Channel) return false;
    if (std::any_of(Read.begin(), Read.end(),
                    [&](const TChartChannel& T) { return T.Channel == *Channel; }))
      return false;
    Read.push_back({*Channel});
  }
  if (Read.size() > static_cast<std::size_t>(MaxTraces)) return false;
  // Items apart by ',' (';' too, though a settings file takes it for a comment unquoted).
  std::string Items(Fixed);
  std::replace(Items.begin(), Items.end(), ';', ',');
  for (std::string_view Item : Split(Items, ',')) {
    const std::vector<std::string_view> Fields = Split(Item, ':');
    if (Fields.size() != 3) return false;
    const auto Channel = ParseChannel(Fields[0]);
    const auto Lo = ParseRangeValue(Fields[1]);
    const auto Hi = ParseRangeValue(Fields[2]);
    // An empty range such as 5:5 is refused as well as a reversed one.
    if (!Channel || !Lo || !Hi || !(*Lo < *Hi)) return false;
    const auto Trace = std::find_if(Read.begin(), Read.end(),
                                    [&](const TChartChannel& T) { return T.Channel == *Channel; });
    // A range needs its channel among the charted ones, and only one range each.
    if (Trace == Read.end() || Trace->Fixed) return false;
    Trace->Fixed = true;
    Trace->Lo = *Lo;
    Trace->Hi = *Hi;
  }
  Traces = std::move(Read);
  return true;
}

int64_t TChartSettings::ClampSpan(int64_t SpanUs) {
  return std::clamp(SpanUs, MinSpanUs, MaxSpanUs);
}
