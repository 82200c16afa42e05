// The window's Acquisition menu offscreen: timed scans on a clock the test moves, the menu's
// states and F5, recording through the window, and the settings kept between runs.
#include "DeviceLibrary.h"
#include "FormPtr.h"
#include "Grids.h"
#include "MainUnit.h"
#include "ScriptedLibrary.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using TMs = std::chrono::milliseconds;

// The scripted board on a clock of the test's: each scan notes when it began and lasts the
// time its entry in Costs gives (the last entry for the rest), and answers its entry in
// Statuses (0 for the rest).
struct TTimedScript {
  // Holds the answers and the log of calls. It sits outside the library the window owns, so a test
  // can still read both after the form is gone.
  TScriptedLibrary Script;
  // Moves just when a scan is charged its cost, when Wake lets the timer's interval pass, or when
  // a test adds to it. No real time enters.
  TClock::time_point Now{};
  // Must hold at least one entry, since the last one stands for the scans beyond the list.
  std::vector<TMs> Costs{1ms};
  // Indexed by the scan's number since this script was made, with presses and timed scans counted
  // alike.
  std::vector<uint32_t> Statuses;
  std::vector<TMs> Starts;  // since the clock's origin
};

// The window owns this library but the library only refers to the script, so the test and the
// board share one state and the log outlives the form.
class TTimedLibrary final : public TDeviceLibrary {
 public:
  explicit TTimedLibrary(TTimedScript& Timed) : F(Timed) {}

// Forwards one operation under its own name and arguments. The name is compared as text, so just
// the scan call goes through BeginScan first, which puts the status in place before the script
// answers.
#define TIMED_FORWARD(Name, Parameters, Arguments)                    \
  uint32_t Name Parameters override {                                 \
    if (std::string_view(#Name) == "ADC_GetFastITScanV") BeginScan(); \
    return F.Script.Name Arguments;                                   \
  }
  // The list supplies each operation's name, parameters and arguments, so the overrides follow it
  // without being written out here.
  ORVANE_OPERATIONS(TIMED_FORWARD)
#undef TIMED_FORWARD

 private:
  // Notes the start before the clock moves, so Starts holds when a scan began and Now is left at
  // its end. With costs of 5, 250 and 5 ms, a second scan that begins at 100 ms leaves the clock
  // at 350 ms.
  void BeginScan() {
    // Taken before the start is added, so the first scan is number 0.
    const std::size_t Index = F.Starts.size();
    F.Starts.push_back(std::chrono::duration_cast<TMs>(F.Now.time_since_epoch()));
    F.Script.ScanStatus = Index < F.Statuses.size() ? F.Statuses[Index] : 0;
    F.Now += F.Costs[std::min(Index, F.Costs.size() - 1)];
  }

  TTimedScript& F;
};

// A file that cannot be opened gives no lines, and a newline at the end of the file adds no empty
// last line.
std::vector<std::string> Lines(const std::filesystem::path& File) {
  std::ifstream In(File);
  std::vector<std::string> Result;
  for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
  return Result;
}

// Splits at every comma without regard to quotes, which is enough for the plain names and numbers
// these tests record.
std::vector<std::string> Fields(const std::string& Row) {
  std::vector<std::string> Result;
  std::stringstream In(Row);
  for (std::string Field; std::getline(In, Field, ',');) Result.push_back(Field);
  // getline yields nothing after a trailing comma, so the empty last field is added by hand:
  // "a,b," gives three fields. Without this, a row whose last channel is unwritten would come out
  // one field short.
  if (!Row.empty() && Row.back() == ',') Result.emplace_back();
  return Result;
}

// Each test scripts Timed first, then calls Open, and drives the window by clicks and Wake.
// Resetting Form is what closes the window, which completes its recording and saves its settings.
class WindowRun : public testing::Test {
 protected:
  TForm1* Open(std::string SettingsFile = {}) {
    Form = MakeForm<TForm1>(TAcquisition(std::make_unique<TTimedLibrary>(Timed)),
                            std::move(SettingsFile));
    // The clock reads Timed through the fixture, so assigning a new TTimedScript also sets the
    // window's time back to the origin. Do that only while no form is open.
    Form->SetClock([this] { return Timed.Now; });
    Form->Show();
    return Form.get();
  }
  // The scan timer goes off as the event loop would make it: after its interval has passed.
  void Wake() {
    ASSERT_TRUE(Form->ScanTimer->Enabled());
    // The clock moves before the handler runs, since the handler compares it with the slot that is
    // due. An interval of 99 ms set at 1 ms wakes at 100 ms.
    Timed.Now += TMs(Form->ScanTimer->Interval());
    Form->ScanTimer->OnTimer(Form->ScanTimer);
  }
  // Reads the log in Timed, so it also counts the reset made while the form closes.
  int Resets() const {
    return static_cast<int>(std::count(Timed.Script.Calls.begin(), Timed.Script.Calls.end(),
                                       "ADC_ResetFastITScanV(0)"));
  }

  TTimedScript Timed;
  TFormPtr<TForm1> Form;  // after Timed: the form's OnDestroy still calls it
};

}  // namespace

// Slots lie at whole multiples of the interval from the start of the run. In "one overrun" the
// scan begun at 100 ends at 350, the next starts after the timer's shortest wait of 1 ms at 351,
// and the one after that is back on the grid at 400.
TEST_F(WindowRun, ScansKeepToTheGridAndAnOverrunStartsTheNextAtOnceCountedLate) {
  // Starts also sets how many scans a case makes. With every scan overrunning, five scans give
  // five late starts although only four of them began late: the count goes up as a scan ends past
  // its next slot, before the late scan itself begins.
  const struct {
    const char* Name;
    TMs Interval;
    std::vector<TMs> Costs;
    std::vector<TMs> Starts;
    uint64_t Late;
  } Cases[] = {
      {"on time, no drift", 100ms, {5ms}, {0ms, 100ms, 200ms, 300ms, 400ms}, 0},
      // The second scan ends at 350: the one due at 200 and 300 are dropped, not made up.
      {"one overrun", 100ms, {5ms, 250ms, 5ms}, {0ms, 100ms, 351ms, 400ms, 500ms}, 1},
      {"fast interval", 10ms, {1ms, 35ms, 1ms}, {0ms, 10ms, 46ms, 50ms, 60ms}, 1},
      {"every scan overruns", 10ms, {15ms}, {0ms, 16ms, 32ms, 48ms, 64ms}, 5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case begins again at time 0 with an empty list of starts. The form of the case before
    // is already closed, so nothing still reads the old clock.
    Timed = TTimedScript();
    Timed.Costs = Case.Costs;
    Open();
    ASSERT_TRUE(Form->SetInterval(Case.Interval));
    // The click itself makes the first scan, which is why the start at 0 ms needs no Wake.
    Form->RunItem->Click();
    while (Timed.Starts.size() < Case.Starts.size()) Wake();
    EXPECT_EQ(Timed.Starts, Case.Starts);
    EXPECT_EQ(Form->Run().LateStarts, Case.Late);
    EXPECT_EQ(Form->Run().FailedScans, 0u);
    Form.reset();
  }
}

// A timer may go off before its slot. The window then has to set it again for the time that is
// left, neither scanning early nor losing the slot.
TEST_F(WindowRun, AnEarlyWakeWaitsForTheSlotWithoutScanning) {
  Open();
  ASSERT_TRUE(Form->SetInterval(100ms));
  Form->RunItem->Click();
  ASSERT_EQ(Timed.Starts.size(), 1u);
  Timed.Now += 40ms;  // the timer went off 59 ms early
  Form->ScanTimer->OnTimer(Form->ScanTimer);
  EXPECT_EQ(Timed.Starts.size(), 1u);
  // The first scan ended at 1 ms and the early wake came 40 ms later, at 41 ms, which leaves 59 ms
  // to the slot at 100 ms.
  EXPECT_EQ(Form->ScanTimer->Interval(), 59);
  Wake();
  EXPECT_EQ(Timed.Starts, (std::vector<TMs>{0ms, 100ms}));
}

// The click and five wakes make scans 0 to 5, of which 1 and 3 fail. Scans 4 and 5 succeed after
// the last failure, so the text still on show proves that a good scan does not clear it.
TEST_F(WindowRun, AFailedScanShowsItsStatusIsCountedAndTheRunGoesOn) {
  Timed.Script.Readings = {1.5};
  Timed.Statuses = {0, 7, 0, 9};
  Open();
  Form->RunItem->Click();
  for (int I = 0; I < 5; ++I) Wake();
  EXPECT_TRUE(Form->Running());
  EXPECT_EQ(Form->Run().Scans, 6u);
  EXPECT_EQ(Form->Run().FailedScans, 2u);
  // As after a press: the last failure's text stays until the next failure or bring-up.
  EXPECT_EQ(Form->ErrLabel->Caption(), "Error: ADC_GetFastITScanV returned error 9.");
  // Stopping has to leave the last good readings and the counts of the run on show.
  Form->RunItem->Click();
  EXPECT_FALSE(Form->Running());
  EXPECT_EQ(Form->RowLabels[0]->Caption(), "Ch 0: 1.5");
  const std::string Status = Form->StatusBar->PanelText(TForm1::RunPanel);
  EXPECT_NE(Status.find("failed 2"), std::string::npos) << Status;
  EXPECT_NE(Status.find("late 0"), std::string::npos) << Status;
}

// The scan begun at 50 ms lasts 70 ms and ends at 120, past the slot at 100, which gives the one
// late start. Scans 2 and 3 fail, so the text carries both counts when its width is measured.
TEST_F(WindowRun, ARunsStatusIsWholeAtTheDefaultSize) {
  Timed.Costs = {1ms, 70ms, 1ms};  // one scan overruns: a late start
  Timed.Statuses = {0, 0, 5, 5};   // two fail
  Open();
  ASSERT_TRUE(Form->SetInterval(50ms));
  Form->RunItem->Click();
  for (int I = 0; I < 12; ++I) Wake();
  // Fired by hand, as the test does not run the event loop; the text has to be up to date while
  // the run is still going.
  Form->ViewTimer->OnTimer(Form->ViewTimer);
  const TStatusBar& Bar = *Form->StatusBar;
  const std::string Text = Bar.PanelText(TForm1::RunPanel);
  EXPECT_EQ(Text.rfind("Running every 50 ms, ", 0), 0u) << Text;
  EXPECT_NE(Text.find(", late 1, failed 2"), std::string::npos) << Text;
  // Nothing is recorded, so the run panel may take the whole bar but the panels' spacing and the
  // last one's pixel; a font wider than that for this text (Wine's fallback is) fits at no width.
  if (Bar.PanelTextWidth(TForm1::RunPanel) > Bar.Widget()->width() - 3)
    GTEST_SKIP() << "this font needs " << Bar.PanelTextWidth(TForm1::RunPanel) << " pixels for "
                 << Text << " on a bar of " << Bar.Widget()->width();
  // Compares the width the text needs with the width the panel was given, so a cut-off text fails
  // even though PanelText returns it whole.
  EXPECT_LE(Bar.PanelTextWidth(TForm1::RunPanel), Bar.PanelWidth(TForm1::RunPanel)) << Text;
}

TEST_F(WindowRun, MenuStatesAndF5FollowTheBoardTheRunAndTheRecording) {
  // The parts of the menu that change with the state; Expect checks the items that stay enabled
  // throughout by itself.
  struct TState {
    const char* RunCaption;
    bool Run, Record, StopRecording;
  };
  // Scan, Interval and About must be enabled in every state, even without a board.
  const auto Expect = [this](const TState& State) {
    EXPECT_EQ(Form->RunItem->Caption(), State.RunCaption);
    EXPECT_EQ(Form->RunItem->Enabled(), State.Run);
    EXPECT_EQ(Form->RecordItem->Enabled(), State.Record);
    EXPECT_EQ(Form->StopRecordingItem->Enabled(), State.StopRecording);
    EXPECT_TRUE(Form->ScanItem->Enabled());
    EXPECT_TRUE(Form->IntervalItem->Enabled());
    EXPECT_TRUE(Form->AboutItem->Enabled());
  };
  // The key goes through Qt's shortcut handling, which needs an active window, hence the wait
  // before the press.
  const auto PressF5 = [this] {
    QWidget* Window = Form->Widget();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    QTest::keyClick(Window, Qt::Key_F5);
  };
  const TTempFolder Folder;

  SCOPED_TRACE("board up");
  Open();
  Expect({"&Run", true, true, false});
  PressF5();
  EXPECT_TRUE(Form->Running());
  Expect({"S&top", true, true, false});
  // Started during a run: Record gives way to Stop recording while the run's own item keeps its
  // state.
  ASSERT_TRUE(Form->StartRecording((Folder.Path() / "run.csv").string(), rfCsv));
  Expect({"S&top", true, false, true});
  // Ending the run must not end the recording, which the next state still shows as active.
  PressF5();
  EXPECT_FALSE(Form->Running());
  Expect({"&Run", true, false, true});
  Form->StopRecordingItem->Click();
  Expect({"&Run", true, true, false});
  const std::size_t Scans = Timed.Starts.size();
  Form->ScanItem->Click();  // the menu's Scan is the button's
  EXPECT_EQ(Timed.Starts.size(), Scans + 1);
  Form.reset();

  SCOPED_TRACE("no board");
  Timed = TTimedScript();
  // Set before Open, because the window looks for its board as it comes up. With this answer it
  // finds none, and both running and recording are off.
  Timed.Script.ResolvedIndex = 0xFFFFFFFF;
  Open();
  Expect({"&Run", false, false, false});
  // F5 has to respect the disabled item just as the click below does, so neither may start a run.
  PressF5();
  EXPECT_FALSE(Form->Running());
  Form->RunItem->Click();
  EXPECT_FALSE(Form->Running());
}

TEST_F(WindowRun, EveryMenuHasOneAccessKeyPerItemInEveryState) {
  // The letters Alt and the menus answer to, as Qt reads them from the captions; the menu bar's
  // titles share Alt with the Scan button's.
  const auto Check = [this](const std::string& State) {
    SCOPED_TRACE(State);
    // Starts with the Scan button, because its letter is reached with Alt as the menu titles are
    // and must not collide with theirs.
    std::vector<std::pair<std::string, QString>> Bar = {{"Scan button", "&Scan"}};
    // Qt turns a caption into its key, so "S&top" gives Alt+T. A second item with the same key is
    // refused by the map, and Place then points at the first holder, which the message names.
    const auto Unique = [](const std::string& Menu,
                           const std::vector<std::pair<std::string, QString>>& Items) {
      std::map<QKeySequence, std::string> Taken;
      for (const auto& [Name, Text] : Items) {
        const QKeySequence Key = QKeySequence::mnemonic(Text);
        EXPECT_FALSE(Key.isEmpty()) << Menu << ": " << Name << " has no access key";
        // Left out of the map once reported, or two items without a key would also be reported as
        // sharing one.
        if (Key.isEmpty()) continue;
        const auto [Place, Fresh] = Taken.emplace(Key, Name);
        EXPECT_TRUE(Fresh) << Menu << ": " << Name << " and " << Place->second << " share "
                           << Key.toString().toStdString();
      }
    };
    // Each menu is checked by itself, since its letters count only while it is open. The titles
    // are gathered on the way and checked together after the loop.
    for (int M = 0; M < Form->MainMenu->Count(); ++M) {
      const TMenuItem* Menu = Form->MainMenu->Items(M);
      Bar.emplace_back(Menu->Caption(), Menu->Action()->text());
      std::vector<std::pair<std::string, QString>> Items;
      for (int I = 0; I < Menu->Count(); ++I) {
        const QAction* Action = Menu->Items(I)->Action();
        // Hidden items and separators cannot be chosen, so they need no key and may not take one
        // from the others.
        if (Action->isVisible() && !Action->isSeparator())
          Items.emplace_back(Menu->Items(I)->Caption(), Action->text());
      }
      Unique(Menu->Caption(), Items);
    }
    Unique("menu bar", Bar);
  };
  const TTempFolder Folder;
  const std::string Recording = (Folder.Path() / "played.csv").string();
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // window opens it.
  std::ofstream(Recording) << "scan,time,ch0\n0,2026-12-14T10:00:00.000Z,1.5\n";
  // Eight combinations of chart, run and recording, each checked as it stands, with a recording
  // opened over it, and after that one is closed: 24 checks in all.
  for (const bool Chart : {false, true})
    for (const bool Running : {false, true})
      for (const bool Recorded : {false, true}) {
        Open();
        Form->SetChartShown(Chart);
        if (Running) Form->RunItem->Click();
        if (Recorded) {
          ASSERT_TRUE(Form->StartRecording((Folder.Path() / "a.csv").string(), rfCsv));
        }
        // Makes sure the window really reached the state named in the messages before its menus
        // are judged.
        ASSERT_EQ(Form->Running(), Running);
        const std::string State = std::string(Chart ? "chart" : "no chart") +
                                  (Running ? ", running" : ", stopped") +
                                  (Recorded ? ", recording" : "");
        Check(State);
        // A recording opened back over that, and closed again.
        ASSERT_TRUE(Form->OpenRecording(Recording));
        Check(State + ", a recording open");
        Form->CloseRecordingItem->Click();
        Check(State + ", the recording closed");
        Form.reset();
      }
}

// Four scans reach the board: one press before the recording, two presses during it and one timed
// scan. The recording numbers its own from 0, so they are rows 0 and 2 with the failed scan 1 left
// out.
TEST_F(WindowRun, RecordsEachScanAsTheRecordersRowAndClosingCompletesTheFileBeforeTheReset) {
  const TTempFolder Folder;
  const auto File = Folder.Path() / "scans.csv";
  Timed.Script.Readings = {1.5, -9.998};
  Timed.Statuses = {0, 0, 5};  // the bring-up makes no scan; the second recorded one fails
  Open();
  Form->ScanButton->Click();  // before the recording: no row
  ASSERT_TRUE(Form->StartRecording(File.string(), rfCsv));
  Form->ScanButton->Click();
  Form->ScanButton->Click();
  Form->RunItem->Click();  // one timed scan at once
  // Closed with both the run and the recording still on, so it is the closing that has to finish
  // the file.
  Form.reset();

  EXPECT_EQ(Resets(), 1);
  // The reset must be the last thing the board hears: no scan may follow it while the window shuts
  // down.
  EXPECT_EQ(Timed.Script.Calls.back(), "ADC_ResetFastITScanV(0)");
  // Described beside it, as the recorder's files are.
  const std::vector<std::string> Meta = Lines(Folder.Path() / "scans.csv.meta.json");
  ASSERT_GT(Meta.size(), 3u);
  EXPECT_EQ(Meta[1].rfind("  \"program\": \"quillonscan ", 0), 0u) << Meta[1];
  EXPECT_EQ(Meta[2], "  \"format\": \"csv\",");
  const std::vector<std::string> Rows = Lines(File);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0].substr(0, 22), "scan,time,ch0,ch1,ch2,");
  // Scan 1 failed: its index has no row.
  for (const auto& [Line, Index] : {std::pair{1, "0"}, std::pair{2, "2"}}) {
    const std::vector<std::string> Row = Fields(Rows[static_cast<std::size_t>(Line)]);
    // The scan number and the time come first, then one field for each channel, written or not, so
    // a column keeps its place in every row.
    ASSERT_EQ(Row.size(), 2u + ChannelCount);
    EXPECT_EQ(Row[0], Index);
    EXPECT_EQ(Row[1].size(), 24u);  // 2026-12-14T11:05:26.281Z
    EXPECT_EQ(Row[2], "1.5");
    EXPECT_EQ(Row[3], "-9.998");
    EXPECT_EQ(Row[4], "");  // left unwritten by the board
  }
}

