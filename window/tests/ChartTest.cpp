// The chart beside the rows and recordings opened back, offscreen: the pane's place, scans
// reaching the chart, the chart's settings kept between runs, and playback pausing live scanning.
#include "EventLog.h"
#include "FormPtr.h"
#include "Grids.h"
#include "MainUnit.h"
#include "RecordingMeta.h"
#include "Rendering.h"
#include "ScriptedLibrary.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <fstream>
#include <set>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Fixture that runs the real window on a scripted library and a clock the test owns. Open builds
// the window and hands it both; Wake moves the clock on by one timer interval and calls the
// timer's handler itself, so a run of scans takes no real time and does not depend on the event
// loop.
class WindowChart : public testing::Test {
 protected:
  // Without a settings file the name passed on is empty. A second call builds the new window
  // before the assignment lets go of the old one, so a test that imitates a restart resets Form
  // first.
  TForm1* Open(std::string SettingsFile = {}) {
    auto Library = std::make_unique<TScriptedLibrary>();
    Script = Library.get();
    Script->Readings.assign(ChannelCount, 0.0);
    // Sixteenths are exact in binary, so tests may compare readings with ==: channel 16 reads
    // exactly 1.0, channel 5 reads 0.3125.
    for (int C = 0; C < ChannelCount; ++C) Script->Readings[static_cast<std::size_t>(C)] = C / 16.0;
    Form = MakeForm<TForm1>(TAcquisition(std::move(Library)), std::move(SettingsFile));
    // The window asks for the time through this at each use, so changing Now is enough to move its
    // clock.
    Form->SetClock([this] { return Now; });
    Form->Show();
    return Form.get();
  }
  // The scan timer as the event loop would fire it.
  void Wake() {
    // A failed ASSERT leaves only this function, not the test that called it; it also stops the
    // clock and the handler from going on with a stopped timer.
    ASSERT_TRUE(Form->ScanTimer->Enabled());
    // The clock moves before the handler runs, so the scan sees the time at which the interval is
    // over.
    Now += std::chrono::milliseconds(Form->ScanTimer->Interval());
    Form->ScanTimer->OnTimer(Form->ScanTimer);
  }
  // Finds a message box among the top-level windows, skipping hidden ones, and gives null when
  // none is on screen; tests use it both to find a box and to prove there is none.
  static QMessageBox* ShownMessage() {
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (auto* Box = qobject_cast<QMessageBox*>(Widget); Box && Box->isVisible()) return Box;
    return nullptr;
  }

  // Borrowed: the library itself is moved into the window's acquisition, so this must not be used
  // or deleted once that is gone.
  TScriptedLibrary* Script = nullptr;
  TClock::time_point Now{};
  // Declared after Now so that it is destroyed before it; the window's clock reads Now through the
  // fixture.
  TFormPtr<TForm1> Form;
};

}  // namespace

TEST_F(WindowChart, HiddenByDefaultAndShownBesideTheRowsWhichKeepTheirPlace) {
  Open();
  EXPECT_FALSE(Form->ChartShown());
  EXPECT_EQ(Form->SidePane(), nullptr);
  EXPECT_EQ(Form->History(), nullptr);  // no history until the chart is first shown
  const TRect Before = Form->ScreenBounds();
  const int Client = Form->ClientWidth();

  Form->ChartItem->Click();
  ASSERT_TRUE(Form->ChartShown());
  EXPECT_TRUE(Form->ChartItem->Checked());
  // The client width leaves the side pane out: the window grows outwards by the pane's extent, and
  // the rows are not squeezed to make room.
  EXPECT_EQ(Form->ClientWidth(), Client);
  EXPECT_EQ(Form->ScreenBounds().Width(), Before.Width() + Form->SidePaneExtent());
  EXPECT_GT(Form->SidePaneWidth(), 0);

  Form->ChartItem->Click();
  EXPECT_FALSE(Form->ChartShown());
  EXPECT_EQ(Form->ScreenBounds().Width(), Before.Width());
  EXPECT_EQ(Form->ClientWidth(), Client);
}

