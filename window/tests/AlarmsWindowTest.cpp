// Alarms in the window, offscreen, on a scripted board: the row of an active alarm keeps its
// mark through the deadband and says the alarm's state to a screen reader, the status bar
// counts the unacknowledged ones only while there are some, and the Alarms window is worked
// from the keyboard alone.
#include "AlarmsView.h"
#include "DeviceLibrary.h"
#include "FormPtr.h"
#include "Grids.h"
#include "MainUnit.h"
#include "ScriptedLibrary.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

class WindowAlarms : public testing::Test {
 protected:
  void Open() {
    Form = MakeForm<TForm1>(
        TAcquisition(std::make_unique<TForwardingDeviceLibrary<TScriptedLibrary&>>(Script)));
    Form->Show();
  }
  // Channel 0 "Inlet" in kPa (25 per volt), high limit 30 with a deadband of 5.
  void SetLimits(bool Latch = false) {
    TChannelTable Table;
    ASSERT_EQ(Table.Set(0, {"Inlet", "kPa", 25, 0, std::nullopt, 30, true}), "");
    ASSERT_EQ(Table.SetAlarm(0, {5, 0, Latch}), "");
    Form->SetChannelTable(Table);
  }
  void Scan(double Volts) {
    Script.Readings = {Volts, 0.25};
    Form->ScanButton->Click();
    QCoreApplication::processEvents();
  }
  // What a screen reader is given for the row.
  std::string Spoken(int Channel) const {
    return QAccessible::queryAccessibleInterface(Form->RowPanels[Channel]->Widget())
        ->text(QAccessible::Name)
        .toStdString();
  }
  std::string Caption(int Channel) const { return Form->RowLabels[Channel]->Caption(); }
  int StatusPanels() const {
    return QAccessible::queryAccessibleInterface(Form->StatusBar->Widget())->childCount();
  }
  std::string AlarmStatus() const { return Form->StatusBar->PanelText(TForm1::AlarmPanel); }

  TScriptedLibrary Script;
  TFormPtr<TForm1> Form;  // after Script: the form's OnDestroy still calls it
};

}  // namespace

TEST_F(WindowAlarms, AnActiveAlarmKeepsItsMarkThroughTheDeadbandAndIsCounted) {
  Open();
  SetLimits();
  Scan(1.0);  // 25 kPa: within, as a row with no alarm shows it
  EXPECT_EQ(Caption(0), "Inlet: 25 kPa");
  EXPECT_EQ(Spoken(0), "Inlet: 25 kPa");
  EXPECT_EQ(StatusPanels(), 2);
  const int RecordWidth = Form->StatusBar->PanelWidth(TForm1::RecordPanel);

  Scan(1.5);  // 37.5 kPa
  EXPECT_EQ(Caption(0), "Inlet: 37.5 kPa \u25B2");
  EXPECT_EQ(Spoken(0), "Inlet: 37.5 kPa \u25B2, alarm active, unacknowledged, above high limit");
  EXPECT_EQ(AlarmStatus(), "1 alarm unacknowledged");
  EXPECT_EQ(StatusPanels(), 3);

  // 27.5 kPa: inside the limit, not yet by the deadband; the mark stays, the limit's words go.
  Scan(1.1);
  EXPECT_EQ(Caption(0), "Inlet: 27.5 kPa \u25B2");
  EXPECT_EQ(Spoken(0), "Inlet: 27.5 kPa \u25B2, alarm active, unacknowledged");
  EXPECT_EQ(Form->OutOfLimits(), 0);
  EXPECT_EQ(Caption(1), "Ch 1: 0.25");  // a row with no limit as ever
  EXPECT_EQ(Spoken(1), "Ch 1: 0.25");

  // Acknowledged: still active, no longer counted, and the panel leaves the bar.
  ASSERT_EQ(Form->Alarms().AcknowledgeAll(), 1);
  EXPECT_EQ(Caption(0), "Inlet: 27.5 kPa \u25B2");
  EXPECT_EQ(Spoken(0), "Inlet: 27.5 kPa \u25B2, alarm active, acknowledged");
  EXPECT_EQ(AlarmStatus(), "");
  EXPECT_EQ(StatusPanels(), 2);
  QTest::qWait(0);
  EXPECT_EQ(Form->StatusBar->PanelWidth(TForm1::RecordPanel), RecordWidth);

  // 25 kPa: back by the deadband, cleared, the row as without an alarm.
  Scan(1.0);
  EXPECT_EQ(Caption(0), "Inlet: 25 kPa");
  EXPECT_EQ(Spoken(0), "Inlet: 25 kPa");
}

