#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "RecordingMeta.h"
#include "RecordingStatistics.h"
#include "RunningStats.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Equal, an undefined figure (NaN) equal to another.
void ExpectFigures(const TStatsFigures& Got, const TStatsFigures& Want) {
  const auto Same = [](double A, double B) { return (std::isnan(A) && std::isnan(B)) || A == B; };
  EXPECT_EQ(Got.Count, Want.Count);
  EXPECT_EQ(Got.Unwritten, Want.Unwritten);
  EXPECT_EQ(Got.NonFinite, Want.NonFinite);
  EXPECT_PRED2(Same, Got.Min, Want.Min);
  EXPECT_PRED2(Same, Got.Max, Want.Max);
  EXPECT_PRED2(Same, Got.Mean, Want.Mean);
  EXPECT_PRED2(Same, Got.Last, Want.Last);
  // Joined from parts, a deviation may differ in its last bits.
  const auto Near = [](double A, double B) {
    return A == B || (std::isnan(A) && std::isnan(B)) ||
           std::fabs(A - B) <= 1e-12 * std::fmax(1, B);
  };
  EXPECT_PRED2(Near, Got.SampleStdDev, Want.SampleStdDev);
  EXPECT_PRED2(Near, Got.PopulationStdDev, Want.PopulationStdDev);
}

std::string Row(int Scan, const std::string& Readings) {
  return std::to_string(Scan) + ",2024-05-01T12:14:56.789Z," + Readings + "\n";
}

// The figures the recorder's --summary gives for the same readings, fed as the session feeds
// them: an empty entry for an unwritten one.
TEST(PlaybackStatistics, EachColumnsFiguresAreTheRecordersFromTheSameReadings) {
  constexpr std::optional<double> Unwritten;
  const std::vector<std::vector<std::optional<double>>> Columns = {
      {1.5, Unwritten, NaN, -9.998, 0.062, Inf, 3.25},
      {-Inf, 1e300, Unwritten, Unwritten, 2, 2, -1e-3},
  };
  const char* const Texts[][7] = {
      {"1.5", "", "NaN", "-9.998", "0.062", "+Inf", "3.25"},
      {"-Inf", "1E300", "", "", "2", "2", "-0.001"},
  };
  std::string Text = "scan,time,ch0,Inlet\n";
  for (int Scan = 0; Scan < 7; ++Scan)
    Text += Row(Scan, std::string(Texts[0][Scan]) + "," + Texts[1][Scan]);
  TColumnMeta Inlet;
  Inlet.Channel = 9;
  Inlet.Name = "Inlet";
  Inlet.Unit = "kPa";
  TColumnMeta Volts;
  Volts.Name = "ch0";
  TRecordingMeta Meta;
  Meta.Columns = {Volts, Inlet};

  const TRecordingFigures Figures = RecordingStatisticsBytes(Text, "f.csv", MetaText(Meta));
  ASSERT_EQ(Figures.Error, "");
  EXPECT_EQ(Figures.Note, "");
  EXPECT_EQ(Figures.Scans, 7u);
  ASSERT_EQ(Figures.Rows.size(), 2u);
  EXPECT_EQ(Figures.Rows[1].Channel, 9);
  EXPECT_EQ(Figures.Rows[1].Name, "Inlet");
  EXPECT_EQ(Figures.Rows[1].Unit, "kPa");
  EXPECT_EQ(Figures.Rows[0].Unit, "V");
  for (std::size_t Column = 0; Column < Columns.size(); ++Column) {
    SCOPED_TRACE(Column);
    TRunningStats Stats;
    for (const std::optional<double>& Reading : Columns[Column])
      Stats.Add(Reading.value_or(0.0), Reading.has_value());
    ExpectFigures(Figures.Rows[Column].Figures, Stats.Figures());
  }
}

// A recorder's --summary never meets 42 (the unwritten marker's number) as a reading in volts;
// a file in a unit may well hold it.
TEST(PlaybackStatistics, FortyTwoInAFileIsAReadingLikeAnyOther) {
  const std::string Text = "scan,time,a,b,c\n" + Row(0, "40,44,42") + Row(1, "42,42,42") +
                           Row(2, ",,") + Row(3, "44,NaN,42");
  const TRecordingFigures Figures = RecordingStatisticsBytes(Text, "f.csv", std::nullopt);
  ASSERT_EQ(Figures.Error, "");
  ASSERT_EQ(Figures.Rows.size(), 3u);
  TStatsFigures A;
  A.Count = 3;
  A.Min = 40;
  A.Max = 44;
  A.Mean = 42;
  A.SampleStdDev = 2;
  A.PopulationStdDev = std::sqrt(8.0 / 3);
  A.Last = 44;
  A.Unwritten = 1;
  ExpectFigures(Figures.Rows[0].Figures, A);
  TStatsFigures B = A;
  B.Count = 2;
  B.Min = 42;
  B.Mean = 43;
  B.SampleStdDev = std::sqrt(2.0);
  B.PopulationStdDev = 1;
  B.Last = 42;  // the newest finite reading
  B.NonFinite = 1;
  ExpectFigures(Figures.Rows[1].Figures, B);
  TStatsFigures C = A;
  C.Count = 3;
  C.Min = C.Max = C.Mean = C.Last = 42;
  C.SampleStdDev = C.PopulationStdDev = 0;
  ExpectFigures(Figures.Rows[2].Figures, C);
}

TEST(PlaybackStatistics, AFaultEndsTheFiguresWithANoteOrAnError) {
  const std::string Header = "scan,time,a\n";
  const TRecordingFigures Cut =
      RecordingStatisticsBytes(Header + Row(0, "1") + Row(1, "3") + "2,2024", "f.csv", {});
  EXPECT_EQ(Cut.Error, "");
  EXPECT_EQ(Cut.Note,
            "f.csv:4: the last line has no line end (the recording was cut short); the 2 scans "
            "before this line were read");
  ASSERT_EQ(Cut.Rows.size(), 1u);
  EXPECT_EQ(Cut.Rows[0].Figures.Count, 2u);
  EXPECT_EQ(Cut.Rows[0].Figures.Mean, 2);

  const TRecordingFigures None = RecordingStatisticsBytes(Header, "f.csv", {});
  EXPECT_EQ(None.Error, "f.csv:1: a header and no scans");
  EXPECT_TRUE(None.Rows.empty());
}

}  // namespace
