// The Statistics window: each shown channel's figures in its unit, texts formatted as the
// readout's, a window that leaves the main one usable, and repeated updates that touch only the
// cells whose text changed.
#include "Grids.h"
#include "StatisticsView.h"

#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A channel the board left unwritten in a scan.
constexpr std::optional<double> Unwritten;

using TRow = std::vector<std::string>;

TChannelTable SmallTable() {
  TChannelTable Table;
  // A negative scale: the least reading in volts is the greatest value in the unit.
  EXPECT_EQ(Table.Set(0, {"Inlet", "kPa", -25, 100, std::nullopt, std::nullopt, true}), "");
  for (int Channel = 4; Channel < ChannelCount; ++Channel) {
    TChannelSetup Hidden;
    Hidden.Shown = false;
    EXPECT_EQ(Table.Set(Channel, Hidden), "");
  }
  TChannelSetup Hidden;
  Hidden.Shown = false;
  EXPECT_EQ(Table.Set(1, Hidden), "");
  return Table;
}

// Channels 0 to 3 read the given volts, every other one 0.
void AddScan(TChannelStatistics& Statistics, std::vector<std::optional<double>> Volts) {
  TScanFrame Frame;
  Frame.Ok = true;
  Frame.Readings.fill(0.0);
  Frame.Written = TWrittenChannels::All();
  for (std::size_t Channel = 0; Channel < Volts.size(); ++Channel) {
    Frame.Readings[Channel] = Volts[Channel].value_or(NaN);
    Frame.Written.Set(static_cast<int>(Channel), Volts[Channel].has_value());
  }
  Statistics.Scan(Frame);
}

// Channel 0: 1, 2, 5 V; channel 2: 0.5 V once, then not a number, then unwritten; channel 3
// never written.
TChannelStatistics SmallStatistics() {
  TChannelStatistics Statistics;
  AddScan(Statistics, {1, 7, 0.5, Unwritten});
  AddScan(Statistics, {2, 7, NaN, Unwritten});
  AddScan(Statistics, {5, 7, Unwritten, Unwritten});
  return Statistics;
}

std::vector<TRow> Rows(const TStringGrid& Grid) {
  std::vector<TRow> Rows;
  for (int Row = 0; Row < Grid.RowCount(); ++Row) {
    TRow& Texts = Rows.emplace_back();
    for (int Column = 0; Column < Grid.ColCount(); ++Column)
      Texts.push_back(Grid.Cell(Row, Column));
  }
  return Rows;
}

// The cells the grid's model reports changed while Act runs.
template <class F>
std::set<std::pair<int, int>> ChangedCells(const TStringGrid& Grid, F Act) {
  QAbstractItemModel* Model = static_cast<QTableView*>(Grid.Widget())->model();
  std::set<std::pair<int, int>> Changed;
  const auto Connection =
      QObject::connect(Model, &QAbstractItemModel::dataChanged,
                       [&Changed](const QModelIndex& First, const QModelIndex& Last) {
                         for (int Row = First.row(); Row <= Last.row(); ++Row)
                           for (int Column = First.column(); Column <= Last.column(); ++Column)
                             Changed.insert({Row, Column});
                       });
  Act();
  QObject::disconnect(Connection);
  return Changed;
}

TEST(StatisticsView, ShowsTheShownChannelsFiguresInTheirUnits) {
  TStatisticsView View(nullptr);
  View.Update(SmallStatistics(), SmallTable(), ",");
  const TStringGrid& Grid = *View.Grid();
  ASSERT_EQ(Grid.ColCount(), scColumnCount);
  const TRow Titles = {"Channel", "Name", "Unit", "Count",     "Min",       "Max",
                       "Mean",    "SD",   "Last", "Unwritten", "Non-finite"};
  auto* Model = static_cast<QTableView*>(Grid.Widget())->model();
  for (int Column = 0; Column < scColumnCount; ++Column)
    EXPECT_EQ(Model->headerData(Column, Qt::Horizontal).toString().toStdString(),
              Titles[static_cast<std::size_t>(Column)]);
  // Channel 0 in kPa: 75, 50, -25; its sample deviation 25 × 2.0817 V. Channel 1 is hidden.
  const std::vector<TRow> Expected = {
      {"0", "Inlet", "kPa", "3", "-25", "75", "33,333", "52,042", "-25", "0", "0"},
      {"2", "Ch 2", "V", "1", "0,5", "0,5", "0,5", "", "0,5", "1", "1"},
      {"3", "Ch 3", "V", "0", "", "", "", "", "", "3", "0"},
  };
  EXPECT_EQ(Rows(Grid), Expected);
}