TEST_F(WindowChart, EveryScanReachesTheChart) {
  Open();
  Form->SetChartShown(true);
  TChartSettings Settings;
  // Channel, fixed range on, then the range's low and high ends. The scripted reading is 16 / 16 =
  // 1.0, the middle of 0 to 2.
  Settings.Traces = {{16, true, 0, 2}};  // 1 V, halfway up
  Form->SetChartSettings(Settings);
  Form->RunItem->Click();
  for (int I = 0; I < 5; ++I) Wake();
  Form->RunItem->Click();
  ASSERT_NE(Form->History(), nullptr);
  EXPECT_EQ(Form->History()->Size(), 6u);  // the first scan at once, then five
  // EndScan is one past the newest scan, hence the - 1.
  EXPECT_EQ(Form->History()->Reading(Form->History()->EndScan() - 1, 16), 1.0f);

  // The raster is read only after a frame has been drawn, since its pixels are what the checks
  // below look at.
  Form->Chart()->ShowFrame();
  const TChartView& View = Form->Chart()->View();
  const TChartRaster& Raster = View.Raster();
  ASSERT_GT(Raster.Width(), 0);
  const int Row = ValueRow(1.0, 0, 2, Raster.Height());
  // The newest scan sits in the last column, and the first trace takes the first palette colour.
  EXPECT_EQ(Raster.Pixel(Raster.Width() - 1, Row), TracePalette()[0]);
  EXPECT_TRUE(View.Live());

  Form->PauseItem->Click();
  EXPECT_FALSE(View.Live());
  EXPECT_TRUE(Form->PauseItem->Checked());
  Form->LiveItem->Click();
  EXPECT_TRUE(View.Live());
  Form->ZoomInItem->Click();
  EXPECT_EQ(View.Settings().SpanUs, TChartSettings::DefaultSpanUs / 2);
}

TEST_F(WindowChart, ItsSettingsComeBackAfterARestart) {
  const TTempFolder Folder;
  const std::string Settings = (Folder.Path() / "settings.ini").string();
  Open(Settings);
  Form->SetChartShown(true);
  Form->SetSidePaneWidth(420);  // the handle moves; the rows take what the chart gave up
  // Taken after the handle has moved, because moving it changes how the width is shared between
  // rows and chart.
  const int Rows = Form->ScreenBounds().Width() - Form->SidePaneExtent();
  TChartSettings Chart;
  Chart.Traces = {{5}, {7, true, -1, 1.5}};
  Chart.SpanUs = 30'000'000;
  Chart.WallClock = true;
  Form->SetChartSettings(Chart);
  // The first window has to be gone before the second reads the settings file, otherwise two
  // windows would be alive on the same file.
  Form.reset();

  Open(Settings);
  ASSERT_TRUE(Form->ChartShown());
  const TChartSettings& Read = Form->Chart()->View().Settings();
  EXPECT_EQ(Read.ChannelsText(), "5,7");
  // Channel 5 was given no fixed range, so only channel 7 is listed here, though both are in the
  // channel list.
  EXPECT_EQ(Read.FixedText(), "7:-1:1.5");
  EXPECT_EQ(Read.SpanUs, 30'000'000);
  EXPECT_TRUE(Read.WallClock);
  EXPECT_EQ(Form->SidePaneWidth(), 420);
  // The rows' width is kept apart from the chart's.
  EXPECT_EQ(Form->ScreenBounds().Width(), Rows + Form->SidePaneExtent());
}

