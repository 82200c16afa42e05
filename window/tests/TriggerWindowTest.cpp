// Triggered recording, rotation and the recording's events from the window, offscreen, on a
// scripted board whose channel 0 ramps by one per scan, on a clock the test moves.
#include "DeviceLibrary.h"
#include "EventLog.h"
#include "FormPtr.h"
#include "MainUnit.h"
#include "PathText.h"
#include "RecordingMeta.h"
#include "ScriptedLibrary.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

struct TRamp {
  TScriptedLibrary Script;
  TClock::time_point Now{};
  double Next = 0;  // channel 0's next reading
};

// Each scan reads Next on channel 0 (and 1.5 elsewhere) and lasts a millisecond.
class TRampLibrary final : public TDeviceLibrary {
 public:
  explicit TRampLibrary(TRamp& Ramp) : F(Ramp) {}

#define RAMP_FORWARD(Name, Parameters, Arguments)                     \
  uint32_t Name Parameters override {                                 \
    if (std::string_view(#Name) == "ADC_GetFastITScanV") BeginScan(); \
    return F.Script.Name Arguments;                                   \
  }
  ORVANE_OPERATIONS(RAMP_FORWARD)
#undef RAMP_FORWARD

 private:
  void BeginScan() {
    F.Script.Readings = {F.Next, 1.5};
    F.Next += 1;
    F.Now += 1ms;
  }

  TRamp& F;
};

std::vector<std::string> Lines(const std::filesystem::path& File) {
  std::ifstream In(File);
  std::vector<std::string> Result;
  for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
  return Result;
}

// The first two fields of a CSV row: the scan number and the time, then channel 0.
std::vector<std::string> Fields(const std::string& Row, std::size_t Count) {
  std::vector<std::string> Result;
  std::stringstream In(Row);
  for (std::string Field; Result.size() < Count && std::getline(In, Field, ',');)
    Result.push_back(Field);
  return Result;
}

std::string FileText(const std::filesystem::path& File) {
  std::ifstream In(File);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::vector<TEventKind> Kinds(const std::string& Recording) {
  std::vector<TEventKind> Result;
  const TEventLogContents Log = ReadEventLog(EventLogPathFor(Recording));
  EXPECT_EQ(Log.Error, "");
  for (const TEvent& Event : Log.Events) Result.push_back(Event.Kind);
  return Result;
}

void Press(QWidget* Dialog, const QString& Caption) {
  for (auto* Button : Dialog->findChildren<QPushButton*>())
    if (Button->text() == Caption) return Button->click();
  ADD_FAILURE() << "no button " << Caption.toStdString();
}

#ifndef _WIN32
// A message box left open, closed; its text.
std::string TakeMessage() {
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (auto* Box = qobject_cast<QMessageBox*>(Widget); Box && Box->isVisible()) {
      const std::string Text = Box->text().toStdString();
      Box->close();
      return Text;
    }
  return {};
}
#endif

std::string MessageOf(QWidget* Dialog) {
  std::string Text;
  for (auto* Label : Dialog->findChildren<QLabel*>()) Text += Label->text().toStdString() + "\n";
  return Text;
}

class WindowTrigger : public testing::Test {
 protected:
  TForm1* Open() {
    Form = MakeForm<TForm1>(TAcquisition(std::make_unique<TRampLibrary>(Ramp)));
    Form->SetClock([this] { return Ramp.Now; });
    Form->Show();
    return Form.get();
  }
  // The scan timer goes off after its interval, as the event loop would make it.
  void Wake() {
    ASSERT_TRUE(Form->ScanTimer->Enabled());
    Ramp.Now += std::chrono::milliseconds(Form->ScanTimer->Interval());
    Form->ScanTimer->OnTimer(Form->ScanTimer);
  }
  // The record panel as the view timer shows it next.
  std::string RecordPanel() const {
    Form->ViewTimer->OnTimer(Form->ViewTimer);
    return Form->StatusBar->PanelText(TForm1::RecordPanel);
  }

  TRamp Ramp;
  TFormPtr<TForm1> Form;  // after Ramp: the form's OnDestroy still scans
  const TTempFolder Folder;
};

}  // namespace

TEST_F(WindowTrigger, TheDialogRefusesABadConditionWithItsColumnAndStaysOpen) {
  Open();
  const std::string Hit = (Folder.Path() / "hit.csv").string();
  bool Checked = false;
  QTimer::singleShot(0, [&] {
    auto* Window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->windowTitle(), "Trigger");
    QAbstractItemModel* Model = Window->findChild<QTableView*>()->model();
    Model->setData(Model->index(tfCondition, 1), "ch0 > ");
    Model->setData(Model->index(tfPost, 1), "5s");
    Model->setData(Model->index(tfFile, 1), QString::fromStdString(Hit));
    Press(Window, "&Arm");
    EXPECT_TRUE(Window->isVisible());
    const std::string Message = MessageOf(Window);
    EXPECT_NE(Message.find("Trigger when: column 5: "), std::string::npos) << Message;
    EXPECT_FALSE(Form->Trigger().Armed());
    // A stop condition is read the same way.
    Model->setData(Model->index(tfCondition, 1), "ch0 > 3");
    Model->setData(Model->index(tfUntil, 1), "nowhere < 1");
    Press(Window, "&Arm");
    EXPECT_TRUE(Window->isVisible());
    EXPECT_NE(MessageOf(Window).find("Stop when: column 1: "), std::string::npos)
        << MessageOf(Window);
    Model->setData(Model->index(tfUntil, 1), "");
    Press(Window, "&Arm");
    EXPECT_FALSE(Window->isVisible());
    Checked = true;
  });
  Form->TriggerItem->Click();
  ASSERT_TRUE(Checked);
  EXPECT_TRUE(Form->Trigger().Armed());
  EXPECT_EQ(RecordPanel(), "Trigger: Armed");
  EXPECT_EQ(Form->Trigger().Settings().Condition, "ch0 > 3");
  EXPECT_EQ(Form->Trigger().Settings().File, Hit);
}

TEST_F(WindowTrigger, AnArmedTriggerRecordsFromThePreTriggerScansAndTheStatusFollowsEachPhase) {
  Open();
  ASSERT_TRUE(Form->SetInterval(100ms));
  Form->ScanButton->Click();  // a scan before arming goes to no file
  Ramp.Next = 0;
  EXPECT_EQ(RecordPanel(), "");  // nothing armed: the panel as it always was

  TTriggerSettings Settings;
  Settings.Condition = "ch0 > 9.5";
  Settings.Pre = "450ms";
  Settings.Post = "2s";
  Settings.Holdoff = "3s";
  Settings.File = (Folder.Path() / "hit.csv").string();
  TTriggerFault Fault;
  ASSERT_TRUE(Form->Trigger().Arm(Settings, Form->ChannelTable(), Fault)) << Fault.Text;
  EXPECT_EQ(RecordPanel(), "Trigger: Armed");

  Form->RunItem->Click();          // the scan reading 0, at 0 ms
  while (Ramp.Next <= 10) Wake();  // up to the one reading 10, at 1 s: the trigger
  const std::string Recording = RecordPanel();
  EXPECT_EQ(Recording.rfind("Trigger: Recording hit-", 0), 0u) << Recording;
  EXPECT_NE(Recording.find(".csv, 2 s left"), std::string::npos) << Recording;
  while (Ramp.Next <= 20) Wake();  // 2 s: a second into the post time
  EXPECT_NE(RecordPanel().find(".csv, 1 s left"), std::string::npos) << RecordPanel();
  while (Ramp.Next <= 31) Wake();  // 3.1 s: past the post time, the file ends
  EXPECT_EQ(RecordPanel(), "Trigger: Hold-off 3 s");
  while (Ramp.Next <= 41) Wake();
  EXPECT_EQ(RecordPanel(), "Trigger: Hold-off 2 s");
  // Not re-armed: done once the hold-off is over, at 6.1 s, and the panel is empty again.
  while (Ramp.Next <= 60) Wake();
  EXPECT_TRUE(Form->Trigger().Armed());
  Wake();
  EXPECT_FALSE(Form->Trigger().Armed());
  EXPECT_EQ(RecordPanel(), "");
  Form->RunItem->Click();

  ASSERT_EQ(Form->Trigger().Files().size(), 1u);
  const std::vector<std::string> Rows = Lines(Form->Trigger().Files()[0]);
  ASSERT_GE(Rows.size(), 3u);
  EXPECT_EQ(Rows[0].rfind("scan,time,ch0,ch1,", 0), 0u) << Rows[0];
  // The scans of the 450 ms before the trigger, 600 to 900 ms, then the trigger and after.
  EXPECT_EQ(Fields(Rows[1], 3)[2], "6") << Rows[1];
  for (std::size_t Row = 1; Row < Rows.size(); ++Row)
    EXPECT_EQ(Fields(Rows[Row], 3)[2], std::to_string(Row + 5)) << Rows[Row];
  // The post time from the trigger at 1 s: the scans up to 3 s.
  EXPECT_EQ(Fields(Rows.back(), 3)[2], "30") << Rows.back();
}

TEST_F(WindowTrigger, RotationFromTheWindowCutsTheRecordingIntoFilesWhoseScansContinue) {
  Open();
  std::string Error;
  EXPECT_FALSE(Form->RecordingControl().SetRotation("1 parsec", 3, Error));
  EXPECT_NE(Error, "");
  // A row of 128 readings is some 500 bytes: a few rows to a file.
  ASSERT_TRUE(Form->RecordingControl().SetRotation("1KB", 0, Error)) << Error;
  const std::string Path = (Folder.Path() / "long.csv").string();
  ASSERT_TRUE(Form->StartRecording(Path, rfCsv));
  for (int I = 0; I < 12; ++I) {
    Form->ScanButton->Click();
    EXPECT_EQ(RecordPanel().rfind("Recording long-", 0), 0u) << RecordPanel();
  }
  Form->StopRecording();
  EXPECT_NE(RecordPanel().find(": 12 rows"), std::string::npos) << RecordPanel();

  const std::vector<std::string> Files = Form->RecordingControl().RotatedFiles();
  ASSERT_GE(Files.size(), 3u);
  std::vector<std::string> Scans;
  for (const std::string& File : Files) {
    const std::vector<std::string> Rows = Lines(File);
    ASSERT_GE(Rows.size(), 2u) << File;
    for (std::size_t Row = 1; Row < Rows.size(); ++Row) Scans.push_back(Fields(Rows[Row], 1)[0]);
    // Every file's sidecar names its own log beside it.
    std::string Events, MetaError;
    ASSERT_TRUE(ReadMetaEvents(FileText(MetaPathFor(File)), Events, MetaError)) << MetaError;
    EXPECT_EQ(Events, PathText(PathFromText(File).filename()) + ".events.jsonl");
  }
  std::vector<std::string> Expected;
  for (int I = 0; I < 12; ++I) Expected.push_back(std::to_string(I));
  EXPECT_EQ(Scans, Expected);
  // Each file's log begins with its start; the recording's start is in the first one's, its
  // stop in the last one's.
  for (std::size_t Each = 0; Each < Files.size(); ++Each) {
    SCOPED_TRACE(Files[Each]);
    const std::vector<TEventKind> Log = Kinds(Files[Each]);
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.front(), TEventKind::RecordingNewFile);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), TEventKind::RecordingStarted), Each == 0 ? 1 : 0);
    EXPECT_EQ(Log.back() == TEventKind::RecordingStopped, Each + 1 == Files.size());
  }
}

