#pragma once
// Each channel's limits watched scan by scan. A channel's low and high limits are two alarms of
// their own, each in one of the states alarm handling names: normal, active and not yet
// acknowledged, active and acknowledged, or back within its limit but not yet acknowledged
// (only a latched one: an unlatched alarm goes back to normal as soon as it clears). Each
// raise, clear and acknowledgement is an event.
//
// The rules, scan by scan:
// - The value is the reading in its unit (Scale × volts + Offset). A value exactly at a limit
//   is within it, as the table's Limit has it; an infinity beyond a limit is beyond it.
// - A NaN, a channel the board did not write and a failed scan neither raise nor clear, and
//   leave a delay's count of scans beyond as it was.
// - Delay N: the value must be beyond for N scans in a row before the alarm raises; 0 and 1
//   both raise on the first scan beyond.
// - Deadband D: a raised alarm clears once the value is within its limit by D or more
//   (high: value <= High - D; low: value >= Low + D).
// - A new table takes effect at once: a limit removed clears its alarm (an event); a limit
//   moved starts its delay's count again and is weighed at the next scan.
//
// Scan runs on the session's thread; the table, the acknowledgements and the list can be had
// from any other. Events go to the sink outside the lock that guards the states, so a listener
// may read the list, but must not acknowledge or set the table from inside Event.
// Once warmed, a scan that changes no state allocates nothing.

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ChannelTable.h"
#include "Event.h"
#include "ScanSink.h"

enum class TAlarmSide { Low, High };

enum class TAlarmState { Normal, ActiveUnacknowledged, ActiveAcknowledged, ClearedUnacknowledged };

// "normal", "active, unacknowledged"...
std::string_view AlarmStateName(TAlarmState State);

struct TAlarmEntry {
  std::chrono::system_clock::time_point RaisedUtc{};
  uint64_t RaisedScan = 0;
  int Channel = 0;
  std::string Name;  // the channel's column name
  TAlarmSide Side = TAlarmSide::High;
  double Limit = 0;
  double Value = 0;  // the value that raised it, or once cleared the value that cleared it
  TAlarmState State = TAlarmState::Normal;
};

class TAlarms final : public TScanSink {
 public:
  TAlarms(const TChannelTable& Table, TEventSink& Events);

  void SetTable(const TChannelTable& Table);
  void Scan(const TScanFrame& Frame) override;

  // False when that alarm had nothing to acknowledge.
  bool Acknowledge(int Channel, TAlarmSide Side);
  // How many were acknowledged.
  int AcknowledgeAll();

  TAlarmState State(int Channel, TAlarmSide Side) const;
  // Every alarm not normal, the latest raised first.
  std::vector<TAlarmEntry> List() const;
  int Unacknowledged() const;

 private:
  struct TSlot {
    TAlarmState State = TAlarmState::Normal;
    int Count = 0;  // scans beyond in a row, up to the delay
    uint64_t Order = 0;
    uint64_t RaisedScan = 0;
    std::chrono::system_clock::time_point RaisedUtc{};
    double Value = 0;
  };
  // What weighing a channel needs of its setup.
  struct TWatch {
    bool HasLow = false, HasHigh = false;
    double Low = 0, High = 0;
    double Deadband = 0;
    int Delay = 1;
    bool Latch = false;
  };

  static std::size_t SlotOf(int Channel, TAlarmSide Side);
  double UnitOf(std::size_t Channel, double Volts) const;
  void Settle(int Channel);
  void Weigh(int Channel, TAlarmSide Side, double Value, bool Beyond, bool Back,
             const TScanFrame& Frame);
  void Queue(TEventKind Kind, int Channel, TAlarmSide Side, double Value,
             std::chrono::system_clock::time_point Utc, uint64_t Scan);
  bool AcknowledgeLocked(int Channel, TAlarmSide Side);
  void RaiseQueued(std::unique_lock<std::mutex>& StateLock);

  TEventSink& FEvents;
  // Held while events go out, so they leave in the order they were queued; taken only when
  // there is something to raise, so a quiet scan takes one lock.
  std::mutex FRaiseMutex;
  mutable std::mutex FMutex;  // guards everything below
  TChannelTable FTable;
  std::array<TWatch, ChannelCount> FWatch;
  // A scan looks no further at a channel whose value in its unit lies in [FQuietLow,
  // FQuietHigh]: there nothing can change. Kept as plain arrays so the loop over all channels
  // runs without a branch.
  alignas(64) std::array<double, ChannelCount> FScale{};
  alignas(64) std::array<double, ChannelCount> FOffset{};
  alignas(64) std::array<double, ChannelCount> FQuietLow{};
  alignas(64) std::array<double, ChannelCount> FQuietHigh{};
  std::vector<TSlot> FSlots;
  std::vector<TEvent> FQueued;
  std::vector<TEvent> FRaising;  // FQueued handed over, under FRaiseMutex only
  uint64_t FOrder = 0;
  uint64_t FLastScan = 0;
};
