/*
 * Drives TAlarms with hand-made scan frames and checks the states it reports and the events it
 * sends out. Most tests build a channel table, hand it to a TAlarms together with an event sink,
 * feed frames in rising scan order, and compare state, list and log after each step. One
 * table-driven test covers limits, deadband, delay, latching and acknowledgement; the others cover
 * event contents, list order, a table replaced in use, allocation, reading back from a listener,
 * and two threads at once. The sink is taken by reference, so each test declares it before the
 * alarms that use it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Alarms.h"
#include "AllocationCounter.h"

namespace {

using S = TAlarmState;
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int Ch = 5;

// Keeps every event, so a test can look at single fields through Events or compare the order of
// kinds through Take. It has no lock, so it suits only tests that raise and acknowledge from one
// thread.
class TEventLog final : public TEventSink {
 public:
  void Event(const TEvent& Event) override { Events.push_back(Event); }
  // "raised cleared acknowledged" for the events since the last call.
  std::string Take() {
    std::string Out;
    // FTaken marks where the previous call stopped, so each call covers only new events while
    // Events keeps the full history. Any kind other than raised or cleared is written as "acked".
    for (std::size_t I = FTaken; I < Events.size(); ++I) {
      if (!Out.empty()) Out += ' ';
      Out += Events[I].Kind == TEventKind::AlarmRaised    ? "raised"
             : Events[I].Kind == TEventKind::AlarmCleared ? "cleared"
                                                          : "acked";
    }
    FTaken = Events.size();
    return Out;
  }
  std::vector<TEvent> Events;

 private:
  std::size_t FTaken = 0;
};

// Builds a good scan in which every channel is written and reads 0 V except Ch. The completion
// time is Index seconds after the clock's epoch, so a test can work out an event's expected time
// from its scan number alone.
TScanFrame FrameOf(uint64_t Index, double Volts) {
  TScanFrame Frame;
  Frame.Index = Index;
  Frame.Ok = true;
  Frame.CompletedUtc = std::chrono::system_clock::time_point(std::chrono::seconds(Index));
  Frame.Readings.fill(0);
  Frame.Readings[Ch] = Volts;
  Frame.Written = TWrittenChannels::All();
  return Frame;
}

enum TDo { dScan, dUnwritten, dFailed, dAck, dAckAll };

// One action and what must hold right after it: the watched side's state and the exact events sent
// since the step before, with "" for none.
struct TStep {
  TDo Do;
  // The acknowledging steps ignore it, and the unwritten and failed steps replace it with 1000.
  double Value;  // in volts, for dScan
  S Expect;
  const char* Events;
};

// A limit left empty means that side has no alarm. Alarm's values are, in order, the deadband, the
// delay in scans and whether the alarm latches.
struct TCase {
  const char* What;
  std::optional<double> Low, High;
  TAlarmSetup Alarm;
  std::vector<TStep> Steps;
};

TChannelTable TableOf(std::optional<double> Low, std::optional<double> High,
                      const TAlarmSetup& Alarm, double Scale = 1) {
  TChannelTable Table;
  TChannelSetup Setup;
  Setup.Name = "Inlet";
  Setup.Unit = "kPa";
  Setup.Scale = Scale;
  Setup.Low = Low;
  Setup.High = High;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // be used in a function that returns a table. An empty string means the setup was accepted.
  EXPECT_EQ(Table.Set(Ch, Setup), "");
  EXPECT_EQ(Table.SetAlarm(Ch, Alarm), "");
  return Table;
}

// The side a case's steps watch: high when the case has a high limit.
TAlarmSide SideOf(const TCase& Case) { return Case.High ? TAlarmSide::High : TAlarmSide::Low; }

// Each case runs its steps in order on a fresh TAlarms. With a high limit of 150 and a deadband of
// 5, for example, 151 raises, 145.5 still holds the alarm and 145 clears it. With a delay of 3,
// the readings 151, 151, 149, 151, 151, 151 raise only on the sixth, as 149 sets the count back to
// zero.
TEST(Alarms, Cases) {
  const TCase Cases[] = {
      {"at the limit is within; above raises, back within clears",
       {},
       150,
       {},
       {{dScan, 150, S::Normal, ""},
        {dScan, 151.2, S::ActiveUnacknowledged, "raised"},
        {dScan, 152, S::ActiveUnacknowledged, ""},
        {dScan, 150, S::Normal, "cleared"}}},
      {"low side: at the limit is within, below raises",
       10,
       {},
       {},
       {{dScan, 10, S::Normal, ""},
        {dScan, 9.99, S::ActiveUnacknowledged, "raised"},
        {dScan, 10, S::Normal, "cleared"}}},
      {"deadband: clears only that far back inside",
       {},
       150,
       {5, 0, false},
       {{dScan, 151, S::ActiveUnacknowledged, "raised"},
        {dScan, 149, S::ActiveUnacknowledged, ""},
        {dScan, 145.5, S::ActiveUnacknowledged, ""},
        {dScan, 145, S::Normal, "cleared"}}},
      {"low deadband",
       10,
       {},
       {2, 0, false},
       {{dScan, 9, S::ActiveUnacknowledged, "raised"},
        {dScan, 11.9, S::ActiveUnacknowledged, ""},
        {dScan, 12, S::Normal, "cleared"}}},
      {"delay 3: three scans beyond in a row; a scan within starts over",
       {},
       150,
       {0, 3, false},
       {{dScan, 151, S::Normal, ""},
        {dScan, 151, S::Normal, ""},
        {dScan, 149, S::Normal, ""},
        {dScan, 151, S::Normal, ""},
        {dScan, 151, S::Normal, ""},
        {dScan, 151, S::ActiveUnacknowledged, "raised"}}},
      {"delay 1 raises at once, as 0 does",
       {},
       150,
       {0, 1, false},
       {{dScan, 151, S::ActiveUnacknowledged, "raised"}}},
      {"unwritten, failed and NaN scans leave the delay's count as it was",
       {},
       150,
       {0, 3, false},
       {{dScan, 151, S::Normal, ""},
        {dUnwritten, 0, S::Normal, ""},
        {dFailed, 0, S::Normal, ""},
        {dScan, NaN, S::Normal, ""},
        {dScan, 151, S::Normal, ""},
        {dScan, 151, S::ActiveUnacknowledged, "raised"}}},
      {"unwritten, failed and NaN scans do not clear",
       {},
       150,
       {},
       {{dScan, 151, S::ActiveUnacknowledged, "raised"},
        {dUnwritten, 0, S::ActiveUnacknowledged, ""},
        {dFailed, 0, S::ActiveUnacknowledged, ""},
        {dScan, NaN, S::ActiveUnacknowledged, ""},
        {dScan, 100, S::Normal, "cleared"}}},
      {"NaN does not raise",
       {},
       150,
       {},
       {{dScan, NaN, S::Normal, ""}, {dUnwritten, 0, S::Normal, ""}}},
      {"infinities: beyond on their own side only",
       10,
       150,
       {},
       {{dScan, -Inf, S::Normal, "raised"},  // the low side's
        {dScan, Inf, S::ActiveUnacknowledged, "cleared raised"},
        {dScan, 100, S::Normal, "cleared"}}},
      {"acknowledged while active, then cleared: normal",
       {},
       150,
       {0, 0, true},
       {{dScan, 151, S::ActiveUnacknowledged, "raised"},
        {dAck, 0, S::ActiveAcknowledged, "acked"},
        {dAck, 0, S::ActiveAcknowledged, ""},
        {dScan, 100, S::Normal, "cleared"}}},
      {"latched: cleared unacknowledged until acknowledged",
       {},
       150,
       {0, 0, true},
       {{dScan, 151, S::ActiveUnacknowledged, "raised"},
        {dScan, 100, S::ClearedUnacknowledged, "cleared"},
        {dScan, 100, S::ClearedUnacknowledged, ""},
        {dAck, 0, S::Normal, "acked"},
        {dAck, 0, S::Normal, ""}}},
      {"latched and cleared, beyond again: active again",
       {},
       150,
       {0, 0, true},
       {{dScan, 151, S::ActiveUnacknowledged, "raised"},
        {dScan, 100, S::ClearedUnacknowledged, "cleared"},
        {dScan, 160, S::ActiveUnacknowledged, "raised"},
        {dAckAll, 0, S::ActiveAcknowledged, "acked"}}},
      {"not latched: cleared unacknowledged goes straight to normal",
       {},
       150,
       {},
       {{dAck, 0, S::Normal, ""},
        {dScan, 151, S::ActiveUnacknowledged, "raised"},
        {dScan, 100, S::Normal, "cleared"},
        {dAckAll, 0, S::Normal, ""}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TEventLog Log;
    TAlarms Alarms(TableOf(Case.Low, Case.High, Case.Alarm), Log);
    uint64_t Index = 0;
    for (std::size_t I = 0; I < Case.Steps.size(); ++I) {
      SCOPED_TRACE("step " + std::to_string(I));
      const TStep& Step = Case.Steps[I];
      TScanFrame Frame = FrameOf(++Index, Step.Value);
      switch (Step.Do) {
        case dScan:
          Alarms.Scan(Frame);
          break;
        case dUnwritten:
          Frame.Readings[Ch] = 1000;  // a value that would raise, were it written
          Frame.Written.Set(Ch, false);
          Alarms.Scan(Frame);
          break;
        case dFailed:
          // As with the unwritten step, a reading far beyond the limit makes the step fail if the
          // frame's values are weighed in spite of its flags.
          Frame.Readings[Ch] = 1000;
          Frame.Ok = false;
          Frame.Written.Clear();
          Alarms.Scan(Frame);
          break;
        case dAck:
          Alarms.Acknowledge(Ch, SideOf(Case));
          break;
        case dAckAll:
          Alarms.AcknowledgeAll();
          break;
      }
      // Only one side's state is checked, but the log holds both sides' events. That is why the
      // infinities case expects Normal together with "raised" for -Inf: the low side raised while
      // the high side is watched.
      EXPECT_EQ(Alarms.State(Ch, SideOf(Case)), Step.Expect);
      EXPECT_EQ(Log.Take(), Step.Events);
    }
  }
}

TEST(Alarms, EventsCarryTheScanTheChannelAndAText) {
  TEventLog Log;
  // 50 kPa a volt: the limit is in the unit, not in volts.
  TAlarms Alarms(TableOf(10, 150, {}, 50), Log);
  Alarms.Scan(FrameOf(7, 3.024));  // 151.2 kPa
  Alarms.Scan(FrameOf(8, 2));
  // 0.1 V is 5 kPa, below the low limit of 10. The scan before read 100 kPa, within both limits,
  // so it only cleared the high side.
  Alarms.Scan(FrameOf(9, 0.1));
  ASSERT_EQ(Log.Events.size(), 3u);
  const TEvent& Raised = Log.Events[0];
  EXPECT_EQ(Raised.Kind, TEventKind::AlarmRaised);
  EXPECT_EQ(Raised.Scan, 7u);
  EXPECT_EQ(Raised.Utc, FrameOf(7, 0).CompletedUtc);
  EXPECT_EQ(Raised.Channel, Ch);
  EXPECT_EQ(Raised.ChannelName, "Inlet");
  ASSERT_TRUE(Raised.Value);
  // Compared with a tolerance because the value comes from scaling, 3.024 times 50, in floating
  // point.
  EXPECT_NEAR(*Raised.Value, 151.2, 1e-9);
  EXPECT_EQ(Raised.Text, "Inlet above 150 kPa: 151.2");
  EXPECT_EQ(Log.Events[1].Text, "Inlet above 150 kPa cleared: 100");
  EXPECT_EQ(Log.Events[1].Scan, 8u);
  EXPECT_EQ(Log.Events[2].Text, "Inlet below 10 kPa: 5");

  EXPECT_TRUE(Alarms.Acknowledge(Ch, TAlarmSide::Low));
  ASSERT_EQ(Log.Events.size(), 4u);
  EXPECT_EQ(Log.Events[3].Kind, TEventKind::AlarmAcknowledged);
  EXPECT_EQ(Log.Events[3].Text, "Inlet below 10 kPa acknowledged");
  // An acknowledgement has no frame of its own, so its event carries the number of the last scan
  // weighed.
  EXPECT_EQ(Log.Events[3].Scan, 9u);
  // The high side went back to normal at scan 8 without latching, so there is nothing to
  // acknowledge. A channel number out of range gives false as well.
  EXPECT_FALSE(Alarms.Acknowledge(Ch, TAlarmSide::High));
  EXPECT_FALSE(Alarms.Acknowledge(-1, TAlarmSide::High));
}

TEST(Alarms, ListIsNewestFirstAndCountsTheUnacknowledged) {
  TEventLog Log;
  TChannelTable Table;
  for (const int Channel : {1, 2, 3}) {
    TChannelSetup Setup;
    Setup.High = 10;
    ASSERT_EQ(Table.Set(Channel, Setup), "");
    // Only channel 3 latches, so it alone stays listed after its value returns within the limit.
    ASSERT_EQ(Table.SetAlarm(Channel, {0, 0, Channel == 3}), "");
  }
  TAlarms Alarms(Table, Log);
  TScanFrame Frame = FrameOf(1, 0);
  Frame.Readings[2] = 11;
  Alarms.Scan(Frame);
  Frame = FrameOf(2, 0);
  Frame.Readings[2] = 12;
  Frame.Readings[3] = 13;
  Frame.Readings[1] = 14;  // raised on the same scan as 3, after it in channel order
  Alarms.Scan(Frame);
  // Acknowledged before the third scan, so channel 2 is the one entry that does not count as
  // unacknowledged later.
  Alarms.Acknowledge(2, TAlarmSide::High);
  Frame = FrameOf(3, 0);
  Frame.Readings[2] = 12;
  Frame.Readings[1] = 14;
  Alarms.Scan(Frame);  // 3 clears, latched

  const std::vector<TAlarmEntry> List = Alarms.List();
  // Channel 2 raised on scan 1 and comes last; channels 3 and 1 both raised on scan 2, and 3
  // stands ahead of 1.
  ASSERT_EQ(List.size(), 3u);
  EXPECT_EQ(List[0].Channel, 3);
  EXPECT_EQ(List[0].State, S::ClearedUnacknowledged);
  EXPECT_EQ(List[0].Value, 0);  // the value that cleared it
  EXPECT_EQ(List[1].Channel, 1);
  EXPECT_EQ(List[1].Name, "ch1");
  EXPECT_EQ(List[2].Channel, 2);
  EXPECT_EQ(List[2].State, S::ActiveAcknowledged);
  EXPECT_EQ(List[2].RaisedScan, 1u);
  EXPECT_EQ(List[2].RaisedUtc, FrameOf(1, 0).CompletedUtc);
  EXPECT_EQ(List[2].Limit, 10);
  // Scan 2 read 12 while the alarm was already active, and the entry still shows 11: staying
  // beyond the limit does not refresh it.
  EXPECT_EQ(List[2].Value, 11);  // the value that raised it
  EXPECT_EQ(Alarms.Unacknowledged(), 2);

  // Acknowledges channel 1, still active, and channel 3, cleared but latched. Channel 2 was
  // acknowledged earlier and is not counted again.
  EXPECT_EQ(Alarms.AcknowledgeAll(), 2);
  EXPECT_EQ(Alarms.Unacknowledged(), 0);
  ASSERT_EQ(Alarms.List().size(), 2u);  // 3 went back to normal
  EXPECT_EQ(Log.Take(), "raised raised raised acked cleared acked acked");
}

TEST(Alarms, ATableChangedWhileActive) {
  TEventLog Log;
  TAlarms Alarms(TableOf(10, 150, {0, 2, false}), Log);
  Alarms.Scan(FrameOf(1, 200));
  // The delay is 2, so the second scan beyond the limit raises.
  Alarms.Scan(FrameOf(2, 200));
  ASSERT_EQ(Log.Take(), "raised");

  // The high limit moved above the value: weighed again at the next scan, not at once.
  Alarms.SetTable(TableOf(10, 300, {0, 2, false}));
  EXPECT_EQ(Alarms.State(Ch, TAlarmSide::High), S::ActiveUnacknowledged);
  EXPECT_EQ(Log.Take(), "");
  // One scan within the new limit is enough to clear: the delay holds back raising, not clearing.
  Alarms.Scan(FrameOf(3, 200));
  EXPECT_EQ(Alarms.State(Ch, TAlarmSide::High), S::Normal);
  EXPECT_EQ(Log.Take(), "cleared");

  // A moved limit starts its delay's count over.
  Alarms.Scan(FrameOf(4, 5));
  Alarms.SetTable(TableOf(11, 300, {0, 2, false}));
  // Had the count survived the move from 10 to 11, this would be the second scan below the limit
  // and would raise.
  Alarms.Scan(FrameOf(5, 5));
  EXPECT_EQ(Log.Take(), "");
  Alarms.Scan(FrameOf(6, 5));
  ASSERT_EQ(Log.Take(), "raised");

  // The low limit removed: its alarm, active, clears at once.
  Alarms.SetTable(TableOf({}, 300, {0, 2, false}));
  EXPECT_EQ(Alarms.State(Ch, TAlarmSide::Low), S::Normal);
  ASSERT_EQ(Log.Events.size(), 4u);
  EXPECT_EQ(Log.Events[3].Kind, TEventKind::AlarmCleared);
  EXPECT_EQ(Log.Events[3].Text, "Inlet below 11 kPa cleared: 5 (limit removed)");
  // No scan caused this clear, so the event carries the last one weighed. Its text names the limit
  // that was removed, 11, and the value 5 that raised the alarm.
  EXPECT_EQ(Log.Events[3].Scan, 6u);
  EXPECT_EQ(Log.Take(), "cleared");
  Alarms.Scan(FrameOf(7, 5));  // no low limit any more
  EXPECT_EQ(Log.Take(), "");
  EXPECT_EQ(Alarms.Unacknowledged(), 0);
}

// Once warmed, scans that change no state build no string and allocate nothing, whether the
// alarms are normal, active or counting a delay in vain.
TEST(Alarms, AQuietScanAllocatesNothing) {
  TEventLog Log;
  // Room for more events than the test logs, so growth of this vector never shows up in the
  // allocation counts.
  Log.Events.reserve(16);
  TChannelTable Table = TableOf(10, 150, {5, 3, true});
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    TChannelSetup Setup;
    Setup.Low = -1;
    Setup.High = 1;
    // Ch keeps the limits and name TableOf gave it; setting it again would replace them.
    if (Channel != Ch) {
      ASSERT_EQ(Table.Set(Channel, Setup), "");
    }
  }
  ASSERT_EQ(Table.SetAlarm(4, {0, 3, false}), "");
  TAlarms Alarms(Table, Log);
  TScanFrame Frame = FrameOf(1, 200);
  Frame.Readings[1] = 2;             // active, high
  Frame.Readings[2] = -2;            // active, low
  Frame.Readings[3] = std::nan("");  // weighed not at all
  // Three scans satisfy the delay of 3 on channel 5. With channels 1 and 2 that makes the three
  // raises expected below; channel 4 still reads 0 here.
  for (int Scan = 0; Scan < 3; ++Scan) Alarms.Scan(Frame);
  ASSERT_EQ(Log.Events.size(), 3u);
  Frame.Readings[4] = 1.5;  // beyond, for one scan at a time: its delay counts and starts over
  TScanFrame Within = Frame;
  Within.Readings[4] = 0;

  {
    const TAllocationCount Quiet;
    for (int Scan = 0; Scan < 50; ++Scan) {
      Alarms.Scan(Frame);
      Alarms.Scan(Within);
    }
    EXPECT_EQ(Quiet.Count(), 0u);
  }
  EXPECT_EQ(Log.Events.size(), 3u);
  // The count can see one: a clear builds its text.
  const TAllocationCount Clearing;
  // 0 is below 145, the high limit less the deadband, so the high alarm clears. It is also below
  // the low limit of 10, but one scan does not meet the delay of 3, so the clear is the only new
  // event.
  Within.Readings[Ch] = 0;
  Alarms.Scan(Within);
  EXPECT_GT(Clearing.Count(), 0u);
  EXPECT_EQ(Log.Events.size(), 4u);  // channel 5 cleared
}

// A listener may read the alarms from inside Event: events leave outside the states' lock.
TEST(Alarms, AListenerMayReadTheList) {
  // The alarms need their sink when constructed and the sink needs the alarms, so the pointer is
  // filled in afterwards and must be set before the first scan. Seen stays -1 if no event arrives.
  struct TReader final : TEventSink {
    TAlarms* Alarms = nullptr;
    int Seen = -1;
    void Event(const TEvent&) override { Seen = Alarms->Unacknowledged(); }
  } Reader;
  TAlarms Alarms(TableOf({}, 150, {}), Reader);
  Reader.Alarms = &Alarms;
  Alarms.Scan(FrameOf(1, 200));
  // The count already includes the alarm being reported, so the state changes before its event is
  // sent.
  EXPECT_EQ(Reader.Seen, 1);
}

// Acknowledgements from another thread while the session's thread scans: the log, replayed,
// must read as one alarm's life, each event one the state it follows allows.
TEST(Alarms, AcknowledgedFromAnotherThreadWhileScanning) {
  // Locks around the list because raises and clears arrive on the scanning thread and
  // acknowledgements on the test's own.
  struct TSharedLog final : TEventSink {
    std::mutex Mutex;
    std::vector<TEventKind> Kinds;
    void Event(const TEvent& Event) override {
      std::lock_guard Lock(Mutex);
      Kinds.push_back(Event.Kind);
    }
  } Log;
  TAlarms Alarms(TableOf({}, 150, {0, 0, true}), Log);
  constexpr int Rounds = 2000;
  std::thread Scanner([&] {
    // Each round goes beyond the limit and back, so it gives exactly one raise and one clear,
    // wherever the acknowledgements fall between them.
    for (int Round = 0; Round < Rounds; ++Round) {
      Alarms.Scan(FrameOf(static_cast<uint64_t>(2 * Round), 200));
      Alarms.Scan(FrameOf(static_cast<uint64_t>(2 * Round + 1), 100));
    }
  });
  int Acknowledged = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    Acknowledged += Alarms.AcknowledgeAll();
    // One channel with one limit can give at most one entry. EXPECT matters here: an ASSERT would
    // return while the thread is still joinable, and destroying such a std::thread ends the
    // process.
    EXPECT_LE(Alarms.List().size(), 1u);
  }
  Scanner.join();
  // Catches an alarm that the last round left latched. The join before it also makes it sound to
  // read Kinds below without the lock.
  Acknowledged += Alarms.AcknowledgeAll();

  S State = S::Normal;
  int Raised = 0, Acks = 0;
  for (const TEventKind Kind : Log.Kinds) {
    // Replays the latched alarm's rules. Raised, acked, cleared and raised, cleared, acked both
    // end at normal, while a second raise without a clear between, or an acknowledgement of
    // nothing, fails.
    switch (Kind) {
      case TEventKind::AlarmRaised:
        ASSERT_TRUE(State == S::Normal || State == S::ClearedUnacknowledged);
        State = S::ActiveUnacknowledged;
        ++Raised;
        break;
      case TEventKind::AlarmCleared:
        ASSERT_TRUE(State == S::ActiveUnacknowledged || State == S::ActiveAcknowledged);
        State = State == S::ActiveUnacknowledged ? S::ClearedUnacknowledged : S::Normal;
        break;
      default:
        ASSERT_TRUE(State == S::ActiveUnacknowledged || State == S::ClearedUnacknowledged);
        State = State == S::ActiveUnacknowledged ? S::ActiveAcknowledged : S::Normal;
        ++Acks;
        break;
    }
  }
  EXPECT_EQ(Raised, Rounds);
  // Every acknowledgement that AcknowledgeAll counted must have sent exactly one event, with none
  // lost or doubled between the threads.
  EXPECT_EQ(Acks, Acknowledged);
  EXPECT_EQ(State, S::Normal);
  EXPECT_EQ(Alarms.State(Ch, TAlarmSide::High), S::Normal);
}

}  // namespace