TEST_F(WindowTrigger, AWindowRecordingKeepsItsEventsBesideItFromEveryThread) {
  Open();
  ASSERT_TRUE(Form->SetInterval(100ms));
  const std::string Path = (Folder.Path() / "rec.csv").string();
  ASSERT_TRUE(Form->StartRecording(Path, rfCsv));
  std::string Events, Error;
  ASSERT_TRUE(ReadMetaEvents(FileText(MetaPathFor(Path)), Events, Error)) << Error;
  EXPECT_EQ(Events, "rec.csv.events.jsonl");

  Form->RunItem->Click();
  // Another thread raises while the run goes, as the alarms would from the session's.
  std::thread Other([&] {
    for (int I = 0; I < 50; ++I) {
      TEvent Event;
      Event.Kind = TEventKind::AlarmRaised;
      Event.Text = "from another thread";
      Form->RecordingControl().Events().Event(Event);
    }
  });
  for (int I = 0; I < 5; ++I) Wake();
  Other.join();
  Form->RunItem->Click();
  Form->StopRecording();
  // Events after the recording go nowhere.
  Form->RecordingControl().Events().Event(TEvent());

  std::vector<TEventKind> Log = Kinds(Path);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), TEventKind::AlarmRaised), 50);
  std::erase(Log, TEventKind::AlarmRaised);
  EXPECT_EQ(Log, (std::vector<TEventKind>{TEventKind::RecordingStarted, TEventKind::RunStarted,
                                          TEventKind::RunStopped, TEventKind::RecordingStopped}));
  const TEventLogContents Contents = ReadEventLog(EventLogPathFor(Path));
  ASSERT_FALSE(Contents.Events.empty());
  EXPECT_EQ(Contents.Events.back().Scan, 5u);  // the run's sixth scan was the last
}

