// The controllers under the window's form, each on a bare form of its own, offscreen: what each
// keeps with the settings, what the chart shows of a source, recording to a file and how it
// ended, and a recording opened back pausing the live run and resuming it.
#include "ChartController.h"
#include "ComCtrls.h"
#include "FormPtr.h"
#include "HostForm.h"
#include "IniFiles.h"
#include "PlaybackController.h"
#include "RecordingController.h"
#include "ScriptedLibrary.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty text, in which a search for an absent section
// succeeds too; the tests therefore assert UpdateFile first.
std::string FileText(const std::filesystem::path& File) {
  std::ifstream In(File);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// A source holding channels 9 and 10 only.
class TTwoChannels final : public TScanSource {
 public:
  TTwoChannels() : FHistory(2, 4) {
    // Value-initialised, the array would send each channel to column 0, so -1 marks them all as
    // absent before 9 and 10 get columns 0 and 1.
    FColumns.fill(-1);
    FColumns[9] = 0;
    FColumns[10] = 1;
  }
  const TScanHistory* History() const override { return &FHistory; }
  const TChannelTable& Table() const override { return FTable; }
  const std::array<int, ChannelCount>& Columns() const override { return FColumns; }
  int64_t OriginUs() const override { return 0; }
  const TChannelStatistics& Statistics() const override { return FStatistics; }
  bool Complete() const override { return true; }
  std::string Caption() const override { return "two"; }

 private:
  TScanHistory FHistory;
  TChannelTable FTable;
  TChannelStatistics FStatistics;
  std::array<int, ChannelCount> FColumns{};
};

// Runs a real session and live source over a scripted board. Tests make their controllers as
// locals, which are gone before the destructor takes down the form and the live source they refer
// to.
class Controllers : public testing::Test {
 protected:
  Controllers() {
    auto Library = std::make_unique<TScriptedLibrary>();
    // Taken before the library is moved away; the session owns the board from then on, and the
    // pointer lets a test set its readings.
    Board = Library.get();
    Session = std::make_unique<TScanSession>(TAcquisition(std::move(Library)));
    Session->BringUp();
    Live = std::make_unique<TLiveSource>(*Session, TSessionClock::System());
    Form = MakeForm<THostForm>();
    Form->Show();
  }
  // The form goes first, then the live source, both before the members are destroyed in reverse
  // order, which begins with Folder and comes to Session later.
  ~Controllers() override {
    Form.reset();
    Live.reset();
  }

  TScriptedLibrary* Board = nullptr;
  std::unique_ptr<TScanSession> Session;
  std::unique_ptr<TLiveSource> Live;
  TFormPtr<THostForm> Form;
  const TTempFolder Folder;
};

// Load only reads the settings; Restore is what acts on Shown=1 and opens the chart. The kept
// channels 5 and 6 and their scale must then survive a source that has neither.
TEST_F(Controllers, TheChartKeepsItsOwnSectionAndShowsWhatASourceHas) {
  const std::filesystem::path Kept = Folder.Path() / "kept.ini";
  std::ofstream(Kept) << "[Chart]\nShown=1\nChannels=5,6\nFixed=5:-1:1\nSpanMs=20000\n"
                         "Width=300\n[Window]\nLeft=10\n";
  TChartController Chart(*Form, *Live);
  int Changes = 0;
  Chart.OnChanged = [&Changes] { ++Changes; };
  Chart.Load(TIniFile(Kept.string()));
  EXPECT_EQ(Chart.RestoredWidth(), 300);
  EXPECT_FALSE(Chart.Shown());
  EXPECT_EQ(Live->History(), nullptr);
  Chart.Restore();
  ASSERT_TRUE(Chart.Shown());
  EXPECT_GT(Changes, 0);
  ASSERT_NE(Live->History(), nullptr);  // showing it started the live history
  EXPECT_EQ(Chart.Pane()->View().Source().History, Live->History());
  // 20,000 ms from the file, held in microseconds.
  EXPECT_EQ(Chart.Pane()->View().Settings().SpanUs, 20'000'000);

  // A source without the charted channels charts its own first ones; the kept ones stay.
  const TTwoChannels Two;
  Chart.SetSource(Two);
  EXPECT_EQ(Chart.Pane()->View().Settings().ChannelsText(), "9,10");
  // The slider is shown for this source, which says it is complete, and hidden for the live one.
  EXPECT_TRUE(Chart.Pane()->Slider()->Visible());
  EXPECT_EQ(Chart.Settings().ChannelsText(), "5,6");
  Chart.SetSource(*Live);
  EXPECT_EQ(Chart.Pane()->View().Settings().FixedText(), "5:-1:1");
  EXPECT_FALSE(Chart.Pane()->Slider()->Visible());

  Chart.ToggleWallClock();
  // Halves the span: the 20,000 ms loaded are saved as 10,000 below.
  Chart.ZoomIn();
  const std::filesystem::path Saved = Folder.Path() / "saved.ini";
  TIniFile Out(Saved.string());
  Chart.Save(Out);
  ASSERT_TRUE(Out.UpdateFile());
  const std::string Text = FileText(Saved);
  EXPECT_EQ(Text.find("[Window]"), std::string::npos) << Text;
  for (const char* Line :
       {"Channels=\"5,6\"", "Fixed=5:-1:1", "SpanMs=10000", "WallClock=1", "Shown=1"})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line << " in " << Text;
}

TEST_F(Controllers, RecordingWritesEveryScanAndSaysHowItEnded) {
  TMainThreadQueue* Queue = new TMainThreadQueue(Form.get());
  TRecordingController Recording(*Form, *Session, *Queue, "quillonscan 0.0", "lib.so");
  int Changes = 0;
  Recording.OnChanged = [&Changes] { ++Changes; };
  const std::filesystem::path File = Folder.Path() / "rec.csv";
  Board->Readings = {1.5};
  ASSERT_TRUE(Recording.Start(File.string(), rfCsv, TChannelTable()));
  EXPECT_TRUE(Recording.Recording());
  // Three presses make three rows, so the file has four line ends, the header's included, and the
  // panel says 3 rows.
  for (int I = 0; I < 3; ++I) Session->Press();
  EXPECT_EQ(Recording.PanelText().rfind("Recording rec.csv: ", 0), 0u) << Recording.PanelText();
  Recording.Stop();
  EXPECT_FALSE(Recording.Recording());
  EXPECT_EQ(Recording.PanelText(), "Recorded " + File.string() + ": 3 rows");
  // One for Start and one for Stop; the scans between them add none.
  EXPECT_EQ(Changes, 2);
  const std::string Rows = FileText(File);
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), '\n'), 4) << Rows;
  EXPECT_NE(FileText(File.string() + ".meta.json").find("quillonscan 0.0"), std::string::npos);
  EXPECT_EQ(Recording.Folder(), Folder.Path().string());

  // No file where its folder is missing: the status says why, and so does a message.
  ASSERT_FALSE(
      Recording.Start((Folder.Path() / "none" / "r.jsonl").string(), rfJsonLines, TChannelTable()));
  EXPECT_EQ(Recording.PanelText().rfind("Not recording: ", 0), 0u) << Recording.PanelText();
  // Takes the box off the screen as well, so it cannot be mistaken for a later message.
  EXPECT_NE(TakeMessage(), "");
  EXPECT_EQ(Recording.Folder(), Folder.Path().string());  // the last good one

  const std::filesystem::path Saved = Folder.Path() / "saved.ini";
  TIniFile Out(Saved.string());
  Recording.Save(Out);
  ASSERT_TRUE(Out.UpdateFile());
  // A fresh controller, so the folder it reports has to come from the saved file. CSV is expected
  // although the refused start asked for JSON Lines.
  TRecordingController Again(*Form, *Session, *Queue, "", "");
  Again.Load(TIniFile(Saved.string()));
  EXPECT_EQ(Again.Folder(), Folder.Path().string());
  EXPECT_EQ(Again.Format(), rfCsv);
  EXPECT_EQ(FileText(Saved).find("[Chart]"), std::string::npos);
}

