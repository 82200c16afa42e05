// The main window as a C++ developer would build it from stock Qt widgets: a strip with a push
// button and a status label over 128 rows of a QLabel and a QProgressBar, in a scroll area of
// the same 300 x 400 client size and font. The yardstick for our window.
#pragma once

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <array>
#include <memory>

#include "Acquisition.h"

class TStockWindow {
 public:
  // Brings up the board as our window does and takes its ranges for the bars.
  explicit TStockWindow(TAcquisition Acquisition);

  void Show();
  // One Scan press: read the board, set every row's text and bar.
  void Scan();
  QImage Grab() const;

 private:
  TAcquisition FAcquisition;
  std::unique_ptr<QScrollArea> FArea;
  QLabel* FStatus = nullptr;
  std::array<QLabel*, ChannelCount> FLabels{};
  std::array<QProgressBar*, ChannelCount> FBars{};
  std::string FDecimalSeparator;
  TScanResult FScan;
};
