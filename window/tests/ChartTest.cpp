// The chart beside the rows and recordings opened back, offscreen: the pane's place, scans
// reaching the chart, the chart's settings kept between runs, and playback pausing live scanning.
#include "FormPtr.h"
#include "MainUnit.h"
#include "ScriptedLibrary.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <chrono>
#include <fstream>
#include <set>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class WindowChart : public testing::Test {
 protected:
  TForm1* Open(std::string SettingsFile = {}) {
    auto Library = std::make_unique<TScriptedLibrary>();
    Script = Library.get();
    Script->Readings.assign(ChannelCount, 0.0);
    for (int C = 0; C < ChannelCount; ++C) Script->Readings[static_cast<std::size_t>(C)] = C / 16.0;
    Form = MakeForm<TForm1>(TAcquisition(std::move(Library)), std::move(SettingsFile));
    Form->SetClock([this] { return Now; });
    Form->Show();
    return Form.get();
  }
  // The scan timer as the event loop would fire it.
  void Wake() {
    ASSERT_TRUE(Form->ScanTimer->Enabled());
    Now += std::chrono::milliseconds(Form->ScanTimer->Interval());
    Form->ScanTimer->OnTimer(Form->ScanTimer);
  }
  static QMessageBox* ShownMessage() {
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (auto* Box = qobject_cast<QMessageBox*>(Widget); Box && Box->isVisible()) return Box;
    return nullptr;
  }

  TScriptedLibrary* Script = nullptr;
  TClock::time_point Now{};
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
  Settings.Traces = {{16, true, 0, 2}};  // 1 V, halfway up
  Form->SetChartSettings(Settings);
  Form->RunItem->Click();
  for (int I = 0; I < 5; ++I) Wake();
  Form->RunItem->Click();
  ASSERT_NE(Form->History(), nullptr);
  EXPECT_EQ(Form->History()->Size(), 6u);  // the first scan at once, then five
  EXPECT_EQ(Form->History()->Reading(Form->History()->EndScan() - 1, 16), 1.0f);

  Form->Chart()->ShowFrame();
  const TChartView& View = Form->Chart()->View();
  const TChartRaster& Raster = View.Raster();
  ASSERT_GT(Raster.Width(), 0);
  const int Row = ValueRow(1.0, 0, 2, Raster.Height());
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
  const int Rows = Form->ScreenBounds().Width() - Form->SidePaneExtent();
  TChartSettings Chart;
  Chart.Traces = {{5}, {7, true, -1, 1.5}};
  Chart.SpanUs = 30'000'000;
  Chart.WallClock = true;
  Form->SetChartSettings(Chart);
  Form.reset();

  Open(Settings);
  ASSERT_TRUE(Form->ChartShown());
  const TChartSettings& Read = Form->Chart()->View().Settings();
  EXPECT_EQ(Read.ChannelsText(), "5,7");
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
  const TStatsFigures Ch3 = Form->PlaybackStatistics().Channel(3).Figures();
  EXPECT_EQ(Ch3.Count, 2u);
  EXPECT_EQ(Ch3.Mean, -3);
  EXPECT_FALSE(Form->PlaybackTable().Setup(1).Shown);
  EXPECT_TRUE(Form->PlaybackTable().Setup(3).Shown);

  // The chart shows the file's channels, its history holding the file's rows.
  const TChartView& View = Form->Chart()->View();
  ASSERT_NE(View.Source().History, nullptr);
  EXPECT_EQ(View.Source().History->Size(), 3u);
  EXPECT_TRUE(Form->Chart()->Slider()->Visible());
  Form->ScanButton->Click();  // no live scan meanwhile
  EXPECT_EQ(Form->Run().Scans, 1u);

  Form->CloseRecordingItem->Click();
  EXPECT_FALSE(Form->PlayingBack());
  EXPECT_TRUE(Form->Running());  // the run it paused goes on
  EXPECT_FALSE(Form->Chart()->Slider()->Visible());
  EXPECT_EQ(Form->Chart()->View().Source().History, Form->History());
}

TEST_F(WindowChart, ABadRecordingIsRefusedWithItsReason) {
  const TTempFolder Folder;
  const std::string File = (Folder.Path() / "empty.csv").string();
  std::ofstream{File};
  Open();
  EXPECT_FALSE(Form->OpenRecording(File));
  EXPECT_FALSE(Form->PlayingBack());
  QMessageBox* Box = ShownMessage();
  ASSERT_NE(Box, nullptr);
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
  EXPECT_EQ(Read.SpanUs, 20'000'000);
}

TEST_F(WindowChart, ATableChangeRedrawsWhatTheChartShowsAndTheMenuFollowsTheChartsKeys) {
  Open();
  Form->SetChartShown(true);
  TChartSettings Settings;
  Settings.Traces = {{16, true, 0, 2}};  // 1 V, halfway up
  Form->SetChartSettings(Settings);
  for (int I = 0; I < 8; ++I) {
    Now += 100ms;
    Form->ScanButton->Click();
  }
  Form->Chart()->ShowFrame();
  const TChartRaster& Raster = Form->Chart()->View().Raster();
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
  ASSERT_EQ(Table.Set(16, Setup), "");
  Form->SetChannelTable(Table);
  Form->Chart()->ShowFrame();
  EXPECT_EQ(RowsOfTrace(), std::set<int>{ValueRow(1.5, 0, 2, Raster.Height())});

  ASSERT_TRUE(Form->Chart()->Box()->OnKeyDown);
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
  const int64_t Last = (History.TimeUs(History.EndScan() - 1) - View.FromUs()) / View.ColumnUs();
  EXPECT_GE(Last, W - 2);
  EXPECT_LT(Last, W);
  const int Row = ValueRow(1.0, 0, 2, Raster.Height());
  for (int X = 0; X < W; ++X)
    ASSERT_EQ(Raster.Pixel(X, Row) == TracePalette()[0], X <= Last) << "column " << X;
  EXPECT_TRUE(Form->PauseItem->Checked());

  Form->CloseRecordingItem->Click();
  EXPECT_EQ(Form->Chart()->View().Settings().SpanUs, TChartSettings::DefaultSpanUs);
  Form.reset();
  Open(Settings);
  EXPECT_EQ(Form->Chart()->View().Settings().SpanUs, TChartSettings::DefaultSpanUs);
}