// The device opens like a file but refuses each write as if the disk were full, so the recording
// starts well and fails only once data goes out.
TEST_F(WindowRun, AWriteErrorStopsTheRecordingWithItsReasonAndTheRunGoesOn) {
#ifdef _WIN32
  // Under Wine the Z: drive reaches Linux's always-full device; Windows itself has none.
  if (!std::ofstream("/dev/full")) GTEST_SKIP() << "no always-full device here";
#endif
  Open();
  Form->RunItem->Click();
  ASSERT_TRUE(Form->StartRecording("/dev/full", rfJsonLines))
      << Form->StatusBar->PanelText(TForm1::RecordPanel);
  // Gives the recording something to write, so that the error can come up.
  Form->ScanButton->Click();
  // The failure is not reported within the press itself. The wait runs the event loop until the
  // window has taken note of it, for ten seconds at most.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->Recording(); }, 10000));
  // The box does not block the window, so the test can look for it among the open top-level
  // widgets and go on while it is up.
  QMessageBox* Box = nullptr;
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (auto* Candidate = qobject_cast<QMessageBox*>(Widget); Candidate && Candidate->isVisible())
      Box = Candidate;
  ASSERT_NE(Box, nullptr);
  const std::string Reason = Box->text().toStdString();
#ifdef _WIN32
  // The system's words are in the user's language there.
  EXPECT_EQ(Reason.rfind("/dev/full: cannot write: ", 0), 0u) << Reason;
  EXPECT_GT(Reason.size(), std::string("/dev/full: cannot write: ").size());
#else
  // The last part is the system's own text for a full device.
  EXPECT_EQ(Reason, "/dev/full: cannot write: No space left on device");
#endif
  EXPECT_EQ(Form->StatusBar->PanelText(TForm1::RecordPanel),
            "Recording stopped: " + Reason + " (0 rows kept)");
  EXPECT_TRUE(Form->RecordItem->Enabled());
  EXPECT_TRUE(Form->Running());
  // Counted after the wait above has run the event loop, so the check covers just the scan that
  // Wake makes.
  const std::size_t Scans = Timed.Starts.size();
  Wake();
  EXPECT_EQ(Timed.Starts.size(), Scans + 1);
  // Closed so that it does not linger among the top-level widgets, where another test looks for
  // message boxes.
  Box->close();
}

