/*
 * Weighs every scan against each channel's low and high limit, moves the two alarms of a channel
 * between their states and reports each change as an event. Scan first compares all channels with
 * a precomputed quiet range, and only channels outside it reach Weigh. Settle derives that range
 * from the limits, the alarm states and the delay counts, so it must run again after a change to
 * any of them. Changes are queued while FMutex is held, and each public call that can queue ends
 * in RaiseQueued, which delivers them after letting that lock go.
 */
#include "Alarms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same double, so a
// limit of 0.1 prints as "0.1". No double needs more than 24 characters this way, so the buffer
// cannot run out.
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
  // Six figures take at most 13 characters, as in "-1.79769e+308", so the conversion fits.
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
  // Room for the most one scan can raise or clear: no allocation for the list itself later.
  FQueued.reserve(2 * ChannelCount);
  // Both lists need the room, because RaiseQueued swaps their buffers each time it delivers.
  FRaising.reserve(2 * ChannelCount);
  // Every slot is still Normal here, so the first table queues no events.
  SetTable(Table);
}

// Channel 5 has slot 10 for low and 11 for high. AcknowledgeAll and List undo this with I / 2 and
// I % 2, so the three must change together.
std::size_t TAlarms::SlotOf(int Channel, TAlarmSide Side) {
  return static_cast<std::size_t>(Channel) * 2 + (Side == TAlarmSide::High ? 1 : 0);
}

void TAlarms::SetTable(const TChannelTable& Table) {
  std::unique_lock Lock(FMutex);
  const auto Now = std::chrono::system_clock::now();
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const TChannelSetup& Old = FTable.Setup(Channel);
    const TChannelSetup& New = Table.Setup(Channel);
    for (const TAlarmSide Side : {TAlarmSide::Low, TAlarmSide::High}) {
      const std::optional<double>& Was = Side == TAlarmSide::High ? Old.High : Old.Low;
      const std::optional<double>& Is = Side == TAlarmSide::High ? New.High : New.Low;
      // Two absent limits compare equal too. An unchanged limit keeps its state and its count,
      // even if the delay, deadband or scale is new.
      if (Was == Is) continue;
      TSlot& Slot = FSlots[SlotOf(Channel, Side)];
      // An alarm that is active when its limit moves stays active, but with a count of 0 it is
      // neither quiet nor full in Settle. Its range is then empty, which makes the next scan weigh
      // it.
      Slot.Count = 0;
      if (!Is && Slot.State != TAlarmState::Normal) {
        // Named and worded as the old table had it: that is the alarm that goes.
        Queue(TEventKind::AlarmCleared, Channel, Side, Slot.Value, Now, FLastScan);
        // Queue has just appended this event, so back() is the one to extend.
        FQueued.back().Text += " (limit removed)";
        Slot.State = TAlarmState::Normal;
      }
    }
  }
  // Only now, because the loop above compares with the old table and Queue takes name, limit and
  // unit from it.
  FTable = Table;
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const TChannelSetup& Setup = FTable.Setup(Channel);
    const TAlarmSetup& Alarm = FTable.Alarm(Channel);
    TWatch& Watch = FWatch[static_cast<std::size_t>(Channel)];
    Watch.HasLow = Setup.Low.has_value();
    Watch.HasHigh = Setup.High.has_value();
    // The 0 only fills the field; HasLow and HasHigh say whether there is a limit to compare with.
    Watch.Low = Setup.Low.value_or(0);
    Watch.High = Setup.High.value_or(0);
    Watch.Deadband = Alarm.Deadband;
    // A delay of 0 becomes 1, so a full count always means at least one scan beyond.
    Watch.Delay = std::max(Alarm.Delay, 1);
    Watch.Latch = Alarm.Latch;
    FScale[static_cast<std::size_t>(Channel)] = Setup.Scale;
    FOffset[static_cast<std::size_t>(Channel)] = Setup.Offset;
    // Done for every channel, since a new delay can change the quiet range without any limit
    // having moved.
    Settle(Channel);
  }
  RaiseQueued(Lock);
}