// A count of rows cuts the window's recording as it does the command line's.
TEST_F(WindowTrigger, ARotationByRowsCutsTheRecordingEveryCount) {
  Open();
  std::string Error;
  ASSERT_TRUE(Form->RecordingControl().SetRotation("5rows", 0, Error)) << Error;
  ASSERT_TRUE(Form->StartRecording((Folder.Path() / "rows.csv").string(), rfCsv));
  for (int I = 0; I < 12; ++I) Form->ScanButton->Click();
  Form->StopRecording();
  const std::vector<std::string> Files = Form->RecordingControl().RotatedFiles();
  ASSERT_EQ(Files.size(), 3u);
  EXPECT_EQ(Lines(Files[0]).size(), 1u + 5);
  EXPECT_EQ(Lines(Files[2]).size(), 1u + 2);
}

// A streak of failed scans is an event once, when it forms; another after a good scan ends it.
TEST_F(WindowTrigger, AStreakOfFailedScansIsAnEventOnceAStreak) {
  Open();
  const std::string Path = (Folder.Path() / "rec.csv").string();
  ASSERT_TRUE(Form->StartRecording(Path, rfCsv));
  const auto Press = [&](uint32_t Status, int Times) {
    Ramp.Script.ScanStatus = Status;
    for (int I = 0; I < Times; ++I) Form->ScanButton->Click();
  };
  Press(0, 1);
  Press(5, 5);  // scans 1-5: the streak forms at scan 3
  Press(0, 1);
  Press(5, 3);  // scans 7-9: again at scan 9
  Press(0, 1);
  Form->StopRecording();
  std::vector<uint64_t> Streaks;
  for (const TEvent& Event : ReadEventLog(EventLogPathFor(Path)).Events)
    if (Event.Kind == TEventKind::ScansFailing) Streaks.push_back(Event.Scan);
  EXPECT_EQ(Streaks, (std::vector<uint64_t>{3, 9}));
}