// The first form changes the interval, the recording's folder and format and the window's place,
// and saves them by closing. The second must come up with the same values.
TEST_F(WindowRun, SettingsComeBackAfterARestart) {
  const TTempFolder Folder;
  const std::string Settings = (Folder.Path() / "settings.ini").string();
  Open(Settings);
  EXPECT_EQ(Form->Interval(), 1000ms);
  ASSERT_TRUE(Form->SetInterval(250ms));
  ASSERT_TRUE(Form->StartRecording((Folder.Path() / "a.jsonl").string(), rfJsonLines));
  Form->Widget()->window()->move(40, 30);  // as the user would, past the form's back
  // Left and Top are read back from the form, so the bounds come out at 40, 30 only if it noticed
  // the move made on its widget.
  Form->SetBounds(Form->Left(), Form->Top(), 400, 500);
  // Right and bottom are edges, not sizes: 40 + 400 and 30 + 500.
  const TRect Bounds{40, 30, 440, 530};
  EXPECT_EQ(Form->ScreenBounds(), Bounds);
  Form.reset();

  Open(Settings);
  EXPECT_EQ(Form->Interval(), 250ms);
  EXPECT_EQ(Form->RecordFolder(), Folder.Path().string());
  EXPECT_EQ(Form->RecordFormat(), rfJsonLines);
  EXPECT_EQ(Form->ScreenBounds(), Bounds);
  EXPECT_EQ(Form->ClientHeight(), 500 - 27 - 19 - 19);
}