TEST_F(WindowChart, ARecordingOpenedBackPausesLiveScanningUntilClosed) {
  const TTempFolder Folder;
  const std::string File = (Folder.Path() / "run.csv").string();
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // opened below. Channel 3's field in scan 1 is left empty on purpose.
  std::ofstream(File) << "scan,time,ch0,ch3\n"
                         "0,2026-12-14T10:00:00.000Z,1.5,-2\n"
                         "1,2026-12-14T10:00:00.100Z,2.5,\n"
                         "2,2026-12-14T10:00:00.200Z,3.5,-4\n";
  Open();
  Form->RunItem->Click();
  ASSERT_TRUE(Form->Running());
  ASSERT_TRUE(Form->OpenRecording(File));
  EXPECT_TRUE(Form->PlayingBack());
  EXPECT_FALSE(Form->Running());
  EXPECT_FALSE(Form->RunItem->Enabled());
  EXPECT_FALSE(Form->RecordItem->Enabled());
  EXPECT_TRUE(Form->CloseRecordingItem->Enabled());
  EXPECT_TRUE(Form->ChartShown());
  EXPECT_EQ(Form->StatusBar->PanelText(TForm1::RunPanel), "Playing back run.csv: 3 scans");

  const TStatsFigures Ch0 = Form->PlaybackStatistics().Channel(0).Figures();
  EXPECT_EQ(Ch0.Count, 3u);
  EXPECT_EQ(Ch0.Mean, 2.5);
  EXPECT_EQ(Ch0.Max, 3.5);
  // The empty field is not counted as a reading: (-2 + -4) / 2 = -3 over two values. Taken as zero
  // it would give -2 over three.
  const TStatsFigures Ch3 = Form->PlaybackStatistics().Channel(3).Figures();
  EXPECT_EQ(Ch3.Count, 2u);
  EXPECT_EQ(Ch3.Mean, -3);
  // The columns in the file's header decide which channels are shown: 0 and 3 are there, 1 is not.
  EXPECT_FALSE(Form->PlaybackTable().Setup(1).Shown);
  EXPECT_TRUE(Form->PlaybackTable().Setup(3).Shown);

  // The chart shows the file's channels, its history holding the file's rows.
  const TChartView& View = Form->Chart()->View();
  ASSERT_NE(View.Source().History, nullptr);
  EXPECT_EQ(View.Source().History->Size(), 3u);
  EXPECT_TRUE(Form->Chart()->Slider()->Visible());
  Form->ScanButton->Click();  // no live scan meanwhile
  // The one scan is the one made when the run started; the press during playback added none.
  EXPECT_EQ(Form->Run().Scans, 1u);

  Form->CloseRecordingItem->Click();
  EXPECT_FALSE(Form->PlayingBack());
  EXPECT_TRUE(Form->Running());  // the run it paused goes on
  EXPECT_FALSE(Form->Chart()->Slider()->Visible());
  // Compares the pointers: the chart must be back on the live history itself, not on a copy or on
  // the recording's.
  EXPECT_EQ(Form->Chart()->View().Source().History, Form->History());
}

TEST_F(WindowChart, ABadRecordingIsRefusedWithItsReason) {
  const TTempFolder Folder;
  const std::string File = (Folder.Path() / "empty.csv").string();
  // Creates an empty file. The braces matter: with parentheses this would declare a variable
  // called File.
  std::ofstream{File};
  Open();
  EXPECT_FALSE(Form->OpenRecording(File));
  EXPECT_FALSE(Form->PlayingBack());
  QMessageBox* Box = ShownMessage();
  ASSERT_NE(Box, nullptr);
  // rfind from position 0 can match only at the start, so this checks that the text begins with
  // the file's path and a colon.
  EXPECT_EQ(Box->text().toStdString().rfind(File + ":", 0), 0u) << Box->text().toStdString();
  Box->close();
}

// As a person writes them: lists unquoted.
TEST_F(WindowChart, AHandWrittenChartSectionIsRead) {
  const TTempFolder Folder;
  const std::string Settings = (Folder.Path() / "settings.ini").string();
  std::ofstream(Settings) << "[Chart]\nShown=1\nChannels=0,1,2,3\nFixed=0:-10:10,1:0:2\n"
                             "SpanMs=20000\n";
  Open(Settings);
  ASSERT_TRUE(Form->ChartShown());
  const TChartSettings& Read = Form->Chart()->View().Settings();
  EXPECT_EQ(Read.ChannelsText(), "0,1,2,3");
  EXPECT_EQ(Read.FixedText(), "0:-10:10,1:0:2");
  // The file gives the span in milliseconds and the settings hold microseconds: 20000 becomes
  // 20,000,000.
  EXPECT_EQ(Read.SpanUs, 20'000'000);
}

