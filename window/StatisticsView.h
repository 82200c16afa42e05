// The Statistics window: each shown channel's running figures in its unit, in a read-only grid
// that stays open beside the main window while scans go on.
#pragma once

#include "ChannelStatistics.h"
#include "ChannelTable.h"
#include "Classes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TGridDialog;
class TStringGrid;

enum TStatisticsColumn {
  scChannel,
  scName,
  scUnit,
  scCount,
  scMin,
  scMax,
  scMean,
  scStdDev,  // the sample standard deviation
  scLast,
  scUnwritten,
  scNonFinite,
  scColumnCount
};

class TStatisticsView : public TComponent {
 public:
  explicit TStatisticsView(TComponent* AOwner);
  ~TStatisticsView() override;

  // Opens the window, or raises it when open.
  void Show();
  bool Showing() const;

  // One row per channel the table shows, its figures in the channel's unit with the user's
  // decimal separator; an undefined figure is an empty cell. Only texts that changed since the
  // last call reach the grid, so it is cheap enough for every repaint of the readout.
  void Update(const TChannelStatistics& Statistics, const TChannelTable& Table,
              std::string_view DecimalSeparator);

  // The Reset button.
  std::function<void()> OnReset;

  TStringGrid* Grid() const;

 private:
  // Gives the cell the text in FScratch unless it holds it already.
  void Put(int Row, int Column);

  TGridDialog* FDialog;
  std::vector<std::string> FTexts;  // what each cell holds, row by row
  std::string FScratch;
};
