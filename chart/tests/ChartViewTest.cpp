#include "ChartView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int Channels = 4;

// A history of Channels channels, one scan every StepUs from time 0.
struct TFixture {
  TScanHistory History{Channels, 5000};
  TChannelTable Table;
  TChartSource Source;
  int64_t StepUs = 10'000;
  std::mt19937 Random{7};

  TFixture() {
    Source.History = &History;
    Source.Table = &Table;
    Source.Column.fill(-1);
    for (int C = 0; C < Channels; ++C) Source.Column[static_cast<std::size_t>(C)] = C;
  }
  // Channel 0 a ramp, 1 noise, 2 with gaps, 3 constant; a break every 700 scans.
  void Append(int Count) {
    std::uniform_real_distribution<double> Noise(-1, 1);
    for (int I = 0; I < Count; ++I) {
      const uint64_t Scan = History.EndScan();
      const double Readings[Channels] = {
          static_cast<double>(Scan % 300) / 100.0, Noise(Random),
          Scan % 97 < 5 ? std::nan("") : std::sin(static_cast<double>(Scan) / 40.0), 1.25};
      History.Append(static_cast<int64_t>(Scan) * StepUs,
                     1'700'000'000'000 + static_cast<int64_t>(Scan) * StepUs / 1000, Readings,
                     TWrittenChannels::All(), Scan % 700 == 699);
    }
  }
  TChartView View(int Width, int Height, int64_t SpanUs, bool FixedRanges) {
    TChartView View;
    TChartSettings Settings;
    Settings.Traces = {{0}, {1}, {2}, {3}};
    if (FixedRanges)
      for (TChartChannel& Trace : Settings.Traces) {
        Trace.Fixed = true;
        Trace.Lo = -1.5;
        Trace.Hi = 3.5;
      }
    Settings.SpanUs = SpanUs;
    View.SetSettings(Settings);
    View.SetSource(Source);
    View.SetSize(Width, Height);
    return View;
  }
};

bool SamePixels(const TChartRaster& A, const TChartRaster& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      if (A.Pixel(X, Y) != B.Pixel(X, Y)) {
        ADD_FAILURE() << "first difference at (" << X << ", " << Y << ")";
        return false;
      }
  return true;
}

}  // namespace

TEST(ChartSettings, TextsReadBack) {
  TChartSettings Settings;
  Settings.Traces = {{5}, {0, true, -10, 2.5}, {127}};
  EXPECT_EQ(Settings.ChannelsText(), "5,0,127");
  EXPECT_EQ(Settings.FixedText(), "0:-10:2.5");
  TChartSettings Read;
  ASSERT_TRUE(Read.Read(Settings.ChannelsText(), Settings.FixedText()));
  ASSERT_EQ(Read.Traces.size(), 3u);
  EXPECT_TRUE(Read.Traces[1].Fixed);
  EXPECT_EQ(Read.Traces[1].Lo, -10);
  EXPECT_EQ(Read.Traces[1].Hi, 2.5);
  EXPECT_FALSE(Read.Traces[0].Fixed);
  // Items apart by ';' read too, as an older or hand-written file may have them.
  ASSERT_TRUE(Read.Read("1,2", "1:0:1;2:-1:1"));
  EXPECT_TRUE(Read.Traces[0].Fixed && Read.Traces[1].Fixed);
  Settings.Traces = {{1, true, 0, 1}, {2, true, -1, 1}};
  EXPECT_EQ(Settings.FixedText(), "1:0:1,2:-1:1");
  ASSERT_TRUE(Read.Read("", ""));
  EXPECT_TRUE(Read.Traces.empty());
}

TEST(ChartSettings, BadTextsChangeNothing) {
  const struct {
    const char* Channels;
    const char* Fixed;
  } Cases[] = {
      {"1,1", ""},
      {"128", ""},
      {"-1", ""},
      {"1,x", ""},
      {"1,", ""},
      {"1", "2:0:1"},
      {"1", "1:1:0"},
      {"1", "1:0"},
      {"1", "1:0:1;1:0:2"},
      {"1", "1:nan:1"},
      {"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", ""},
  };
  for (const auto& Case : Cases) {
    TChartSettings Settings;
    Settings.Traces = {{9}};
    EXPECT_FALSE(Settings.Read(Case.Channels, Case.Fixed)) << Case.Channels << " / " << Case.Fixed;
    ASSERT_EQ(Settings.Traces.size(), 1u);
    EXPECT_EQ(Settings.Traces[0].Channel, 9);
  }
}