// Where a channel's value may go with nothing to change: within both limits while both are
// normal and no delay is counting; beyond the limit of an active alarm whose count is full.
// Anywhere else the scan weighs it in full.
void TAlarms::Settle(int Channel) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  const auto C = static_cast<std::size_t>(Channel);
  const TWatch& Watch = FWatch[C];
  const TSlot& Low = FSlots[SlotOf(Channel, TAlarmSide::Low)];
  const TSlot& High = FSlots[SlotOf(Channel, TAlarmSide::High)];
  const auto Active = [](const TSlot& Slot) {
    return Slot.State == TAlarmState::ActiveUnacknowledged ||
           Slot.State == TAlarmState::ActiveAcknowledged;
  };
  // A latched alarm that has cleared counts as quiet: within the limit nothing happens to it until
  // it is acknowledged, and beyond the limit it must be weighed to raise again.
  const auto Quiet = [&](const TSlot& Slot) { return !Active(Slot) && Slot.Count == 0; };
  const auto Full = [&](const TSlot& Slot) { return Active(Slot) && Slot.Count >= Watch.Delay; };
  double From = Inf, To = -Inf;  // nowhere: every value is weighed
  // With limits 10 and 150 the range is [10, 150], both ends included because a value at a limit
  // is within it. A missing limit leaves its side open to infinity.
  if ((!Watch.HasLow || Quiet(Low)) && (!Watch.HasHigh || Quiet(High))) {
    From = Watch.HasLow ? Watch.Low : -Inf;
    To = Watch.HasHigh ? Watch.High : Inf;
  } else if (Watch.HasHigh && Full(High) && (!Watch.HasLow || Quiet(Low))) {
    // A value of exactly High must fall outside the range, since Weigh then has to reset the
    // count. An active alarm inside its deadband has count 0, matches no branch here and is
    // weighed on each scan until it clears or its count fills again.
    From = std::nextafter(Watch.High, Inf);  // beyond is above, never at
    To = Inf;
  } else if (Watch.HasLow && Full(Low) && (!Watch.HasHigh || Quiet(High))) {
    From = -Inf;
    To = std::nextafter(Watch.Low, -Inf);
  }
  FQuietLow[C] = From;
  FQuietHigh[C] = To;
}

// The table's conversion: a reading that is not finite stays as it is.
double TAlarms::UnitOf(std::size_t Channel, double Volts) const {
  const double Product = FScale[Channel] * Volts;
  const double Sum = Product + FOffset[Channel];
  // Volts - Volts is 0 for a finite reading and NaN for an infinity or a NaN. Passing those
  // through keeps +Inf at +Inf under a negative scale, and stops Inf times a scale of 0 from
  // turning into NaN.
  return Volts - Volts == 0 ? Sum : Volts;
}

void TAlarms::Scan(const TScanFrame& Frame) {
  std::unique_lock Lock(FMutex);
  // Recorded for a failed scan as well: acknowledgements and removed limits carry this index in
  // their events.
  FLastScan = Frame.Index;
  if (Frame.Ok) {
    // Every channel at once, without a branch, only to learn whether any needs a closer look;
    // a NaN compares false both ways and is left be.
    uint64_t Any = 0;
#if defined(__SSE2__)
    // Two channels a step: the same IEEE products, sums and comparisons, lane by lane. Loads
    // take no alignment for granted: 32-bit Windows need not give the arrays 16 bytes.
    const __m128d Zero = _mm_setzero_pd();
    // Stepping by two relies on ChannelCount being even; an odd count would read past the arrays
    // at the last step.
    for (std::size_t C = 0; C < ChannelCount; C += 2) {
      const __m128d Volts = _mm_loadu_pd(Frame.Readings.data() + C);
      const __m128d Sum = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(FScale.data() + C), Volts),
                                     _mm_loadu_pd(FOffset.data() + C));
      const __m128d Finite = _mm_cmpeq_pd(_mm_sub_pd(Volts, Volts), Zero);
      // Picks per lane: the mask is all ones where the reading is finite, giving the sum, and all
      // zeros elsewhere, giving the reading itself, as in UnitOf.
      const __m128d Value = _mm_or_pd(_mm_and_pd(Finite, Sum), _mm_andnot_pd(Finite, Volts));
      const __m128d Out = _mm_or_pd(_mm_cmplt_pd(Value, _mm_loadu_pd(FQuietLow.data() + C)),
                                    _mm_cmpgt_pd(Value, _mm_loadu_pd(FQuietHigh.data() + C)));
      // Any tells only that some channel is outside its range, not which one; the second loop
      // finds it again with UnitOf, so both computations must agree.
      Any |= static_cast<unsigned>(_mm_movemask_pd(Out));
    }