// A height of 2227 is cut to the screen's. A window that tall fits only from the top edge, so Top
// gives way as well, while Left and Width already fit and are kept.
TEST_F(WindowRun, ASizeSavedOnATallerScreenIsFittedToThisOne) {
  const TTempFolder Folder;
  const auto Settings = Folder.Path() / "settings.ini";
  std::ofstream(Settings) << "[Window]\nLeft=40\nTop=30\nWidth=308\nHeight=2227\n";
  Open(Settings.string());
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  // On a screen this tall nothing would need fitting and the checks below would mean nothing.
  ASSERT_LT(Screen.height(), 2227);
  const TRect Bounds = Form->ScreenBounds();
  EXPECT_EQ(Bounds.Width(), 308);
  EXPECT_EQ(Bounds.Height(), Screen.height());
  EXPECT_EQ(Bounds.Left, 40);
  EXPECT_EQ(Bounds.Top, Screen.top());
}

// The shown value is the reading times scale plus offset: 1.5 * 25 + 0 is 37.5, above the limit of
// 30 and so marked, and 0.25 * 100 - 5 is 20. Channel 1 has no name and falls back to its number.
TEST_F(WindowRun, TheChannelTableBesideTheSettingsNamesScalesHidesAndFlagsRows) {
  const TTempFolder Folder;
  const auto Settings = Folder.Path() / "settings.ini";
  std::ofstream(Folder.Path() / "quillonscan-channels.csv")
      << "channel,name,unit,scale,offset,low,high,shown\n"
         "0,Inlet,kPa,25,0,,30,1\n"
         "1,,degC,100,-5,,,1\n"
         "2,Spare,,1,0,,,0\n";
  Timed.Script.Readings = {1.5, 0.25, 3};
  Open(Settings.string());
  EXPECT_FALSE(Form->RowPanels[2]->Visible());
  EXPECT_TRUE(Form->RowPanels[3]->Visible());
  Form->ScanButton->Click();
  EXPECT_EQ(Form->RowLabels[0]->Caption(), "Inlet: 37.5 kPa \u25B2");
  EXPECT_EQ(Form->RowLabels[1]->Caption(), "Ch 1: 20 degC");
  EXPECT_EQ(Form->RowLabels[3]->Caption(), "Ch 3: ???");  // a plain row as ever
  EXPECT_EQ(Form->RowBars[0]->Position(), 1500);          // the bar in volts
  // What a screen reader is told for a row, so that the mark for a limit is not left to the eye
  // alone.
  const auto Spoken = [&](int Row) {
    return QAccessible::queryAccessibleInterface(Form->RowPanels[Row]->Widget())
        ->text(QAccessible::Name);
  };
  EXPECT_TRUE(Spoken(0).endsWith("above high limit")) << Spoken(0).toStdString();
  EXPECT_EQ(Form->OutOfLimits(), 1);
  const std::string Status = Form->StatusBar->PanelText(TForm1::RunPanel);
  EXPECT_NE(Status.find("1 out of limits"), std::string::npos) << Status;

  // Recorded in the units, under the names; back within the limit, the mark goes.
  const auto File = Folder.Path() / "named.csv";
  ASSERT_TRUE(Form->StartRecording(File.string(), rfCsv));
  // 1.0 * 25 is 25, back under the limit of 30.
  Timed.Script.Readings = {1.0, 0.25, 3};
  Form->ScanButton->Click();
  EXPECT_EQ(Form->RowLabels[0]->Caption(), "Inlet: 25 kPa");
  EXPECT_FALSE(Spoken(0).contains("limit"));
  EXPECT_EQ(Form->OutOfLimits(), 0);
  // A copy is edited and handed back whole. Set answers with an empty text when it accepts the
  // setup.
  TChannelTable Edited = Form->ChannelTable();
  ASSERT_EQ(Edited.Set(5, {"Outlet", "bar", 2, 0, std::nullopt, std::nullopt, true}), "");
  Form->SetChannelTable(Edited);
  Form.reset();
  const std::vector<std::string> Rows = Lines(File);
  ASSERT_EQ(Rows.size(), 2u);
  // The hidden channel Spare still has its column: hiding concerns the window, not the recording.
  EXPECT_EQ(Rows[0].substr(0, 33), "scan,time,Inlet,ch1,Spare,ch3,ch4");
  const std::vector<std::string> Row = Fields(Rows[1]);
  EXPECT_EQ(Row[2], "25");
  EXPECT_EQ(Row[3], "20");

  // The edited table was kept beside the settings.
  Open(Settings.string());
  EXPECT_EQ(Form->ChannelTable().Setup(5).Name, "Outlet");
  EXPECT_EQ(Form->ChannelTable(), Edited);
}