TEST(ChartView, LiveViewEndsWithTheNewestScan) {
  TFixture F;
  F.Append(1234);
  TChartView View = F.View(400, 300, 2'000'000, false);
  View.Update();
  const int W = View.PlotWidth();
  ASSERT_GT(W, 0);
  EXPECT_EQ(View.ColumnUs(), 2'000'000 / W);
  EXPECT_EQ(View.FromUs() % View.ColumnUs(), 0);
  const int64_t Newest = 1233 * F.StepUs;
  EXPECT_LE(View.ToUs() - View.ColumnUs(), Newest);
  EXPECT_GT(View.ToUs(), Newest);
}

// Scrolling draws only the new columns, yet gives the pixels of a full redraw, with fixed and
// with autoscaled ranges, through gaps, breaks and columns narrower than a scan.
TEST(ChartView, ScrollingEqualsAFullRedraw) {
  for (const bool Fixed : {true, false})
    for (const int64_t Span : {int64_t{3'000'000}, int64_t{40'000'000}, int64_t{1'000'000}}) {
      SCOPED_TRACE("fixed " + std::to_string(Fixed) + ", span " + std::to_string(Span));
      TFixture F;
      F.Append(50);
      TChartView Live = F.View(420, 260, Span, Fixed);
      Live.Update();
      int Scrolled = 0;
      for (int Step = 0; Step < 60; ++Step) {
        F.Append(1 + Step % 9);
        Live.Update();
        Scrolled += Live.LastUpdateScrolled();
        TChartView Fresh = F.View(420, 260, Span, Fixed);
        Fresh.Update();
        ASSERT_EQ(Fresh.FromUs(), Live.FromUs());
        ASSERT_TRUE(SamePixels(Live.Raster(), Fresh.Raster())) << "step " << Step;
      }
      if (Fixed) {
        EXPECT_GT(Scrolled, 30);
      }
    }
}

TEST(ChartView, ScrollingPastTheRingsEndEqualsAFullRedraw) {
  TFixture F;
  F.Append(4900);
  TChartView Live = F.View(300, 200, 60'000'000, true);  // longer than the history holds
  Live.Update();
  for (int Step = 0; Step < 40; ++Step) {
    F.Append(17);
    Live.Update();
    TChartView Fresh = F.View(300, 200, 60'000'000, true);
    Fresh.Update();
    ASSERT_TRUE(SamePixels(Live.Raster(), Fresh.Raster())) << "step " << Step;
  }
}

TEST(ChartView, PauseHoldsZoomAndPanMoveHomeReturns) {
  TFixture F;
  F.Append(1000);
  TChartView View = F.View(400, 300, 4'000'000, true);
  View.Update();
  View.Hold();
  const int64_t From = View.FromUs();
  F.Append(300);
  View.Update();
  EXPECT_EQ(View.FromUs(), From);
  EXPECT_FALSE(View.Live());
  // Further scans beyond the held view change nothing; the pixels are those of a fresh view.
  F.Append(50);
  EXPECT_FALSE(View.Update());
  TChartView Fresh = F.View(400, 300, 4'000'000, true);
  Fresh.Update();
  Fresh.ShowUntil(View.ToUs() - 1);
  Fresh.Update();
  ASSERT_EQ(Fresh.FromUs(), View.FromUs());
  EXPECT_TRUE(SamePixels(View.Raster(), Fresh.Raster()));

  // Zoom in about a column: the time under it stays.
  const int Anchor = 100;
  const int64_t At = View.FromUs() + Anchor * View.ColumnUs();
  View.Zoom(0.5, Anchor);
  View.Update();
  EXPECT_EQ(View.Settings().SpanUs, 2'000'000);
  EXPECT_LE(std::llabs(View.FromUs() + Anchor * View.ColumnUs() - At), View.ColumnUs());

  const int64_t Before = View.FromUs();
  View.Pan(-25);
  View.Update();
  EXPECT_EQ(View.FromUs(), Before - 25 * View.ColumnUs());

  View.GoLive();
  View.Update();
  EXPECT_TRUE(View.Live());
  EXPECT_GT(View.ToUs(), 1299 * F.StepUs);
  EXPECT_EQ(View.Settings().SpanUs, 2'000'000);  // the zoom stays

  // Zoom is kept within its bounds.
  for (int I = 0; I < 100; ++I) View.Zoom(0.5);
  EXPECT_EQ(View.Settings().SpanUs, TChartSettings::MinSpanUs);
}