#else
    for (std::size_t C = 0; C < ChannelCount; ++C) {
      const double Value = UnitOf(C, Frame.Readings[C]);
      // The bitwise | evaluates both comparisons, where || would bring in a branch.
      Any |= static_cast<uint64_t>((Value < FQuietLow[C]) | (Value > FQuietHigh[C]));
    }
#endif
    if (Any != 0) {
      for (std::size_t C = 0; C < ChannelCount; ++C) {
        const int Channel = static_cast<int>(C);
        const double Value = UnitOf(C, Frame.Readings[C]);
        // Written as a negation so that a NaN, which fails both comparisons, is skipped. An
        // unwritten channel is skipped as well, which leaves its count untouched.
        if (!(Value < FQuietLow[C] || Value > FQuietHigh[C]) || !Frame.Written.Test(Channel))
          continue;
        const TWatch& Watch = FWatch[C];
        // With Low 10 and a deadband of 2 the alarm clears from 12 up; 11 is neither beyond nor
        // back. For High 150 and a deadband of 5 it clears at 145 or less.
        if (Watch.HasLow)
          Weigh(Channel, TAlarmSide::Low, Value, Value < Watch.Low,
                Value >= Watch.Low + Watch.Deadband, Frame);
        // Both sides are weighed with the same value, so a jump from below Low to above High can
        // clear one alarm and raise the other in one scan, the low side's event first.
        if (Watch.HasHigh)
          Weigh(Channel, TAlarmSide::High, Value, Value > Watch.High,
                Value <= Watch.High - Watch.Deadband, Frame);
        Settle(Channel);
      }
    }
  }
  RaiseQueued(Lock);
}

// Moves one alarm by one scan; the caller holds FMutex and calls Settle afterwards. With a delay
// of 3, three values beyond in a row count 1, 2, 3 and the third raises, while one value within
// the limit starts again from 0.
void TAlarms::Weigh(int Channel, TAlarmSide Side, double Value, bool Beyond, bool Back,
                    const TScanFrame& Frame) {
  const TWatch& Watch = FWatch[static_cast<std::size_t>(Channel)];
  TSlot& Slot = FSlots[SlotOf(Channel, Side)];
  const bool Active = Slot.State == TAlarmState::ActiveUnacknowledged ||
                      Slot.State == TAlarmState::ActiveAcknowledged;
  if (Beyond) {
    // Capped at the delay, so a long alarm cannot overflow the count. It also runs on while the
    // alarm is active, until Settle can treat the count as full.
    if (Slot.Count < Watch.Delay) ++Slot.Count;
    // A cleared but unacknowledged alarm is not active, so it can raise again here, with a new
    // order, time and value.
    if (!Active && Slot.Count >= Watch.Delay) {
      Slot.State = TAlarmState::ActiveUnacknowledged;
      Slot.Order = ++FOrder;
      Slot.RaisedScan = Frame.Index;
      Slot.RaisedUtc = Frame.CompletedUtc;
      Slot.Value = Value;
      Queue(TEventKind::AlarmRaised, Channel, Side, Value, Frame.CompletedUtc, Frame.Index);
    }
    return;
  }
  // Reset inside the deadband too: any value not beyond the limit breaks the row of scans.
  Slot.Count = 0;
  if (!Active || !Back) return;
  // Latching holds back only an alarm nobody has acknowledged; an acknowledged one goes straight
  // to Normal.
  Slot.State = Slot.State == TAlarmState::ActiveUnacknowledged && Watch.Latch
                   ? TAlarmState::ClearedUnacknowledged
                   : TAlarmState::Normal;
  Slot.Value = Value;
  Queue(TEventKind::AlarmCleared, Channel, Side, Value, Frame.CompletedUtc, Frame.Index);
}