// Two levels of folder are missing, so keeping the table has to create them itself.
TEST_F(WindowRun, TheChannelTableIsKeptBeforeTheSettingsFolderExists) {
  // A new account: the folder of the settings comes with their first save, on closing.
  const TTempFolder Folder;
  const auto Settings = Folder.Path() / "config" / "new" / "settings.ini";
  Open(Settings.string());
  TChannelTable Table;
  ASSERT_EQ(Table.Set(3, {"Outlet", "bar", 2, 0, std::nullopt, 5, true}), "");
  Form->SetChannelTable(Table);
  // Checked while the form is still open, so the file cannot owe its place to the save on closing.
  EXPECT_TRUE(std::filesystem::exists(Settings.parent_path() / "quillonscan-channels.csv"));
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Box = qobject_cast<QMessageBox*>(Window); Box != nullptr && Box->isVisible()) {
      // A message box here would mean that keeping the table failed. Its text becomes the test's
      // failure, and the box is closed.
      ADD_FAILURE() << Box->text().toStdString();
      Box->close();
    }
  Form.reset();

  Open(Settings.string());
  EXPECT_EQ(Form->ChannelTable(), Table);
}

// The presses give 10, 20 and 60 kPa and the timed scan reads 60 again, so the count is 4, the
// largest 60 and the mean 150 / 4 = 37.5.
TEST_F(WindowRun, TheStatisticsWindowFollowsEveryScanInTheUnitAndResets) {
  Open();
  TChannelTable Table;
  ASSERT_EQ(Table.Set(0, {"Inlet", "kPa", 10, 0, std::nullopt, std::nullopt, true}), "");
  Form->SetChannelTable(Table);
  for (const double Volts : {1.0, 2.0, 6.0}) {
    Timed.Script.Readings = {Volts};
    Form->ScanButton->Click();
  }
  // The first click scans at once and the second stops the run, which adds exactly one scan.
  Form->RunItem->Click();  // a timed scan counts as well
  Form->RunItem->Click();
  EXPECT_EQ(Form->Statistics().Channel(0).Count(), 4u);
  // Opened only after the scans, so the window has to show what was counted before it existed.
  Form->StatisticsItem->Click();
  ASSERT_NE(Form->StatisticsView(), nullptr);
  const TStringGrid& Grid = *Form->StatisticsView()->Grid();
  EXPECT_EQ(Grid.Cell(0, scName), "Inlet");
  EXPECT_EQ(Grid.Cell(0, scCount), "4");
  EXPECT_EQ(Grid.Cell(0, scMax), "60");
  EXPECT_EQ(Grid.Cell(0, scMean), "37.5");
  // Called directly in place of the user's reset. The same grid must then show a count of 0 and an
  // empty mean, not a mean of 0.
  Form->StatisticsView()->OnReset();
  EXPECT_EQ(Grid.Cell(0, scCount), "0");
  EXPECT_EQ(Grid.Cell(0, scMean), "");
}