TEST(ChartView, ValuesInTheUnitOnTheirRows) {
  TFixture F;
  TChannelSetup Setup = F.Table.Setup(3);
  Setup.Name = "Inlet";
  Setup.Unit = "kPa";
  Setup.Scale = 4;
  Setup.Offset = 1;  // 1.25 V reads 6 kPa
  ASSERT_EQ(F.Table.Set(3, Setup), "");
  F.Append(500);
  TChartView View = F.View(300, 200, 2'000'000, false);
  TChartSettings Settings = View.Settings();
  Settings.Traces = {{3, true, 0, 10}};
  View.SetSettings(Settings);
  View.Update();
  const int H = View.PlotHeight();
  const int Row = ValueRow(6.0, 0, 10, H);
  const TPixel Colour = TracePalette()[0];
  const int Last = View.PlotWidth() - 1;
  EXPECT_EQ(View.Raster().Pixel(Last, Row), Colour);
  EXPECT_NE(View.Raster().Pixel(Last, Row - 2), Colour);
  EXPECT_NE(View.Raster().Pixel(Last, Row + 2), Colour);

  View.SetCursor(View.PlotLeft() + Last);
  ASSERT_EQ(View.CursorTexts().size(), 2u);
  EXPECT_EQ(View.CursorTexts()[1], "Inlet: 6.000 kPa");
  bool Legend = false;
  for (const TChartLabel& Label : View.Labels()) Legend |= Label.Text == "Inlet (kPa)";
  EXPECT_TRUE(Legend);
}

TEST(ChartView, AutoscaleCoversWhatIsShown) {
  TFixture F;
  F.Append(2000);
  TChartView View = F.View(500, 300, 20'000'000, false);
  View.Update();
  ASSERT_EQ(View.Ranges().size(), 4u);
  // The ramp runs 0 to 2.99 V; the constant 1.25 V.
  ASSERT_TRUE(View.Ranges()[0] && View.Ranges()[3]);
  EXPECT_LE(View.Ranges()[0]->Lo, 0.0);
  EXPECT_GE(View.Ranges()[0]->Hi, 2.99);
  EXPECT_LT(View.Ranges()[3]->Lo, 1.25);
  EXPECT_GT(View.Ranges()[3]->Hi, 1.25);
}

TEST(ChartView, AChannelWithoutAColumnIsNamedAndNotDrawn) {
  TFixture F;
  F.Append(100);
  F.Source.Column[2] = -1;
  TChartView View = F.View(400, 300, 2'000'000, false);
  View.Update();
  EXPECT_FALSE(View.Ranges()[2].has_value());
  bool Named = false;
  for (const TChartLabel& Label : View.Labels())
    Named |= Label.Text.find("Ch 2 (V) \u2014 no data") != std::string::npos;
  EXPECT_TRUE(Named);
}

// A recording opened back shows all of itself: its first scan in column 0, its last within the
// plot, at the shortest span that holds it; one longer than the widest span shows its start.
struct TShowAllCase {
  const char* Name;
  int Scans;
  int64_t StepUs;
  int LastFrom, LastTo;  // the last scan's column, in columns from the plot's right edge (W - N)
};

