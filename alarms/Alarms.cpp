#include "Alarms.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string Shortest(double Value) {
  char Buffer[32];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

// A reading as a person reads it: six figures, as printf's %g.
std::string Reading(double Value) {
  char Buffer[32];
  const auto Result =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::general, 6);
  return std::string(Buffer, Result.ptr);
}

}  // namespace

std::string_view AlarmStateName(TAlarmState State) {
  switch (State) {
    case TAlarmState::Normal:
      return "normal";
    case TAlarmState::ActiveUnacknowledged:
      return "active, unacknowledged";
    case TAlarmState::ActiveAcknowledged:
      return "active, acknowledged";
    case TAlarmState::ClearedUnacknowledged:
      return "cleared, unacknowledged";
  }
  return "";
}

TAlarms::TAlarms(const TChannelTable& Table, TEventSink& Events)
    : FEvents(Events), FSlots(2 * ChannelCount) {
  FWatched.reserve(ChannelCount);
  // Room for the most one scan can raise or clear: no allocation for the list itself later.
  FQueued.reserve(2 * ChannelCount);
  FRaising.reserve(2 * ChannelCount);
  SetTable(Table);
}

std::size_t TAlarms::SlotOf(int Channel, TAlarmSide Side) {
  return static_cast<std::size_t>(Channel) * 2 + (Side == TAlarmSide::High ? 1 : 0);
}

void TAlarms::SetTable(const TChannelTable& Table) {
  std::lock_guard Raising(FRaiseMutex);
  std::unique_lock Lock(FMutex);
  const auto Now = std::chrono::system_clock::now();
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const TChannelSetup& Old = FTable.Setup(Channel);
    const TChannelSetup& New = Table.Setup(Channel);
    for (const TAlarmSide Side : {TAlarmSide::Low, TAlarmSide::High}) {
      const std::optional<double>& Was = Side == TAlarmSide::High ? Old.High : Old.Low;
      const std::optional<double>& Is = Side == TAlarmSide::High ? New.High : New.Low;
      if (Was == Is) continue;
      TSlot& Slot = FSlots[SlotOf(Channel, Side)];
      Slot.Count = 0;
      if (!Is && Slot.State != TAlarmState::Normal) {
        // Named and worded as the old table had it: that is the alarm that goes.
        Queue(TEventKind::AlarmCleared, Channel, Side, Slot.Value, Now, FLastScan);
        FQueued.back().Text += " (limit removed)";
        Slot.State = TAlarmState::Normal;
      }
    }
  }
  FTable = Table;
  FWatched.clear();
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const TChannelSetup& Setup = FTable.Setup(Channel);
    if (!Setup.Low && !Setup.High) continue;
    const TAlarmSetup& Alarm = FTable.Alarm(Channel);
    TWatch Watch;
    Watch.Channel = Channel;
    Watch.Scale = Setup.Scale;
    Watch.Offset = Setup.Offset;
    Watch.HasLow = Setup.Low.has_value();
    Watch.HasHigh = Setup.High.has_value();
    Watch.Low = Setup.Low.value_or(0);
    Watch.High = Setup.High.value_or(0);
    Watch.Deadband = Alarm.Deadband;
    Watch.Delay = std::max(Alarm.Delay, 1);
    Watch.Latch = Alarm.Latch;
    FWatched.push_back(Watch);
  }
  RaiseQueued(Lock);
}

void TAlarms::Scan(const TScanFrame& Frame) {
  std::lock_guard Raising(FRaiseMutex);
  std::unique_lock Lock(FMutex);
  FLastScan = Frame.Index;
  if (Frame.Ok) {
    for (const TWatch& Watch : FWatched) {
      if (!Frame.Written.Test(Watch.Channel)) continue;
      const double Volts = Frame.Readings[static_cast<std::size_t>(Watch.Channel)];
      // The table's conversion: a reading that is not finite stays as it is.
      double Value = Volts;
      if (std::isfinite(Volts)) {
        const double Product = Watch.Scale * Volts;
        Value = Product + Watch.Offset;
      }
      if (std::isnan(Value)) continue;
      if (Watch.HasLow)
        Weigh(Watch, TAlarmSide::Low, Value, Value < Watch.Low, Value >= Watch.Low + Watch.Deadband,
              Frame);
      if (Watch.HasHigh)
        Weigh(Watch, TAlarmSide::High, Value, Value > Watch.High,
              Value <= Watch.High - Watch.Deadband, Frame);
    }
  }
  RaiseQueued(Lock);
}

void TAlarms::Weigh(const TWatch& Watch, TAlarmSide Side, double Value, bool Beyond, bool Back,
                    const TScanFrame& Frame) {
  TSlot& Slot = FSlots[SlotOf(Watch.Channel, Side)];
  const bool Active = Slot.State == TAlarmState::ActiveUnacknowledged ||
                      Slot.State == TAlarmState::ActiveAcknowledged;
  if (Active || Slot.State == TAlarmState::ClearedUnacknowledged) Slot.Value = Value;
  if (Beyond) {
    if (Slot.Count < Watch.Delay) ++Slot.Count;
    if (!Active && Slot.Count >= Watch.Delay) {
      Slot.State = TAlarmState::ActiveUnacknowledged;
      Slot.Order = ++FOrder;
      Slot.RaisedScan = Frame.Index;
      Slot.RaisedUtc = Frame.CompletedUtc;
      Slot.RaisedValue = Value;
      Slot.Value = Value;
      Queue(TEventKind::AlarmRaised, Watch.Channel, Side, Value, Frame.CompletedUtc, Frame.Index);
    }
    return;
  }
  Slot.Count = 0;
  if (!Active || !Back) return;
  Slot.State = Slot.State == TAlarmState::ActiveUnacknowledged && Watch.Latch
                   ? TAlarmState::ClearedUnacknowledged
                   : TAlarmState::Normal;
  Queue(TEventKind::AlarmCleared, Watch.Channel, Side, Value, Frame.CompletedUtc, Frame.Index);
}

