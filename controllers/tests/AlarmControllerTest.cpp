// The live board's alarms on a bare form, offscreen, with a scripted board: raised by a reading
// beyond its limit, handed on as events, counted for the status bar, acknowledged one by one or
// all together, the list in the Alarms window, and a table changed under an active alarm.
#include "AlarmController.h"
#include "AlarmsView.h"
#include "ChannelTable.h"
#include "FormPtr.h"
#include "Grids.h"
#include "HostForm.h"
#include "ScriptedLibrary.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <thread>

namespace {

// Every event handed on, and the thread it came on.
class TEventsSeen final : public TEventSink {
 public:
  void Event(const TEvent& Event) override {
    Events.push_back(Event);
    Threads.push_back(std::this_thread::get_id());
  }
  std::vector<TEventKind> Kinds() const {
    std::vector<TEventKind> Result;
    for (const TEvent& Event : Events) Result.push_back(Event.Kind);
    return Result;
  }
  std::vector<TEvent> Events;
  std::vector<std::thread::id> Threads;
};

// Channel 0 "Inlet" in kPa (25 per volt) with a high limit of 30, channel 3 in volts with a low
// limit of 0.
TChannelTable Limits(double Deadband = 0) {
  TChannelTable Table;
  EXPECT_EQ(Table.Set(0, {"Inlet", "kPa", 25, 0, std::nullopt, 30, true}), "");
  EXPECT_EQ(Table.Set(3, {"", "V", 1, 0, 0.0, std::nullopt, true}), "");
  EXPECT_EQ(Table.SetAlarm(0, {Deadband, 0, false}), "");
  return Table;
}

class AlarmControllerTest : public testing::Test {
 protected:
  AlarmControllerTest() {
    auto Library = std::make_unique<TScriptedLibrary>();
    Board = Library.get();
    Session = std::make_unique<TScanSession>(TAcquisition(std::move(Library)));
    Session->BringUp();
    Form = MakeForm<THostForm>();
    Form->Show();
    Queue = new TMainThreadQueue(Form.get());
    Alarms = std::make_unique<TAlarmController>(*Form, *Session, *Queue, &Seen);
    Alarms->OnChanged = [this] { ++Changes; };
  }
  ~AlarmControllerTest() override {
    Alarms.reset();
    Form.reset();
  }
  // Runs what was posted to the window's thread.
  static void Settle() { QCoreApplication::processEvents(); }
  void Scan(std::vector<double> Readings) {
    Board->Readings = std::move(Readings);
    ASSERT_TRUE(Session->Press().Ok);
  }

  TScriptedLibrary* Board = nullptr;
  std::unique_ptr<TScanSession> Session;
  TFormPtr<THostForm> Form;
  TMainThreadQueue* Queue = nullptr;
  TEventsSeen Seen;
  std::unique_ptr<TAlarmController> Alarms;
  int Changes = 0;
};

}  // namespace

TEST_F(AlarmControllerTest, AReadingBeyondItsLimitRaisesCountsAndIsAcknowledged) {
  // Without a limit nothing is watched, however far the readings go.
  Alarms->SetTable(TChannelTable());
  EXPECT_FALSE(Alarms->Watching());
  Scan({100, 0, 0, -100});
  EXPECT_TRUE(Seen.Events.empty());
  EXPECT_EQ(Alarms->PanelText(), "");

  Alarms->SetTable(Limits());
  ASSERT_TRUE(Alarms->Watching());
  Settle();
  Changes = 0;
  Scan({1.5, 0, 0, 1});  // 37.5 kPa
  Scan({1.5, 0, 0, -1});
  ASSERT_EQ(Seen.Kinds(), (std::vector{TEventKind::AlarmRaised, TEventKind::AlarmRaised}));
  EXPECT_EQ(Seen.Events[0].Channel, 0);
  EXPECT_EQ(Seen.Events[0].ChannelName, "Inlet");
  EXPECT_EQ(Seen.Events[0].Value, 37.5);
  EXPECT_EQ(Seen.Events[1].Channel, 3);
  // Handed on at once, on the thread that scans; the window hears of it once, later.
  EXPECT_EQ(Seen.Threads[0], std::this_thread::get_id());
  EXPECT_EQ(Changes, 0);
  Settle();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Alarms->Unacknowledged(), 2);
  EXPECT_EQ(Alarms->PanelText(), "2 alarms unacknowledged");
  EXPECT_EQ(Alarms->State(0, TAlarmSide::High), TAlarmState::ActiveUnacknowledged);

  // Acknowledging is an event too, and tells the window at once.
  ASSERT_TRUE(Alarms->Acknowledge(0, TAlarmSide::High));
  EXPECT_EQ(Seen.Kinds().back(), TEventKind::AlarmAcknowledged);
  EXPECT_EQ(Seen.Events.back().Channel, 0);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(Alarms->State(0, TAlarmSide::High), TAlarmState::ActiveAcknowledged);
  EXPECT_EQ(Alarms->PanelText(), "1 alarm unacknowledged");
  EXPECT_FALSE(Alarms->Acknowledge(0, TAlarmSide::High));  // nothing left to acknowledge
  EXPECT_FALSE(Alarms->Acknowledge(3, TAlarmSide::High));  // no such alarm

  EXPECT_EQ(Alarms->AcknowledgeAll(), 1);
  EXPECT_EQ(Alarms->State(3, TAlarmSide::Low), TAlarmState::ActiveAcknowledged);
  EXPECT_EQ(Alarms->PanelText(), "");
  EXPECT_EQ(Alarms->AcknowledgeAll(), 0);
  // Still active, so still listed.
  EXPECT_EQ(Alarms->List().size(), 2u);
}