TEST(ChartView, ShowAllFitsTheHistoryIntoThePlot) {
  const TShowAllCase Cases[] = {
      {"four seconds", 401, 10'000, 2, 1},
      {"a day", 1441, 60'000'000, 2, 1},
      {"one scan", 1, 10'000, 0, 0},  // the narrowest span: within the plot, far from its end
      {"two scans", 2, 10'000, 0, 0},
      {"beyond a week", 2000, 600'000'000, -1, -1},  // past the right edge
  };
  for (const TShowAllCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFixture F;
    F.StepUs = Case.StepUs;
    F.Append(Case.Scans);
    TChartView View = F.View(560, 300, TChartSettings::DefaultSpanUs, true);
    View.ShowAll();
    View.Update();
    const int W = View.PlotWidth();
    const int64_t D = View.ColumnUs();
    ASSERT_EQ(W, 490);
    EXPECT_FALSE(View.Live());
    EXPECT_EQ(View.FromUs(), 0);  // the first scan's time
    const int64_t Last = (Case.Scans - 1) * Case.StepUs / D;
    if (Case.LastFrom > 0) {
      EXPECT_GE(Last, W - Case.LastFrom);
      EXPECT_LE(Last, W - Case.LastTo);
    } else if (Case.LastFrom == 0) {
      EXPECT_EQ(View.Settings().SpanUs, TChartSettings::MinSpanUs);
      EXPECT_LT(Last, W);
    } else {
      EXPECT_EQ(View.Settings().SpanUs, TChartSettings::MaxSpanUs);
      EXPECT_GE(Last, W);
    }
    // The constant channel's line runs from column 0 to the last scan's column.
    const TPixel Colour = TracePalette()[3];
    const int Row = ValueRow(1.25, -1.5, 3.5, View.PlotHeight());
    const int64_t End = std::min<int64_t>(Last, W - 1);
    for (int X = 0; X < W; ++X)
      ASSERT_EQ(View.Raster().Pixel(X, Row) == Colour, X <= End) << "column " << X;
  }
}

// ShowAll waits for a plot and a scan; a move of the view before then cancels it.
TEST(ChartView, ShowAllWaitsForAScanAndGivesWayToAMove) {
  TFixture F;
  TChartView View = F.View(560, 300, TChartSettings::DefaultSpanUs, true);
  View.ShowAll();
  View.Update();
  F.Append(401);
  View.Update();
  EXPECT_EQ(View.FromUs(), 0);
  EXPECT_LT(View.Settings().SpanUs, TChartSettings::DefaultSpanUs);

  TChartView Moved = F.View(560, 300, TChartSettings::DefaultSpanUs, true);
  Moved.Update();
  const int64_t From = Moved.FromUs();
  Moved.ShowAll();
  Moved.Pan(-3);
  Moved.Update();
  EXPECT_EQ(Moved.Settings().SpanUs, TChartSettings::DefaultSpanUs);
  EXPECT_EQ(Moved.FromUs(), From - 3 * Moved.ColumnUs());
}

// Marks sit on the column of their time as the view moves, drawn beside the raster, never in it.
// Marks taken away while the plot has no room (the pane squeezed) leave nothing that names
// them: their places go with them.
TEST(ChartView, MarksTakenAwayWhileThePlotHasNoRoomLeaveNoPlaces) {
  TFixture F;
  F.Append(1000);
  TChartView View =
      F.View(TChartView::LeftMargin + 200 + TChartView::RightMargin, 200, 2'000'000, true);
  View.SetMarks({{0, cmAlarmRaised, "a"}, {505'000, cmOther, "b"}, {1'000'000, cmOther, "c"}});
  View.ShowUntil(1'999'999);
  View.Update();
  ASSERT_EQ(View.MarkPlaces().size(), 3u);
  View.SetSize(TChartView::LeftMargin + 200 + TChartView::RightMargin, 1);  // no plot at all
  View.Update();
  View.SetMarks({});
  EXPECT_TRUE(View.MarkPlaces().empty());
  EXPECT_TRUE(View.MarkBoxes().empty());
  EXPECT_EQ(View.Description().find("event"), std::string::npos);
  EXPECT_EQ(View.MarkTextAt(TChartView::LeftMargin, View.PlotTop()), "");
}

TEST(ChartView, MarksFollowTheViewAndLeaveThePixelsAlone) {
  TFixture F;
  F.Append(1000);
  // 200 columns of 10 ms: column x holds x × 10 ms up to the next.
  TChartView View =
      F.View(TChartView::LeftMargin + 200 + TChartView::RightMargin, 200, 2'000'000, true);
  TChartView Bare =
      F.View(TChartView::LeftMargin + 200 + TChartView::RightMargin, 200, 2'000'000, true);
  View.SetMarks({{2'000'000, cmOther, "past the end"},
                 {505'000, cmAlarmCleared, "alarm cleared: ch0 back within its limits"},
                 {-1, cmOther, "before the start"},
                 {0, cmAlarmRaised, "alarm raised: ch0 above 1 V"},
                 {1'999'999, cmOther, "run stopped"}});
  for (TChartView* Each : {&View, &Bare}) {
    Each->ShowUntil(1'999'999);
    Each->Update();
  }
  ASSERT_EQ(View.PlotWidth(), 200);
  ASSERT_EQ(View.FromUs(), 0);
  EXPECT_TRUE(SamePixels(View.Raster(), Bare.Raster()));
  EXPECT_TRUE(Bare.MarkBoxes().empty());
  const auto Columns = [&View] {
    std::vector<std::pair<std::string, int>> Shown;
    for (const TChartView::TMarkPlace& Place : View.MarkPlaces())
      Shown.emplace_back(View.Marks()[Place.Index].Text, Place.X - TChartView::LeftMargin);
    return Shown;
  };
  using TShown = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Columns(), (TShown{{"alarm raised: ch0 above 1 V", 0},
                               {"alarm cleared: ch0 back within its limits", 50},
                               {"run stopped", 199}}));

  // Each a triangle under the plot, below the time labels, pointing up at its column, cut at
  // the plot's edge, in its kind's colour.
  const int Foot = View.PlotTop() + View.PlotHeight() + TChartView::BottomMargin - 1;
  EXPECT_EQ(View.MarkFoot(), Foot);
  ASSERT_EQ(View.MarkBoxes().size(), 3u * TChartView::MarkHeight);
  const TChartRect& Base = View.MarkBoxes()[TChartView::MarkHeight];
  EXPECT_EQ(Base.X, TChartView::LeftMargin + 50 - TChartView::MarkHalfWidth);
  EXPECT_EQ(Base.Width, 2 * TChartView::MarkHalfWidth + 1);
  EXPECT_EQ(Base.Y, Foot);
  EXPECT_EQ(Base.Colour, TChartView::MarkColour(cmAlarmCleared));
  const TChartRect& Tip = View.MarkBoxes()[2 * TChartView::MarkHeight - 1];
  EXPECT_EQ(Tip.X, TChartView::LeftMargin + 50);
  EXPECT_EQ(Tip.Width, 1);
  EXPECT_EQ(Tip.Y, Foot - TChartView::MarkHeight + 1);
  const TChartRect& Cut = View.MarkBoxes()[0];
  EXPECT_EQ(Cut.X, TChartView::LeftMargin);
  EXPECT_EQ(Cut.Width, TChartView::MarkHalfWidth + 1);
  EXPECT_EQ(Cut.Colour, TChartView::MarkColour(cmAlarmRaised));
  EXPECT_NE(TChartView::MarkColour(cmAlarmRaised), TChartView::MarkColour(cmAlarmCleared));
  EXPECT_NE(TChartView::MarkColour(cmOther), TChartView::MarkColour(cmAlarmRaised));

  // The fixture's clock reads 22:13:20.000 at time 0.
  EXPECT_EQ(View.MarkTextAt(TChartView::LeftMargin + 52, Foot),
            "22:13:20.505 alarm cleared: ch0 back within its limits");
  EXPECT_EQ(View.MarkTextAt(TChartView::LeftMargin + 55, Foot), "");
  EXPECT_EQ(View.MarkTextAt(TChartView::LeftMargin + 50, View.PlotTop()), "");
  const std::string Description = View.Description();
  EXPECT_NE(Description.find("; paused; 3 events: 22:13:20.000 alarm raised: ch0 above 1 V; "
                             "22:13:20.505 alarm cleared: ch0 back within its limits; "
                             "22:13:21.999 run stopped"),
            std::string::npos)
      << Description;
  EXPECT_EQ(Description.rfind(Bare.Description(), 0), 0u);

  // A pan of 10 columns and a zoom out about the middle move the marks with the times.
  View.Pan(10);
  View.Update();
  EXPECT_EQ(Columns(), (TShown{{"alarm cleared: ch0 back within its limits", 40},
                               {"run stopped", 189},
                               {"past the end", 190}}));
  View.Zoom(2);
  View.Update();
  // 20 ms columns from -0.9 s.
  ASSERT_EQ(View.FromUs(), -900'000);
  EXPECT_EQ(Columns(), (TShown{{"before the start", 44},
                               {"alarm raised: ch0 above 1 V", 45},
                               {"alarm cleared: ch0 back within its limits", 70},
                               {"run stopped", 144},
                               {"past the end", 145}}));
}

TEST(ChartView, CentreOnPutsATimeInTheMiddleAtTheSpanShown) {
  TFixture F;
  F.Append(1000);
  TChartView View =
      F.View(TChartView::LeftMargin + 200 + TChartView::RightMargin, 200, 2'000'000, true);
  View.Update();
  ASSERT_TRUE(View.Live());
  View.CentreOn(5'003'000);
  View.Update();
  EXPECT_FALSE(View.Live());
  EXPECT_EQ(View.ColumnUs(), 10'000);
  EXPECT_EQ(View.FromUs(), 4'000'000);
  // Zoomed in first, the span stays.
  View.Zoom(0.5);
  View.CentreOn(1'000'000);
  View.Update();
  EXPECT_EQ(View.ColumnUs(), 5'000);
  EXPECT_EQ(View.FromUs(), 500'000);
}