TEST_F(WindowTrigger, TheRotationDialogRefusesWhatDoesNotReadAndKeepsWhatDoes) {
  Open();
  EXPECT_TRUE(Form->RotationItem->Enabled());
  bool Checked = false;
  QTimer::singleShot(0, [&] {
    auto* Window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->windowTitle(), "File rotation");
    QAbstractItemModel* Model = Window->findChild<QTableView*>()->model();
    const struct {
      const char* Rotate;
      const char* Kept;
      const char* Fault;
    } Refused[] = {{"sometimes", "3", "\"sometimes\" is not a size"}, {"1h", "many", "\"many\""}};
    for (const auto& Case : Refused) {
      Model->setData(Model->index(0, 1), Case.Rotate);
      Model->setData(Model->index(1, 1), Case.Kept);
      Press(Window, "OK");
      EXPECT_TRUE(Window->isVisible()) << Case.Rotate;
      EXPECT_NE(MessageOf(Window).find(Case.Fault), std::string::npos) << MessageOf(Window);
    }
    Model->setData(Model->index(0, 1), "15min, 1GB");
    Model->setData(Model->index(1, 1), "96");
    Press(Window, "OK");
    EXPECT_FALSE(Window->isVisible());
    Checked = true;
  });
  Form->RotationItem->Click();
  ASSERT_TRUE(Checked);
  EXPECT_EQ(Form->RecordingControl().RotationText(), "15min,1GB");
  EXPECT_EQ(Form->RecordingControl().Rotation().MaxFiles, 96u);
  // Not while a recording goes: its files are cut as it began.
  ASSERT_TRUE(Form->StartRecording((Folder.Path() / "r.csv").string(), rfCsv));
  EXPECT_FALSE(Form->RotationItem->Enabled());
  Form->StopRecording();
  EXPECT_TRUE(Form->RotationItem->Enabled());
}

