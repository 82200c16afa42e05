// The trigger and the rotation below the window's form, on a bare form offscreen: what makes a
// trigger and what does not, the [Trigger] and [Record] settings, a trigger counting its scans
// on presses, and a trigger file that cannot be made.
#include "ChannelTable.h"
#include "ComCtrls.h"
#include "FormPtr.h"
#include "HostForm.h"
#include "IniFiles.h"
#include "RecordingController.h"
#include "ScriptedLibrary.h"
#include "TempFolder.h"
#include "TriggerController.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <fstream>

namespace {

// Drives triggers by pressing for scans on a scripted board and reads the outcome from the panel
// text, the files written and the events. Settings are text first: TriggerPlanOf turns them into a
// plan or a fault naming a field, and arming a controller needs settings that pass. After that
// each press delivers a scan, and CheckFiles lets the controller take note of files that ended or
// failed. The last test takes trigger and rotation settings through an ini file. This sink keeps
// the kinds of events in order of arrival.
class TEvents final : public TEventSink {
 public:
  void Event(const TEvent& Event) override { Kinds.push_back(Event.Kind); }
  std::vector<TEventKind> Kinds;
};

class TriggerControl : public testing::Test {
 protected:
  TriggerControl() {
    auto Library = std::make_unique<TScriptedLibrary>();
    // The pointer is taken before the library is moved into the session, which owns it from then
    // on. Board is therefore valid only as long as Session lives.
    Board = Library.get();
    Session = std::make_unique<TScanSession>(TAcquisition(std::move(Library)));
    Session->BringUp();
    Session->SetInterval(std::chrono::milliseconds(100));
    Form = MakeForm<THostForm>();
    Form->Show();
    // Channel 3 has scale 10 and offset 0, so a reading of 15 is 150 kPa, just at the level used
    // in Good().
    Table.Set(3, {"Inlet", "kPa", 10, 0, std::nullopt, std::nullopt, true});
  }
  // One press is one scan. The value stands at index 3 for Inlet, and at index 0 as well.
  void PressReading(double Value) {
    Board->Readings = {Value, 0, 0, Value};
    Session->Press();
  }

  TScriptedLibrary* Board = nullptr;
  std::unique_ptr<TScanSession> Session;
  TFormPtr<THostForm> Form;
  TChannelTable Table;
  const TTempFolder Folder;
};

// Settings that pass as they are, so a test that changes one of them knows where a fault comes
// from. The 60 s post time is the only end given; clearing it without another end is itself a
// fault.
TTriggerSettings Good() {
  TTriggerSettings Settings;
  Settings.Condition = "Inlet > 150";
  Settings.Post = "60s";
  Settings.File = "hit.csv";
  return Settings;
}

}  // namespace