TEST_F(WindowChart, ATableChangeRedrawsWhatTheChartShowsAndTheMenuFollowsTheChartsKeys) {
  Open();
  Form->SetChartShown(true);
  TChartSettings Settings;
  Settings.Traces = {{16, true, 0, 2}};  // 1 V, halfway up
  Form->SetChartSettings(Settings);
  for (int I = 0; I < 8; ++I) {
    // Each scan gets a time of its own, 100 ms after the one before, so the trace is spread over
    // several columns.
    Now += 100ms;
    Form->ScanButton->Click();
  }
  Form->Chart()->ShowFrame();
  const TChartRaster& Raster = Form->Chart()->View().Raster();
  // Collects each row holding the trace's colour in whatever column. A set of exactly one row
  // therefore proves that the whole trace is level, with no older column left at a former height.
  const auto RowsOfTrace = [&Raster] {
    std::set<int> Rows;
    for (int Y = 0; Y < Raster.Height(); ++Y)
      for (int X = 0; X < Raster.Width(); ++X)
        if (Raster.Pixel(X, Y) == TracePalette()[0]) Rows.insert(Y);
    return Rows;
  };
  EXPECT_EQ(RowsOfTrace(), std::set<int>{ValueRow(1.0, 0, 2, Raster.Height())});

  // Now 1 V reads 1.5: every column moves, not only the newest.
  TChannelTable Table = Form->ChannelTable();
  TChannelSetup Setup = Table.Setup(16);
  Setup.Scale = 1.5;
  // Set answers with an error text, empty when the setup is accepted. The change is made to a copy
  // and reaches the window only through SetChannelTable.
  ASSERT_EQ(Table.Set(16, Setup), "");
  Form->SetChannelTable(Table);
  Form->Chart()->ShowFrame();
  EXPECT_EQ(RowsOfTrace(), std::set<int>{ValueRow(1.5, 0, 2, Raster.Height())});

  ASSERT_TRUE(Form->Chart()->Box()->OnKeyDown);
  // The handler is called directly, so the test needs no keyboard focus. Space pauses the chart
  // and Home makes it live again, and the menu's tick has to follow both.
  Form->Chart()->Box()->OnKeyDown(keySpace, 0);
  Form->Chart()->ShowFrame();
  EXPECT_TRUE(Form->PauseItem->Checked());
  Form->Chart()->Box()->OnKeyDown(keyHome, 0);
  Form->Chart()->ShowFrame();
  EXPECT_FALSE(Form->PauseItem->Checked());
}

TEST_F(WindowChart, ASecondRecordingOpensWithTheChartHidden) {
  const TTempFolder Folder;
  const std::string First = (Folder.Path() / "a.csv").string();
  const std::string Second = (Folder.Path() / "b.csv").string();
  std::ofstream(First) << "scan,time,ch0\n0,2026-12-14T10:00:00.000Z,1\n";
  std::ofstream(Second) << "scan,time,ch0\n0,2026-12-14T10:00:00.000Z,1\n"
                           "1,2026-12-14T10:00:00.100Z,2\n";
  Open();
  ASSERT_TRUE(Form->OpenRecording(First));
  // Hidden while the first recording is still open, so opening the second has to bring the chart
  // back as well as replace the data.
  Form->SetChartShown(false);
  ASSERT_TRUE(Form->OpenRecording(Second));
  ASSERT_TRUE(Form->ChartShown());
  EXPECT_EQ(Form->Chart()->View().Source().History->Size(), 2u);
  EXPECT_EQ(Form->StatusBar->PanelText(TForm1::RunPanel), "Playing back b.csv: 2 scans");
  // The playback text stays while other figures change.
  ASSERT_TRUE(Form->SetInterval(250ms));
  EXPECT_EQ(Form->StatusBar->PanelText(TForm1::RunPanel), "Playing back b.csv: 2 scans");
}