// Needs FMutex held and the table the alarm belongs to still in FTable. The text is built now, so
// a later table cannot change the wording of an event already queued.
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

// Takes the state lock held. It returns with it still held if the queue was empty and released
// otherwise, so callers must not touch guarded state afterwards.
void TAlarms::RaiseQueued(std::unique_lock<std::mutex>& StateLock) {
  if (FQueued.empty()) return;
  // Let go before waiting for FRaiseMutex: the order is FRaiseMutex, then FMutex. Waiting here
  // with FMutex held would deadlock with a caller that has FRaiseMutex and wants FMutex back.
  StateLock.unlock();
  std::lock_guard Raising(FRaiseMutex);
  StateLock.lock();
  // Another caller may have raised these already, in the order queued.
  FRaising.swap(FQueued);
  StateLock.unlock();
  for (const TEvent& Event : FRaising) FEvents.Event(Event);
  // Keeps the capacity, which the next swap hands back to FQueued.
  FRaising.clear();
}

// Expects FMutex held and only queues its event, so AcknowledgeAll can handle many alarms under
// one lock.
bool TAlarms::AcknowledgeLocked(int Channel, TAlarmSide Side) {
  // Checked before SlotOf, whose cast would turn a negative channel into a huge index.
  if (Channel < 0 || Channel >= ChannelCount) return false;
  TSlot& Slot = FSlots[SlotOf(Channel, Side)];
  if (Slot.State == TAlarmState::ActiveUnacknowledged)
    Slot.State = TAlarmState::ActiveAcknowledged;
  else if (Slot.State == TAlarmState::ClearedUnacknowledged)
    Slot.State = TAlarmState::Normal;
  else
    return false;
  Settle(Channel);
  Queue(TEventKind::AlarmAcknowledged, Channel, Side, Slot.Value, std::chrono::system_clock::now(),
        FLastScan);
  return true;
}

bool TAlarms::Acknowledge(int Channel, TAlarmSide Side) {
  std::unique_lock Lock(FMutex);
  const bool Done = AcknowledgeLocked(Channel, Side);
  RaiseQueued(Lock);
  return Done;
}

int TAlarms::AcknowledgeAll() {
  std::unique_lock Lock(FMutex);
  // The oldest first, so the log reads in the order they were raised.
  std::vector<std::pair<uint64_t, std::size_t>> Pending;
  for (std::size_t I = 0; I < FSlots.size(); ++I)
    if (FSlots[I].State == TAlarmState::ActiveUnacknowledged ||
        FSlots[I].State == TAlarmState::ClearedUnacknowledged)
      Pending.emplace_back(FSlots[I].Order, I);
  // Each raise takes a new order number, so the order alone decides the sort.
  std::sort(Pending.begin(), Pending.end());
  for (const auto& [Order, I] : Pending)
    AcknowledgeLocked(static_cast<int>(I / 2), I % 2 ? TAlarmSide::High : TAlarmSide::Low);
  RaiseQueued(Lock);
  // Each listed slot was waiting for acknowledgement and the lock was held throughout, so every
  // call succeeded and the size is the number acknowledged.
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
    // The limit in force now, which may have moved since the alarm was raised. SetTable sets an
    // alarm to Normal when its limit is removed, so an entry shown here has one.
    Entry.Limit = (Entry.Side == TAlarmSide::High ? Setup.High : Setup.Low).value_or(0);
    Entry.Value = Slot.Value;
    Entry.State = Slot.State;
    Entries.push_back(std::move(Entry));
  }
  return Entries;
}

// Counts alarms and not channels, so a channel can add two. Latched alarms that have cleared are
// included.
int TAlarms::Unacknowledged() const {
  std::lock_guard Lock(FMutex);
  int Count = 0;
  for (const TSlot& Slot : FSlots)
    Count += Slot.State == TAlarmState::ActiveUnacknowledged ||
             Slot.State == TAlarmState::ClearedUnacknowledged;
  return Count;
}
