#pragma once
// What the chart shows, as kept with the settings: the charted channels in order (at most
// MaxTraces), each autoscaled or on a fixed range in its unit, the visible span, and whether the
// time axis reads wall-clock time or the time elapsed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TChartChannel {
  int Channel = 0;
  bool Fixed = false;  // else autoscaled to what is shown
  double Lo = 0;       // the fixed range, in the channel's unit: the bottom and top rows
  double Hi = 1;
};

struct TChartSettings {
  static constexpr int MaxTraces = 16;
  static constexpr int64_t MinSpanUs = 100'000;                  // 0.1 s
  static constexpr int64_t MaxSpanUs = 7LL * 24 * 3600'000'000;  // a week, for recordings
  static constexpr int64_t DefaultSpanUs = 60'000'000;

  std::vector<TChartChannel> Traces = {{0}, {1}, {2}, {3}};
  int64_t SpanUs = DefaultSpanUs;
  bool WallClock = false;

  // "0,1,5": the charted channels.
  std::string ChannelsText() const;
  // "5:-10:10,7:0:2.5": the channels on a fixed range, with it.
  std::string FixedText() const;
  // Reads both back over the defaults; false, with nothing changed, when either is not of the
  // form written or names a channel twice, out of range, or more than MaxTraces.
  bool Read(std::string_view Channels, std::string_view Fixed);

  // The span kept within MinSpanUs..MaxSpanUs.
  static int64_t ClampSpan(int64_t SpanUs);
};

// "-10", "2.5": the shortest text that reads back to the same double, '.' in every locale.
std::string RangeText(double Value);
// Reads what RangeText writes (and any finite decimal number); nullopt otherwise.
std::optional<double> ParseRangeValue(std::string_view Text);