// A reading whose value in its unit is exactly 42, the number of the board's preset, is shown,
// charted, recorded and counted as a value; a channel the board left unwritten stays a gap, an
// empty field and an unwritten count, its row "???".
TEST_F(WindowRun, FortyTwoInAUnitIsAValueAndAnUnwrittenChannelStaysAGap) {
  const TTempFolder Folder;
  const auto File = Folder.Path() / "42.csv";
  Timed.Script.Readings = {2.0, 2.0};  // the rest stays unwritten
  Open();
  Form->SetChartShown(true);
  TChannelTable Table;
  // 2.0 * 21 + 0 is 42, and for the next channel 2.0 * 10 + 22 is 42 too, so the number arises
  // with and without an offset.
  ASSERT_EQ(Table.Set(0, {"Inlet", "kPa", 21, 0, std::nullopt, 50.0, true}), "");
  ASSERT_EQ(Table.Set(1, {"", "degC", 10, 22, std::nullopt, std::nullopt, true}), "");
  Form->SetChannelTable(Table);
  ASSERT_TRUE(Form->StartRecording(File.string(), rfCsv));
  Form->ScanButton->Click();
  EXPECT_EQ(Form->RowLabels[0]->Caption(), "Inlet: 42 kPa");  // within its limit
  EXPECT_EQ(Form->RowLabels[1]->Caption(), "Ch 1: 42 degC");
  EXPECT_EQ(Form->RowLabels[2]->Caption(), "Ch 2: ???");
  EXPECT_EQ(Form->RowBars[2]->Position(), 0);
  EXPECT_EQ(Form->OutOfLimits(), 0);

  ASSERT_NE(Form->History(), nullptr);
  const TScanHistory& History = *Form->History();
  ASSERT_FALSE(History.Empty());
  // EndScan is one past the last scan kept. The check that the history is not empty comes first,
  // as there would be no last scan to step back to.
  const uint64_t Last = History.EndScan() - 1;
  EXPECT_EQ(History.Reading(Last, 0), 2.0f);  // the chart's volts
  EXPECT_EQ(History.Reading(Last, 1), 2.0f);
  // The history keeps an unwritten channel as NaN, so no real reading can be mistaken for a gap.
  EXPECT_TRUE(std::isnan(History.Reading(Last, 2)));
  // The widest possible range, so the statistics take in the whole history.
  const int64_t Lowest = std::numeric_limits<int64_t>::min();
  const int64_t Highest = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(History.Statistics(0, Lowest, Highest).Unwritten(), 0u);
  EXPECT_EQ(History.Statistics(2, Lowest, Highest).Count(), 0u);
  // Compared with the size of the history rather than with 1: every scan kept must count as
  // unwritten for this channel.
  EXPECT_EQ(History.Statistics(2, Lowest, Highest).Unwritten(), History.Size());

  for (const int Channel : {0, 1}) {
    EXPECT_EQ(Form->Statistics().Channel(Channel).Count(), 1u) << Channel;
    EXPECT_EQ(Form->Statistics().Channel(Channel).Unwritten(), 0u) << Channel;
  }
  EXPECT_EQ(Form->Statistics().Channel(2).Count(), 0u);
  EXPECT_EQ(Form->Statistics().Channel(2).Unwritten(), 1u);
  Form->StatisticsItem->Click();
  ASSERT_NE(Form->StatisticsView(), nullptr);
  const TStringGrid& Grid = *Form->StatisticsView()->Grid();
  EXPECT_EQ(Grid.Cell(0, scName), "Inlet");
  EXPECT_EQ(Grid.Cell(0, scCount), "1");
  EXPECT_EQ(Grid.Cell(0, scMax), "42");

  Form.reset();
  const std::vector<std::string> Rows = Lines(File);
  ASSERT_EQ(Rows.size(), 2u);
  const std::vector<std::string> Row = Fields(Rows[1]);
  ASSERT_EQ(Row.size(), 2u + ChannelCount);
  EXPECT_EQ(Row[2], "42");
  EXPECT_EQ(Row[3], "42");
  EXPECT_EQ(Row[4], "");  // left unwritten by the board
}