TEST(StatisticsView, FollowsTheTableAndTouchesOnlyChangedCells) {
  TStatisticsView View(nullptr);
  TChannelStatistics Statistics = SmallStatistics();
  TChannelTable Table = SmallTable();
  const TStringGrid& Grid = *View.Grid();
  View.Update(Statistics, Table, ".");

  EXPECT_TRUE(ChangedCells(Grid, [&] { View.Update(Statistics, Table, "."); }).empty());

  // A scan that leaves channel 0's least and greatest alone changes only the rest of its row,
  // and the counts of the other rows.
  AddScan(Statistics, {2, 7, Unwritten, Unwritten});
  const std::set<std::pair<int, int>> Changed =
      ChangedCells(Grid, [&] { View.Update(Statistics, Table, "."); });
  const std::set<std::pair<int, int>> Expected = {{0, scCount}, {0, scMean},      {0, scStdDev},
                                                  {0, scLast},  {1, scUnwritten}, {2, scUnwritten}};
  EXPECT_EQ(Changed, Expected);

  // Showing channel 1 again puts its row between 0 and 2, none of 2's texts left behind.
  TChannelSetup Shown;
  ASSERT_EQ(Table.Set(1, Shown), "");
  View.Update(Statistics, Table, ".");
  const std::vector<TRow> Rows4 = Rows(Grid);
  ASSERT_EQ(Rows4.size(), 4u);
  EXPECT_EQ(Rows4[1], (TRow{"1", "Ch 1", "V", "4", "7", "7", "7", "0", "7", "0", "0"}));
  EXPECT_EQ(Rows4[3], (TRow{"3", "Ch 3", "V", "0", "", "", "", "", "", "4", "0"}));

  // Hiding it and channel 3 drops the last rows and moves channel 2 back up.
  TChannelSetup Hidden;
  Hidden.Shown = false;
  ASSERT_EQ(Table.Set(1, Hidden), "");
  ASSERT_EQ(Table.Set(3, Hidden), "");
  View.Update(Statistics, Table, ".");
  const std::vector<TRow> Rows2 = Rows(Grid);
  ASSERT_EQ(Rows2.size(), 2u);
  EXPECT_EQ(Rows2[1], (TRow{"2", "Ch 2", "V", "1", "0.5", "0.5", "0.5", "", "0.5", "2", "1"}));
}

TEST(StatisticsView, IsAModelessWindowWhoseResetButtonCallsOnReset) {
  TStatisticsView View(nullptr);
  int Resets = 0;
  View.OnReset = [&Resets] { ++Resets; };
  EXPECT_FALSE(View.Showing());
  View.Show();
  ASSERT_TRUE(View.Showing());
  QWidget* Window = View.Grid()->Widget()->window();
  EXPECT_EQ(Window->windowTitle(), "Statistics");
  EXPECT_FALSE(Window->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(Window->testAttribute(Qt::WA_QuitOnClose));
  // A second Show raises the same window.
  View.Show();
  EXPECT_TRUE(View.Showing());

  QPushButton* Reset = nullptr;
  for (auto* Button : Window->findChildren<QPushButton*>())
    if (Button->text() == "&Reset") Reset = Button;
  ASSERT_NE(Reset, nullptr);
  Reset->click();
  EXPECT_EQ(Resets, 1);
  Window->close();
  EXPECT_FALSE(View.Showing());
}

}  // namespace