TEST_F(AlarmControllerTest, TheWindowListsTheLatestFirstAndKeepsTheSelectionOnItsAlarm) {
  Alarms->SetTable(Limits());
  Scan({1.5, 0, 0, 1});
  Alarms->ShowView();
  TAlarmsView* View = Alarms->View();
  ASSERT_NE(View, nullptr);
  TStringGrid& Grid = *View->Grid();
  ASSERT_EQ(Grid.RowCount(), 1);
  EXPECT_EQ(Grid.Row(), 0);  // the first row is selected, ready for the keys
  EXPECT_EQ(Grid.Cell(0, acChannel), "0");
  EXPECT_EQ(Grid.Cell(0, acName), "Inlet");
  EXPECT_EQ(Grid.Cell(0, acLimit), "high 30");
  EXPECT_EQ(Grid.Cell(0, acValue), "37.5");
  EXPECT_EQ(Grid.Cell(0, acState), "active, unacknowledged");
  // UTC to the millisecond.
  const std::string Time = Grid.Cell(0, acTime);
  ASSERT_EQ(Time.size(), 24u) << Time;
  EXPECT_EQ(Time.back(), 'Z');

  // A newer alarm goes on top; the selection stays on the one it was on.
  Scan({1.5, 0, 0, -0.5});
  Settle();
  ASSERT_EQ(Grid.RowCount(), 2);
  EXPECT_EQ(Grid.Cell(0, acChannel), "3");
  EXPECT_EQ(Grid.Cell(0, acLimit), "low 0");
  EXPECT_EQ(Grid.Cell(0, acValue), "-0.5");
  EXPECT_EQ(Grid.Row(), 1);

  // The buttons: only what has something to acknowledge.
  TGridDialog& Dialog = *View->Dialog();
  Dialog.ClickButton(TAlarmsView::AcknowledgeButton);
  EXPECT_EQ(Alarms->State(0, TAlarmSide::High), TAlarmState::ActiveAcknowledged);
  EXPECT_EQ(Alarms->State(3, TAlarmSide::Low), TAlarmState::ActiveUnacknowledged);
  EXPECT_EQ(Grid.Cell(1, acState), "active, acknowledged");
  EXPECT_FALSE(Dialog.ButtonEnabled(TAlarmsView::AcknowledgeButton));
  EXPECT_TRUE(Dialog.ButtonEnabled(TAlarmsView::AcknowledgeAllButton));
  Dialog.ClickButton(TAlarmsView::AcknowledgeAllButton);
  EXPECT_EQ(Alarms->Unacknowledged(), 0);
  EXPECT_FALSE(Dialog.ButtonEnabled(TAlarmsView::AcknowledgeAllButton));

  // Cleared (not latched): gone from the list.
  Scan({1.0, 0, 0, 1});
  Settle();
  EXPECT_EQ(Grid.RowCount(), 0);
  EXPECT_EQ(Grid.Row(), -1);
}

TEST_F(AlarmControllerTest, ATableChangedUnderAnActiveAlarmWeighsItAgainOrClearsIt) {
  Alarms->SetTable(Limits());
  Scan({1.5, 0, 0, 1});
  ASSERT_EQ(Alarms->Unacknowledged(), 1);
  const std::size_t Before = Seen.Events.size();

  // The limit moved above the reading: the alarm stays until the next scan weighs it.
  TChannelTable Moved = Limits();
  ASSERT_EQ(Moved.Set(0, {"Inlet", "kPa", 25, 0, std::nullopt, 40, true}), "");
  Alarms->SetTable(Moved);
  EXPECT_EQ(Alarms->State(0, TAlarmSide::High), TAlarmState::ActiveUnacknowledged);
  EXPECT_EQ(Seen.Events.size(), Before);
  Scan({1.5, 0, 0, 1});
  EXPECT_EQ(Alarms->State(0, TAlarmSide::High), TAlarmState::Normal);
  ASSERT_EQ(Seen.Kinds().back(), TEventKind::AlarmCleared);

  // Every limit removed: the active alarm clears as an event, and the watch is let go.
  Scan({2.0, 0, 0, 1});  // 50 kPa
  ASSERT_EQ(Alarms->Unacknowledged(), 1);
  Alarms->SetTable(TChannelTable());
  EXPECT_FALSE(Alarms->Watching());
  ASSERT_EQ(Seen.Kinds().back(), TEventKind::AlarmCleared);
  EXPECT_NE(Seen.Events.back().Text.find("limit removed"), std::string::npos)
      << Seen.Events.back().Text;
  EXPECT_EQ(Alarms->PanelText(), "");
  EXPECT_TRUE(Alarms->List().empty());
  const std::size_t After = Seen.Events.size();
  Scan({2.0, 0, 0, -1});
  EXPECT_EQ(Seen.Events.size(), After);

  // Limits again: watched afresh, from normal.
  Alarms->SetTable(Limits());
  Scan({2.0, 0, 0, 1});
  EXPECT_EQ(Alarms->State(0, TAlarmSide::High), TAlarmState::ActiveUnacknowledged);
}

TEST_F(AlarmControllerTest, ARefreshStillQueuedWhenTheControllerGoesDoesNothing) {
  Alarms->SetTable(Limits());
  Scan({1.5, 0, 0, 1});
  Changes = 0;
  Alarms.reset();  // its refresh is still queued
  Settle();
  EXPECT_EQ(Changes, 0);
}