TEST_F(WindowRun, ABadChannelTableGivesPlainVoltsWithOneNote) {
  const TTempFolder Folder;
  const auto Settings = Folder.Path() / "settings.ini";
  std::ofstream(Folder.Path() / "quillonscan-channels.csv") << "channel,scale\n0,0\n";
  // Captured around Open alone, because the table is read as the window comes up.
  testing::internal::CaptureStderr();
  Open(Settings.string());
  const std::string Notes = testing::internal::GetCapturedStderr();
  // Each note ends with a newline, so counting newlines counts the notes.
  EXPECT_EQ(std::count(Notes.begin(), Notes.end(), '\n'), 1) << Notes;
  EXPECT_NE(Notes.find("quillonscan-channels.csv:2:3: "), std::string::npos) << Notes;
  EXPECT_TRUE(Form->ChannelTable().IsDefault());
}

TEST_F(WindowRun, ADamagedSettingsFileGivesTheDefaultsWithOneNote) {
  const struct {
    const char* Name;
    // A std::string rather than a plain pointer, because the first case starts with a zero byte
    // that would end a C string at once.
    std::string Text;
  } Cases[] = {
      {"not an ini file", std::string("\x00\xff\xfe[Run\nIntervalMs=\x01\n=\n[[[", 22)},
      {"not a number", "[Run]\nIntervalMs=fast\n[Window]\nLeft=x\nTop=y\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TTempFolder Folder;
    const auto Settings = Folder.Path() / "settings.ini";
    // Binary, so that the bytes reach the file unchanged on Windows too.
    std::ofstream(Settings, std::ios::binary) << Case.Text;
    testing::internal::CaptureStderr();
    Open(Settings.string());
    const std::string Notes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(Notes.begin(), Notes.end(), '\n'), 1) << Notes;
    EXPECT_EQ(Notes.rfind("settings " + Settings.string(), 0), 0u) << Notes;
    EXPECT_EQ(Form->Interval(), 1000ms);
    EXPECT_EQ(Form->ClientHeight(), 400);
    // Differs from the default of 1000 ms, so the second start can show that it read the saved
    // value and did not fall back again.
    ASSERT_TRUE(Form->SetInterval(50ms));
    Form.reset();

    // Closing wrote good settings back: the next start reads them without a note.
    testing::internal::CaptureStderr();
    Open(Settings.string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Form->Interval(), 50ms);
    // Closing writes the settings, so it has to happen before Folder goes at the end of this
    // round.
    Form.reset();
  }
}