TEST(TriggerPlan, EachFaultNamesItsField) {
  TChannelTable Table;
  Table.Set(3, {"Inlet", "kPa", 10, 0, std::nullopt, std::nullopt, true});
  // Each case spoils one setting of Good() and names the field to blame. Columns count from 1: in
  // "Inlet > x" the x is at 9, in "ch1 > 2 or Outlet < 3" the unknown name starts at 12, past a
  // first term that is accepted, and "Inlet >" is faulted at its last character, 7. A missing end
  // is put down to the post time, though a count or a stop condition would also do.
  const struct {
    const char* Name;
    void (*Change)(TTriggerSettings&);
    TTriggerField Field;
    const char* Text;
  } Cases[] = {
      {"no condition", [](TTriggerSettings& S) { S.Condition = " "; }, tfCondition, "needed"},
      {"a bad level", [](TTriggerSettings& S) { S.Condition = "Inlet > x"; }, tfCondition,
       "column 9: "},
      {"an unknown channel", [](TTriggerSettings& S) { S.Condition = "ch1 > 2 or Outlet < 3"; },
       tfCondition, "column 12: "},
      {"a bad stop condition", [](TTriggerSettings& S) { S.Until = "Inlet >"; }, tfUntil,
       "column 7: "},
      {"a bad pre-trigger time", [](TTriggerSettings& S) { S.Pre = "10 parsecs"; }, tfPre,
       "10 parsecs"},
      {"a bad post time", [](TTriggerSettings& S) { S.Post = "soon"; }, tfPost, "soon"},
      {"a bad count", [](TTriggerSettings& S) { S.PostScans = "-3"; }, tfPostScans, "count"},
      {"no end", [](TTriggerSettings& S) { S.Post.clear(); }, tfPost, "an end"},
      {"a bad hold-off", [](TTriggerSettings& S) { S.Holdoff = "5"; }, tfHoldoff, "\"5\""},
      {"no file", [](TTriggerSettings& S) { S.File.clear(); }, tfFile, "hit.csv"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTriggerSettings Settings = Good();
    Case.Change(Settings);
    TTriggerPlan Plan;
    TTriggerFault Fault;
    ASSERT_FALSE(TriggerPlanOf(Settings, Table, std::chrono::milliseconds(100), Plan, Fault));
    EXPECT_EQ(Fault.Field, Case.Field);
    EXPECT_NE(Fault.Text.find(Case.Text), std::string::npos) << Fault.Text;
  }

  // Each end alone is one, and the times read as the command line reads them.
  TTriggerSettings Settings = Good();
  // With post time and count both empty, the stop condition is the only end left.
  Settings.Post.clear();
  Settings.Until = "Inlet < 100";
  Settings.Pre = "1.5s";
  Settings.Holdoff = "0s";
  TTriggerPlan Plan;
  TTriggerFault Fault;
  ASSERT_TRUE(TriggerPlanOf(Settings, Table, std::chrono::milliseconds(100), Plan, Fault))
      << Fault.Text;
  EXPECT_EQ(Plan.Pre, std::chrono::milliseconds(1500));
  // An empty post time leaves the plan without one, which differs from a post time of zero.
  EXPECT_FALSE(Plan.Post);
  ASSERT_TRUE(Plan.Until);
  EXPECT_EQ(Plan.Until->Terms.at(0).ChannelName, "Inlet");
  EXPECT_EQ(Plan.Interval, std::chrono::milliseconds(100));
}

TEST_F(TriggerControl, ATriggerOnPressesCountsItsScansAndItsEventsGoToTheSinkGiven) {
  TEvents Events;
  TTriggerController Trigger(*Form, *Session, TSessionClock::System(), "quillonscan 0.0", "lib.so",
                             Events);
  int Changes = 0;
  Trigger.OnChanged = [&Changes] { ++Changes; };
  EXPECT_EQ(Trigger.PanelText(), "");
  TTriggerSettings Settings = Good();
  Settings.Post.clear();
  // The count is the only end here, so the length of the file depends on presses and not on the
  // clock.
  Settings.PostScans = "2";
  Settings.Pre = "1h";  // every scan kept before the trigger
  Settings.File = (Folder.Path() / "hit.jsonl").string();
  Settings.Format = rfJsonLines;
  TTriggerFault Fault;
  ASSERT_TRUE(Trigger.Arm(Settings, Table, Fault)) << Fault.Text;
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Trigger.PanelText(), "Trigger: Armed");
  // Below the level, but kept in memory as a scan before the trigger.
  PressReading(14);  // 140 kPa
  // 15 * 10 is exactly 150, and "> 150" is strict, so this scan does not fire either.
  PressReading(15);
  Trigger.CheckFiles();
  EXPECT_EQ(Trigger.PanelText(), "Trigger: Armed");
  PressReading(15.5);  // 155 kPa: the trigger
  Trigger.CheckFiles();
  const std::string Recording = Trigger.PanelText();
  EXPECT_EQ(Recording.rfind("Trigger: Recording hit-", 0), 0u) << Recording;
  // The scan that fires is not counted among the two after it, so two are still to come.
  EXPECT_NE(Recording.find(".jsonl, 2 scans left"), std::string::npos) << Recording;
  PressReading(16);
  Trigger.CheckFiles();
  EXPECT_NE(Trigger.PanelText().find(", 1 scans left"), std::string::npos) << Trigger.PanelText();
  PressReading(17);  // the file ends; no hold-off and no re-arm: done
  Trigger.CheckFiles();
  // Without re-arming, the end of the file also ends the trigger, and the panel goes empty.
  EXPECT_FALSE(Trigger.Armed());
  EXPECT_EQ(Trigger.PanelText(), "");
  ASSERT_EQ(Trigger.Files().size(), 1u);
  std::ifstream In(Trigger.Files()[0]);
  std::vector<std::string> Rows;
  for (std::string Line; std::getline(In, Line);) Rows.push_back(Line);
  // The rows are 140, 150, 155, 160 and 170 kPa, which puts the trigger at index 2.
  ASSERT_EQ(Rows.size(), 5u);  // two before, the trigger, two after
  EXPECT_NE(Rows[0].find("\"Inlet\":140"), std::string::npos) << Rows[0];
  EXPECT_NE(Rows[2].find("\"Inlet\":155"), std::string::npos) << Rows[2];
  EXPECT_NE(std::find(Events.Kinds.begin(), Events.Kinds.end(), TEventKind::Triggered),
            Events.Kinds.end());
  // The stop must be the last event: nothing may be reported after the file has ended.
  EXPECT_EQ(Events.Kinds.back(), TEventKind::RecordingStopped);
  PressReading(20);  // disarmed: no file more
  EXPECT_EQ(Trigger.Files().size(), 1u);
}

TEST_F(TriggerControl, AnAlarmFiresAnAlarmTermAtTheNextScan) {
  TEvents Events;
  TTriggerController Trigger(*Form, *Session, TSessionClock::System(), "", "", Events);
  // An alarm before arming is not saved up: the first press after Arm below still leaves the
  // trigger waiting.
  Trigger.AlarmRaised();  // nothing armed: nothing to tell
  TTriggerSettings Settings = Good();
  Settings.Condition = "alarm";
  Settings.File = (Folder.Path() / "alarm.csv").string();
  TTriggerFault Fault;
  ASSERT_TRUE(Trigger.Arm(Settings, Table, Fault)) << Fault.Text;
  // The reading does not matter, as the condition has no level in it.
  PressReading(1);
  EXPECT_EQ(Trigger.PanelText(), "Trigger: Armed");
  // The alarm is taken up by the press that follows, which becomes the trigger scan.
  Trigger.AlarmRaised();
  PressReading(1);
  EXPECT_EQ(Trigger.PanelText().rfind("Trigger: Recording alarm-", 0), 0u) << Trigger.PanelText();
}

