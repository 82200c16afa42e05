#include "StockWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "SysUtils.h"

namespace {

constexpr int RowHeight = 16;
constexpr int LabelWidth = 80;

QHBoxLayout* TightRow(QWidget* Owner) {
  auto* Layout = new QHBoxLayout(Owner);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  return Layout;
}

}  // namespace

TStockWindow::TStockWindow(TAcquisition Acquisition)
    : FAcquisition(std::move(Acquisition)), FArea(std::make_unique<QScrollArea>()) {
  QFont Font(QStringLiteral("MS Sans Serif"));
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(11);
  FArea->setFont(Font);
  FArea->setFrameShape(QFrame::NoFrame);
  FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FArea->setWidgetResizable(true);
  FArea->resize(300, 400);

  auto* Content = new QWidget;
  auto* Column = new QVBoxLayout(Content);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);

  auto* Strip = new QWidget;
  Strip->setFixedHeight(25);
  auto* StripRow = TightRow(Strip);
  auto* Button = new QPushButton(QStringLiteral("&Scan"));
  Button->setFixedWidth(73);
  QObject::connect(Button, &QPushButton::clicked, [this] { Scan(); });
  FStatus = new QLabel;
  FStatus->setAlignment(Qt::AlignCenter);
  StripRow->addWidget(Button);
  StripRow->addWidget(FStatus, 1);
  Column->addWidget(Strip);

  const TBringUpResult Result = FAcquisition.BringUp();
  for (std::size_t C = 0; C < ChannelCount; ++C) {
    auto* Row = new QWidget;
    Row->setFixedHeight(RowHeight);
    auto* Cells = TightRow(Row);
    FLabels[C] = new QLabel;
    FLabels[C]->setFixedWidth(LabelWidth);
    FBars[C] = new QProgressBar;
    FBars[C]->setTextVisible(false);
    if (Result.Ranges) FBars[C]->setRange((*Result.Ranges)[C].Min, (*Result.Ranges)[C].Max);
    FBars[C]->setValue(0);
    Cells->addWidget(FLabels[C]);
    Cells->addWidget(FBars[C], 1);
    Column->addWidget(Row);
  }
  FArea->setWidget(Content);
  FStatus->setText(QString::fromStdString(Result.StatusText));
  FDecimalSeparator = LocaleDecimalSeparator();
}

void TStockWindow::Show() { FArea->show(); }

void TStockWindow::Scan() {
  FAcquisition.Scan(FDecimalSeparator, FScan);
  if (!FScan.Ok) {
    FStatus->setText(QString::fromStdString(FScan.StatusText));
    return;
  }
  for (std::size_t C = 0; C < ChannelCount; ++C) {
    FLabels[C]->setText(QString::fromStdString(FScan.Channels[C].Caption));
    FBars[C]->setValue(FScan.Channels[C].Position);
  }
}

QImage TStockWindow::Grab() const { return FArea->grab().toImage(); }