// A recording shorter than the chart's span opens showing all of itself, its trace across the
// plot; the live chart keeps its own span.
TEST_F(WindowChart, AShortRecordingOpensAcrossThePlot) {
  const TTempFolder Folder;
  const std::string File = (Folder.Path() / "short.csv").string();
  {
    // The inner scope closes the file before it is opened for playback. Seconds and tenths are
    // built from the scan number: scan 37 gives 3 and 7, so 10:00:03.700. This works only below
    // 100 scans, where the seconds stay one digit.
    std::ofstream Out(File);
    Out << "scan,time,ch0\n";
    // Four seconds, a scan every 100 ms.
    for (int Scan = 0; Scan <= 40; ++Scan)
      Out << Scan << ",2026-12-14T10:00:0" << Scan / 10 << "." << Scan % 10 << "00Z,1\n";
  }
  const std::string Settings = (Folder.Path() / "settings.ini").string();
  Open(Settings);
  Form->SetChartShown(true);
  TChartSettings Chart;
  Chart.Traces = {{0, true, 0, 2}};
  Form->SetChartSettings(Chart);
  ASSERT_TRUE(Form->OpenRecording(File));
  Form->Chart()->ShowFrame();
  Form->Chart()->ShowFrame();

  const TChartView& View = Form->Chart()->View();
  const TChartRaster& Raster = View.Raster();
  const int W = Raster.Width();
  ASSERT_GT(W, 100);
  const TScanHistory& History = *View.Source().History;
  ASSERT_EQ(History.Size(), 41u);
  EXPECT_EQ(View.FromUs(), History.TimeUs(History.FirstScan()));
  // The column holding the last scan: its distance from the left edge, 4,000,000 us, divided by
  // the time one column covers. Rounding may leave it one column short of the edge, which the two
  // checks below allow.
  const int64_t Last = (History.TimeUs(History.EndScan() - 1) - View.FromUs()) / View.ColumnUs();
  EXPECT_GE(Last, W - 2);
  EXPECT_LT(Last, W);
  const int Row = ValueRow(1.0, 0, 2, Raster.Height());
  // Checks both sides of the last scan: the trace fills each column up to it without a gap and
  // none after it.
  for (int X = 0; X < W; ++X)
    ASSERT_EQ(Raster.Pixel(X, Row) == TracePalette()[0], X <= Last) << "column " << X;
  EXPECT_TRUE(Form->PauseItem->Checked());

  Form->CloseRecordingItem->Click();
  EXPECT_EQ(Form->Chart()->View().Settings().SpanUs, TChartSettings::DefaultSpanUs);
  // Closing and reopening shows that the span fitted to the recording was not saved as the live
  // chart's either.
  Form.reset();
  Open(Settings);
  EXPECT_EQ(Form->Chart()->View().Settings().SpanUs, TChartSettings::DefaultSpanUs);
}