TEST_F(TriggerControl, ATriggerFileThatCannotBeMadeDisarmsWithAMessage) {
  TEvents Events;
  TTriggerController Trigger(*Form, *Session, TSessionClock::System(), "", "", Events);
  TTriggerSettings Settings = Good();
  // The folder "missing" is not created, so no file can be opened in it.
  Settings.File = (Folder.Path() / "missing" / "hit.csv").string();
  TTriggerFault Fault;
  // Arming succeeds because the file is not made until the trigger fires; a bad path shows only
  // then.
  ASSERT_TRUE(Trigger.Arm(Settings, Table, Fault));
  // 100 kPa keeps the trigger waiting; the next press, at 200 kPa, fires it and needs the file.
  PressReading(10);
  PressReading(20);
  Trigger.CheckFiles();
  EXPECT_FALSE(Trigger.Armed());
  // Taking the message proves that the user is told, as the empty panel alone would look like a
  // trigger that had finished.
  EXPECT_NE(TakeMessage(), "");
  EXPECT_EQ(Trigger.PanelText(), "");
}

TEST_F(TriggerControl, TriggerAndRotationKeepTheirSettingsAndNothingIsArmedAtStart) {
  TEvents Events;
  TMainThreadQueue* Queue = new TMainThreadQueue(Form.get());
  const std::filesystem::path Saved = Folder.Path() / "saved.ini";
  {
    // These controllers live only in this block, so what the later ones know must come from the
    // file.
    TTriggerController Trigger(*Form, *Session, TSessionClock::System(), "", "", Events);
    TTriggerSettings Settings = Good();
    Settings.Until = "Inlet < 100";
    Settings.Pre = "10s";
    Settings.PostScans = "500";
    Settings.Holdoff = "5s";
    Settings.Rearm = true;
    Settings.Format = rfJsonLines;
    TTriggerFault Fault;
    // Arming is what hands the settings to the controller; Save then writes them.
    ASSERT_TRUE(Trigger.Arm(Settings, Table, Fault));
    TRecordingController Recording(*Form, *Session, *Queue, "", "");
    std::string Error;
    ASSERT_TRUE(Recording.SetRotation("1h, 100MB", 24, Error)) << Error;
    TIniFile Out(Saved.string());
    Trigger.Save(Out);
    Recording.Save(Out);
    ASSERT_TRUE(Out.UpdateFile());
  }
  TTriggerController Trigger(*Form, *Session, TSessionClock::System(), "", "", Events);
  Trigger.Load(TIniFile(Saved.string()));
  // Loading brings back the settings but not the armed state, so a restart does not begin
  // recording by itself.
  EXPECT_FALSE(Trigger.Armed());
  const TTriggerSettings& Kept = Trigger.Settings();
  EXPECT_EQ(Kept.Condition, "Inlet > 150");
  EXPECT_EQ(Kept.Until, "Inlet < 100");
  EXPECT_EQ(Kept.Pre, "10s");
  EXPECT_EQ(Kept.Post, "60s");
  EXPECT_EQ(Kept.PostScans, "500");
  EXPECT_EQ(Kept.Holdoff, "5s");
  EXPECT_TRUE(Kept.Rearm);
  EXPECT_EQ(Kept.File, "hit.csv");
  EXPECT_EQ(Kept.Format, rfJsonLines);

  TRecordingController Recording(*Form, *Session, *Queue, "", "");
  Recording.Load(TIniFile(Saved.string()));
  // The text is given back in a normal form, without the space that was typed after the comma.
  EXPECT_EQ(Recording.RotationText(), "1h,100MB");
  // MB is decimal here: 100 MB is 100,000,000 bytes, not 100 * 1024 * 1024.
  EXPECT_EQ(Recording.Rotation().MaxBytes, 100'000'000u);
  EXPECT_EQ(Recording.Rotation().MaxAge, std::chrono::hours(1));
  EXPECT_EQ(Recording.Rotation().MaxFiles, 24u);

  // A rotation that no longer reads is none: one file again.
  std::ofstream(Saved) << "[Record]\nRotate=sometimes\nMaxFiles=3\n";
  // The same controller loads again, so the rotation from the first load has to be cleared, not
  // just left unread.
  Recording.Load(TIniFile(Saved.string()));
  EXPECT_EQ(Recording.RotationText(), "");
  EXPECT_FALSE(Recording.Rotation().MaxAge || Recording.Rotation().MaxBytes);
  // The readable MaxFiles=3 is dropped too: a file limit means nothing without a rotation.
  EXPECT_EQ(Recording.Rotation().MaxFiles, 0u);
}