void TAlarms::Queue(TEventKind Kind, int Channel, TAlarmSide Side, double Value,
                    std::chrono::system_clock::time_point Utc, uint64_t Scan) {
  const TChannelSetup& Setup = FTable.Setup(Channel);
  const double Limit = Side == TAlarmSide::High ? Setup.High.value_or(0) : Setup.Low.value_or(0);
  TEvent Event;
  Event.Utc = Utc;
  Event.Scan = Scan;
  Event.Kind = Kind;
  Event.Channel = Channel;
  Event.ChannelName = FTable.ColumnName(Channel);
  Event.Value = Value;
  // "Inlet above 150 kPa": the alarm as a person names it.
  std::string Alarm = Event.ChannelName + (Side == TAlarmSide::High ? " above " : " below ") +
                      Shortest(Limit) + (Setup.Unit.empty() ? "" : " " + Setup.Unit);
  switch (Kind) {
    case TEventKind::AlarmRaised:
      Event.Text = Alarm + ": " + Reading(Value);
      break;
    case TEventKind::AlarmCleared:
      Event.Text = Alarm + " cleared: " + Reading(Value);
      break;
    default:
      Event.Text = Alarm + " acknowledged";
      break;
  }
  FQueued.push_back(std::move(Event));
}

void TAlarms::RaiseQueued(std::unique_lock<std::mutex>& StateLock) {
  if (FQueued.empty()) return;
  FRaising.swap(FQueued);
  StateLock.unlock();
  for (const TEvent& Event : FRaising) FEvents.Event(Event);
  FRaising.clear();
}

bool TAlarms::AcknowledgeLocked(int Channel, TAlarmSide Side) {
  if (Channel < 0 || Channel >= ChannelCount) return false;
  TSlot& Slot = FSlots[SlotOf(Channel, Side)];
  if (Slot.State == TAlarmState::ActiveUnacknowledged)
    Slot.State = TAlarmState::ActiveAcknowledged;
  else if (Slot.State == TAlarmState::ClearedUnacknowledged)
    Slot.State = TAlarmState::Normal;
  else
    return false;
  Queue(TEventKind::AlarmAcknowledged, Channel, Side, Slot.Value, std::chrono::system_clock::now(),
        FLastScan);
  return true;
}

bool TAlarms::Acknowledge(int Channel, TAlarmSide Side) {
  std::lock_guard Raising(FRaiseMutex);
  std::unique_lock Lock(FMutex);
  const bool Done = AcknowledgeLocked(Channel, Side);
  RaiseQueued(Lock);
  return Done;
}

int TAlarms::AcknowledgeAll() {
  std::lock_guard Raising(FRaiseMutex);
  std::unique_lock Lock(FMutex);
  // The oldest first, so the log reads in the order they were raised.
  std::vector<std::pair<uint64_t, std::size_t>> Pending;
  for (std::size_t I = 0; I < FSlots.size(); ++I)
    if (FSlots[I].State == TAlarmState::ActiveUnacknowledged ||
        FSlots[I].State == TAlarmState::ClearedUnacknowledged)
      Pending.emplace_back(FSlots[I].Order, I);
  std::sort(Pending.begin(), Pending.end());
  for (const auto& [Order, I] : Pending)
    AcknowledgeLocked(static_cast<int>(I / 2), I % 2 ? TAlarmSide::High : TAlarmSide::Low);
  RaiseQueued(Lock);
  return static_cast<int>(Pending.size());
}

TAlarmState TAlarms::State(int Channel, TAlarmSide Side) const {
  if (Channel < 0 || Channel >= ChannelCount) return TAlarmState::Normal;
  std::lock_guard Lock(FMutex);
  return FSlots[SlotOf(Channel, Side)].State;
}

std::vector<TAlarmEntry> TAlarms::List() const {
  std::lock_guard Lock(FMutex);
  std::vector<std::pair<uint64_t, std::size_t>> Shown;
  for (std::size_t I = 0; I < FSlots.size(); ++I)
    if (FSlots[I].State != TAlarmState::Normal) Shown.emplace_back(FSlots[I].Order, I);
  std::sort(Shown.begin(), Shown.end(), [](const auto& A, const auto& B) { return A > B; });
  std::vector<TAlarmEntry> Entries;
  for (const auto& [Order, I] : Shown) {
    const TSlot& Slot = FSlots[I];
    TAlarmEntry Entry;
    Entry.Channel = static_cast<int>(I / 2);
    Entry.Side = I % 2 ? TAlarmSide::High : TAlarmSide::Low;
    const TChannelSetup& Setup = FTable.Setup(Entry.Channel);
    Entry.RaisedUtc = Slot.RaisedUtc;
    Entry.RaisedScan = Slot.RaisedScan;
    Entry.Name = FTable.ColumnName(Entry.Channel);
    Entry.Limit = (Entry.Side == TAlarmSide::High ? Setup.High : Setup.Low).value_or(0);
    Entry.RaisedValue = Slot.RaisedValue;
    Entry.Value = Slot.Value;
    Entry.State = Slot.State;
    Entries.push_back(std::move(Entry));
  }
  return Entries;
}

int TAlarms::Unacknowledged() const {
  std::lock_guard Lock(FMutex);
  int Count = 0;
  for (const TSlot& Slot : FSlots)
    Count += Slot.State == TAlarmState::ActiveUnacknowledged ||
             Slot.State == TAlarmState::ClearedUnacknowledged;
  return Count;
}