TEST_F(WindowTrigger, DisarmInTheDialogLetsTheArmedTriggerGo) {
  Open();
  TTriggerSettings Settings;
  Settings.Condition = "ch0 > 5";
  Settings.PostScans = "3";
  Settings.File = (Folder.Path() / "hit.csv").string();
  TTriggerFault Fault;
  ASSERT_TRUE(Form->Trigger().Arm(Settings, Form->ChannelTable(), Fault)) << Fault.Text;
  bool Checked = false;
  QTimer::singleShot(0, [&] {
    auto* Window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Window, nullptr);
    // The armed settings are offered.
    QAbstractItemModel* Model = Window->findChild<QTableView*>()->model();
    EXPECT_EQ(Model->data(Model->index(tfCondition, 1)).toString(), "ch0 > 5");
    Press(Window, "&Disarm");
    EXPECT_FALSE(Form->Trigger().Armed());
    Press(Window, "Close");
    Checked = true;
  });
  Form->TriggerItem->Click();
  ASSERT_TRUE(Checked);
  EXPECT_FALSE(Form->Trigger().Armed());
  for (int I = 0; I < 10; ++I) Form->ScanButton->Click();  // past 5: no file now
  EXPECT_TRUE(Form->Trigger().Files().empty());
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

// The system refusing to make any file longer than a few rows, as a full disk does.
TEST_F(WindowTrigger, AFullDiskEndsARotatedRecordingWithAMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
#else
  Open();
  std::string Error;
  ASSERT_TRUE(Form->RecordingControl().SetRotation("1KB", 0, Error)) << Error;
  ASSERT_TRUE(Form->StartRecording((Folder.Path() / "full.csv").string(), rfCsv));
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  struct sigaction Previous {};
  rlimit Saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &Ignore, &Previous), 0);
  rlimit Small = Saved;
  Small.rlim_cur = 1200;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  // The rows reach the disk on the writer's thread: the window learns of it after a scan.
  for (int I = 0; I < 1000 && Form->Recording(); ++I) {
    Form->ScanButton->Click();
    std::this_thread::sleep_for(5ms);
  }
  ::setrlimit(RLIMIT_FSIZE, &Saved);
  ::sigaction(SIGXFSZ, &Previous, nullptr);
  EXPECT_FALSE(Form->Recording());
  EXPECT_NE(TakeMessage(), "");
  EXPECT_EQ(RecordPanel().rfind("Recording stopped: ", 0), 0u) << RecordPanel();
  EXPECT_TRUE(Form->RecordItem->Enabled());
  // The scans go on.
  const double Next = Ramp.Next;
  Form->ScanButton->Click();
  EXPECT_EQ(Ramp.Next, Next + 1);
#endif
}