// A recording's events: marked on the chart at their times, told under the mouse and to screen
// readers, listed from the View menu, and a choice from the list centring the chart on it.
TEST_F(WindowChart, ARecordingsEventsAreMarkedListedAndChosen) {
  using namespace std::chrono;
  const TTempFolder Folder;
  const std::string File = (Folder.Path() / "events.csv").string();
  // The same instant as the file's first row, so an event's offset is also its distance from the
  // first scan.
  const system_clock::time_point Start = sys_days{2026y / 12 / 14} + 10h;
  {
    std::ofstream Out(File);
    Out << "scan,time,ch0\n";
    // Four seconds, a scan every 100 ms.
    for (int Scan = 0; Scan <= 40; ++Scan)
      Out << Scan << ",2026-12-14T10:00:0" << Scan / 10 << "." << Scan % 10 << "00Z,1\n";
    TRecordingMeta Meta;
    Meta.Program = "quillonscan 0.0";
    TColumnMeta Column;
    Column.Name = "ch0";
    Meta.Columns = {Column};
    // The metadata file beside the recording names the event log; the CSV itself says nothing of
    // it.
    Meta.Events = EventLogNameFor(File);
    std::ofstream(MetaPathFor(File)) << MetaText(Meta);
    std::string Log;
    // Appends one line to the log, At being the time since the first scan. Channel -1 stands for
    // an event that belongs to no channel and shows as an empty cell in the list.
    const auto Add = [&](TEventKind Kind, milliseconds At, int Channel, const char* Text) {
      TEvent Event;
      Event.Utc = Start + At;
      Event.Kind = Kind;
      Event.Channel = Channel;
      Event.Text = Text;
      AppendEventLine(Log, Event);
    };
    Add(TEventKind::AlarmRaised, 1000ms, 0, "ch0 above 0.5 V");
    Add(TEventKind::AlarmCleared, 2500ms, 0, "ch0 back within its limits");
    Add(TEventKind::RecordingStopped, 4000ms, -1, "recording stopped");
    std::ofstream(EventLogPathFor(File)) << Log;
  }
  Open();
  EXPECT_FALSE(Form->EventsItem->Enabled());
  ASSERT_TRUE(Form->OpenRecording(File));
  // No message box means that the metadata and the event log were read without complaint.
  ASSERT_EQ(ShownMessage(), nullptr);
  EXPECT_TRUE(Form->EventsItem->Enabled());
  TChartPane& Pane = *Form->Chart();
  Pane.ShowFrame();
  Pane.ShowFrame();
  const TChartView& View = Pane.View();
  ASSERT_EQ(View.MarkPlaces().size(), 3u);
  const int64_t First = View.Source().History->TimeUs(View.Source().History->FirstScan());
  ASSERT_EQ(View.FromUs(), First);
  const int64_t Column = View.ColumnUs();
  // With the first scan at the plot's left edge, a mark's place is its offset divided by the time
  // per column. At 10,000 us a column, the event at 1 s would stand 100 pixels right of that edge.
  const int Raised = View.PlotLeft() + static_cast<int>(1'000'000 / Column);
  EXPECT_EQ(View.MarkPlaces()[0].X, Raised);
  EXPECT_EQ(View.MarkPlaces()[1].X, View.PlotLeft() + static_cast<int>(2'500'000 / Column));

  // On screen: the mark's colour under its column, below the time labels, and not above its
  // tip nor in the plot.
  const int Foot = View.MarkFoot();
  const QImage Shown = GrabControl(*Pane.Box());
  // Drops the top byte, the alpha, so that only the colours are compared.
  const auto Rgb = [](TPixel Pixel) { return Pixel & 0xffffffu; };
  EXPECT_EQ(Shown.pixel(Raised, Foot) & 0xffffffu, Rgb(TChartView::MarkColour(cmAlarmRaised)));
  // The mark is at its widest at the foot, so the colour must still be there half a width to the
  // side.
  EXPECT_EQ(Shown.pixel(Raised + TChartView::MarkHalfWidth, Foot) & 0xffffffu,
            Rgb(TChartView::MarkColour(cmAlarmRaised)));
  EXPECT_NE(Shown.pixel(Raised, Foot - TChartView::MarkHeight) & 0xffffffu,
            Rgb(TChartView::MarkColour(cmAlarmRaised)));
  EXPECT_NE(Shown.pixel(Raised, View.PlotTop() + View.PlotHeight() - 1) & 0xffffffu,
            Rgb(TChartView::MarkColour(cmAlarmRaised)));
  EXPECT_EQ(Shown.pixel(View.MarkPlaces()[1].X, Foot) & 0xffffffu,
            Rgb(TChartView::MarkColour(cmAlarmCleared)));
  EXPECT_EQ(Shown.pixel(View.MarkPlaces()[2].X, Foot) & 0xffffffu,
            Rgb(TChartView::MarkColour(cmOther)));

  // The mouse over a mark: its text as the chart's tooltip; away from it, none.
  QWidget* Box = Pane.Box()->Widget();
  QWindow* Handle = Box->window()->windowHandle();
  ASSERT_NE(Handle, nullptr);
  // One pixel off the mark's centre still counts as over it, while 20 pixels away, further down,
  // does not. The point is mapped because the event is sent to the window, not to the chart's own
  // widget.
  QTest::mouseMove(Handle, Box->mapTo(Box->window(), QPoint(Raised + 1, Foot)));
  // Kept as a copy, since the hint is cleared when the mouse moves away and the text is needed
  // again for the accessible description.
  const std::string Hint = Pane.Box()->Hint();
  EXPECT_NE(Hint.find(" alarm raised: ch0 above 0.5 V"), std::string::npos) << Hint;
  EXPECT_EQ(Box->toolTip().toStdString(), Hint);
  QTest::mouseMove(Handle, Box->mapTo(Box->window(), QPoint(Raised + 20, Foot)));
  EXPECT_EQ(Pane.Box()->Hint(), "");
  EXPECT_TRUE(Box->toolTip().isEmpty());
  const std::string Description = Box->accessibleDescription().toStdString();
  EXPECT_NE(Description.find("; 3 events: "), std::string::npos) << Description;
  EXPECT_NE(Description.find(Hint), std::string::npos) << Description;
  EXPECT_NE(Description.find("alarm cleared: ch0 back within its limits"), std::string::npos);

  // The list: a row per event.
  Form->EventsItem->Click();
  TGridDialog* List = Form->Playback().EventList();
  ASSERT_NE(List, nullptr);
  ASSERT_TRUE(List->Showing());
  // Dialog and grid are held on to through the later recordings: the open list is refilled in
  // place, not replaced.
  TStringGrid& Grid = List->Grid();
  ASSERT_EQ(Grid.RowCount(), 3);
  EXPECT_EQ(Grid.Cell(0, 1), "alarm raised");
  EXPECT_EQ(Grid.Cell(0, 2), "ch0");
  EXPECT_EQ(Grid.Cell(0, 3), "ch0 above 0.5 V");
  EXPECT_EQ(Grid.Cell(2, 1), "recording stopped");
  EXPECT_EQ(Grid.Cell(2, 2), "");
  // Matched from the minutes on, so the check does not depend on the hour shown.
  EXPECT_NE(Grid.Cell(1, 0).find(":00:02.500"), std::string::npos) << Grid.Cell(1, 0);

  // Choosing one centres the chart on it at the zoom it had.
  const auto Centred = [&](int64_t AtUs) {
    // Checks that the event's column is the middle one, with the time per column unchanged. In a
    // plot 800 wide, the event must fall in column 400.
    Pane.ShowFrame();
    EXPECT_FALSE(View.Live());
    EXPECT_EQ(View.ColumnUs(), Column);
    EXPECT_EQ((First + AtUs - View.FromUs()) / View.ColumnUs(), View.PlotWidth() / 2);
  };
  auto* Table = static_cast<QTableView*>(Grid.Widget());
  // The dialog has to be on screen before a row's position is worked out and a double-click sent
  // to it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(List->Widget()));
  const QPoint Third = Table->visualRect(Table->model()->index(2, 3)).center();
  // Through the dialog's window, as the window system delivers a double-click.
  QWindow* ListWindow = List->Widget()->windowHandle();
  ASSERT_NE(ListWindow, nullptr);
  QTest::mouseDClick(ListWindow, Qt::LeftButton, Qt::NoModifier,
                     Table->viewport()->mapTo(List->Widget(), Third));
  // This event lies on the last scan, so centring it means the view runs on past the recording's
  // end.
  Centred(4'000'000);
  // The second way to choose: make the middle event the current row and press Return in the table.
  Grid.SetRow(1);
  Table->setFocus();
  QTest::keyClick(Table, Qt::Key_Return);
  Centred(2'500'000);
  EXPECT_TRUE(Form->PauseItem->Checked());

  // Another recording, without an event log: no marks, and the list open follows it.
  const std::string Plain = (Folder.Path() / "plain.csv").string();
  std::ofstream(Plain) << "scan,time,ch0\n0,2026-12-14T10:00:00.000Z,1\n"
                          "1,2026-12-14T10:00:00.100Z,2\n";
  ASSERT_TRUE(Form->OpenRecording(Plain));
  ASSERT_EQ(ShownMessage(), nullptr);
  EXPECT_TRUE(Pane.View().Marks().empty());
  EXPECT_EQ(Grid.RowCount(), 0);
  EXPECT_FALSE(Form->EventsItem->Enabled());
  // Going back to the first recording must restore its marks and rows, so the plain one has left
  // nothing behind.
  ASSERT_TRUE(Form->OpenRecording(File));
  EXPECT_EQ(Pane.View().Marks().size(), 3u);
  EXPECT_EQ(Grid.RowCount(), 3);

  // Closed, the marks and the list go with the recording.
  Form->CloseRecordingItem->Click();
  EXPECT_FALSE(List->Showing());
  EXPECT_FALSE(Form->EventsItem->Enabled());
  EXPECT_TRUE(Pane.View().Marks().empty());
}
