#pragma once
// A condition on the readings, as a person types it: `Inlet > 150`, `ch5 < -2.5`, `alarm`, any
// of them joined by `or`. A channel is a name from the channel table, `ch<N>` or `<N>`; a level
// is in the channel's unit. A term fires on a crossing: its channel's value going from not
// beyond the level to beyond it (strictly above for `>`, strictly below for `<`; a value at the
// level is not beyond). An unwritten or NaN reading is no value at all: it neither fires nor
// forgets where the channel last stood, so a gap does not hide a crossing. `alarm` fires at the
// first successful scan seen after an alarm was raised.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelTable.h"
#include "RowFormat.h"
#include "ScanSink.h"

enum TTermKind { tkAbove, tkBelow, tkAlarm };

struct TConditionTerm {
  TTermKind Kind = tkAlarm;
  TRowColumn Column;        // the channel and its line from volts to the unit; unused for an alarm
  std::string ChannelName;  // its column name ("Inlet", "ch5"); empty for an alarm
  double Level = 0;
  std::string Text;  // "Inlet > 150": its column name, the operator and the level as typed
};

struct TTriggerCondition {
  std::vector<TConditionTerm> Terms;
  std::string Text;  // as typed, without the spaces around it
};

// The whole text or nothing. Error: "column 7: a level is expected after '>'", columns counted
// in characters from 1.
bool ParseCondition(std::string_view Text, const TChannelTable& Table, TTriggerCondition& Condition,
                    std::string& Error);

// Where a condition stands over the scans it is shown.
class TConditionWatch {
 public:
  struct THit {
    const TConditionTerm* Term = nullptr;
    std::optional<double> Value;  // the crossing reading in its unit; none for an alarm
  };

  explicit TConditionWatch(TTriggerCondition Condition);
  TConditionWatch(const TConditionWatch&) = delete;
  TConditionWatch& operator=(const TConditionWatch&) = delete;

  // The first term, in the order typed, that crosses in this scan. Every term takes the scan
  // in, whichever fires. A failed scan changes nothing and fires nothing.
  std::optional<THit> Step(const TScanFrame& Frame);
  // An alarm was raised: an `alarm` term fires at the next successful scan.
  void AlarmRaised() { FAlarmPending = true; }

  const TTriggerCondition& Condition() const { return FCondition; }

 private:
  // Where each channel's level terms stand, one bit a channel: within its level, or not (beyond
  // it, or not yet weighed): a crossing is from within. A condition with at most one term above and
  // one below each channel, the usual case, is weighed channel by channel in one pass over the
  // readings as they lie, with no branch; any other goes term by term.
  using TBits = std::array<uint64_t, 2>;
  struct TSide {
    // In volts: beyond is above it (FAbove) or below it (FBelow); never crossed where the
    // channel has no term on that side.
    alignas(16) std::array<double, ChannelCount> Level{};
    std::array<std::size_t, ChannelCount> Term{};
    TBits Has{}, Within{};
  };

  static double VoltsThreshold(double Scale, double Offset, double Level, bool Above);
  // The term that crossed, by its place in the condition (none: past its end), and its value.
  struct TCrossing {
    std::size_t Term = SIZE_MAX;
    double Value = 0;
  };
  TCrossing StepByChannel(const TScanFrame& Frame);
  std::optional<THit> StepByTerm(const TScanFrame& Frame);
  std::optional<THit> AlarmFirst(std::optional<THit> Hit);

  bool FByChannel = true;
  // By channel: the unit of each channel's column, and the two sides.
  alignas(16) std::array<double, ChannelCount> FScale{};
  alignas(16) std::array<double, ChannelCount> FOffset{};
  TSide FAbove, FBelow;
  // By term: each level term's own fields.
  struct TProbe {
    double Scale, Offset, Level;
    int Channel;
    bool Below;
    bool Within;
    std::size_t Term;
  };
  std::vector<TProbe> FProbes;
  std::vector<std::size_t> FAlarmTerms;  // the `alarm` terms, in the order typed

  TTriggerCondition FCondition;
  bool FAlarmPending = false;
};