// Pause and Resume write to a log in place of a real run, so the test can count them. The live run
// is to be paused once although two files are opened in turn, and resumed when playback closes.
TEST_F(Controllers, ARecordingOpenedBackPausesTheLiveRunUntilItIsClosed) {
  const std::filesystem::path A = Folder.Path() / "a.csv";
  const std::filesystem::path B = Folder.Path() / "b.csv";
  std::ofstream(A) << "scan,time,ch0\n0,2026-12-14T10:00:00.000Z,1\n";
  std::ofstream(B) << "scan,time,ch2\n0,2026-12-14T10:00:00.000Z,1\n"
                      "1,2026-12-14T10:00:00.100Z,2\n";
  TChartController Chart(*Form, *Live);
  std::vector<std::string> Log;
  TLiveRun Run;
  Run.Pause = [&Log] {
    Log.push_back("pause");
    // After a pause that answers true, closing is expected to resume with Restart true, logged as
    // "resume, run".
    return true;
  };
  Run.Resume = [&Log](bool Restart) { Log.push_back(Restart ? "resume, run" : "resume"); };
  TPlaybackController Playback(*Form, *Live, Chart, Run);
  int Changes = 0;
  Playback.OnSourceChanged = [&Changes] { ++Changes; };

  EXPECT_FALSE(Playback.Open((Folder.Path() / "missing.csv").string()));
  EXPECT_NE(TakeMessage(), "");
  // The failed open leaves the live source in place and pauses nothing: the log checked below
  // holds a single pause.
  EXPECT_EQ(&Playback.Source(), Live.get());

  ASSERT_TRUE(Playback.Open(A.string()));
  ASSERT_TRUE(Playback.Open(B.string()));  // one pause for both
  EXPECT_EQ(Log, std::vector<std::string>{"pause"});
  EXPECT_EQ(Playback.Source().Caption(), "Playing back b.csv: 2 scans");
  ASSERT_TRUE(Chart.Shown());
  EXPECT_EQ(Chart.Pane()->View().Source().History, Playback.Source().History());
  EXPECT_EQ(Chart.Pane()->View().Settings().ChannelsText(), "2");
  // Seen at a span of its own, which neither zooming nor other settings give to the live chart.
  const int64_t LiveSpan = Chart.Settings().SpanUs;
  Chart.ZoomIn();
  const int64_t Zoomed = Chart.Pane()->View().Settings().SpanUs;
  Chart.ToggleWallClock();
  EXPECT_EQ(Chart.Pane()->View().Settings().SpanUs, Zoomed);
  EXPECT_EQ(Chart.Settings().SpanUs, LiveSpan);

  Playback.Close();
  EXPECT_EQ(Log, (std::vector<std::string>{"pause", "resume, run"}));
  EXPECT_EQ(Playback.Playback(), nullptr);
  EXPECT_EQ(&Playback.Source(), Live.get());
  EXPECT_EQ(Chart.Pane()->View().Source().History, Live->History());
  EXPECT_EQ(Chart.Pane()->View().Settings().SpanUs, LiveSpan);
  // Opening a.csv, opening b.csv and closing; the failed open does not count.
  EXPECT_EQ(Changes, 3);
  Playback.Close();  // nothing open: nothing resumed again
  EXPECT_EQ(Log.size(), 2u);
}

}  // namespace