TEST_F(WindowAlarms, ALatchedAlarmSaysItClearedUntilAcknowledgedAndARemovedLimitClearsIt) {
  Open();
  SetLimits(true);
  Scan(1.5);
  Scan(0.5);  // 12.5 kPa: cleared, latched
  EXPECT_EQ(Caption(0), "Inlet: 12.5 kPa");
  EXPECT_EQ(Spoken(0), "Inlet: 12.5 kPa, alarm cleared, unacknowledged");
  EXPECT_EQ(AlarmStatus(), "1 alarm unacknowledged");

  Scan(1.5);  // raised again, then the limit taken away while it is active
  ASSERT_EQ(Form->Alarms().State(0, TAlarmSide::High), TAlarmState::ActiveUnacknowledged);
  TChannelTable Table = Form->ChannelTable();
  ASSERT_EQ(Table.Set(0, {"Inlet", "kPa", 25, 0, std::nullopt, std::nullopt, true}), "");
  Form->SetChannelTable(Table);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Form->Alarms().Watching());
  EXPECT_EQ(Caption(0), "Inlet: 37.5 kPa");
  EXPECT_EQ(Spoken(0), "Inlet: 37.5 kPa");
  EXPECT_EQ(AlarmStatus(), "");
}

TEST_F(WindowAlarms, TheAlarmsWindowIsWorkedFromTheKeyboard) {
  Open();
  SetLimits();
  TChannelTable Table = Form->ChannelTable();
  ASSERT_EQ(Table.Set(1, {"Outlet", "V", 1, 0, std::nullopt, 0.1, true}), "");
  Form->SetChannelTable(Table);
  Scan(1.5);  // both beyond: Inlet and Outlet
  EXPECT_EQ(AlarmStatus(), "2 alarms unacknowledged");

  QWidget* Window = Form->Widget();
  Window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
  QTest::keyClick(Window, Qt::Key_F7);
  TAlarmsView* View = Form->Alarms().View();
  ASSERT_NE(View, nullptr);
  ASSERT_TRUE(View->Showing());
  QWidget* Dialog = View->Dialog()->Widget();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
  TStringGrid& Grid = *View->Grid();
  ASSERT_EQ(Grid.RowCount(), 2);

  // Into the list, down to the second row, Alt+A: that one only.
  Grid.Widget()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Grid.Widget(), Qt::Key_Down);
  ASSERT_EQ(Grid.Row(), 1);
  const std::string Name = Grid.Cell(1, acName);
  // A mnemonic shows the button pressed for a moment before it clicks.
  QTest::keyClick(Grid.Widget(), Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Alarms().Unacknowledged() == 1; }));
  EXPECT_EQ(Grid.Cell(1, acState), "active, acknowledged");
  EXPECT_EQ(Grid.Cell(0, acState), "active, unacknowledged");
  EXPECT_EQ(Grid.Cell(1, acName), Name);
  EXPECT_EQ(AlarmStatus(), "1 alarm unacknowledged");

  // Alt+L: the rest.
  QTest::keyClick(Grid.Widget(), Qt::Key_L, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Alarms().Unacknowledged() == 0; }));
  EXPECT_EQ(Grid.Cell(0, acState), "active, acknowledged");
  EXPECT_EQ(AlarmStatus(), "");
  EXPECT_EQ(Form->Alarms().Unacknowledged(), 0);
}
