// The black-box peer of the Scan press (bench/press_run.sh): a 300 x 400 window built from stock
// Qt widgets only, a strip with a Scan button and a label over 128 rows of an 80-pixel QLabel and
// a QProgressBar without text in a scroll area. Each press sets every label and every bar.
// With --still, a press sets nothing: what is left is the press's own floor in Qt and X (the
// key events, the shortcut, the button's repaint and flush), which no painting of rows can
// undercut.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace {

constexpr int Rows = 128;
constexpr int RowHeight = 16;
constexpr int LabelWidth = 80;
constexpr int BarSteps = 4096;

QHBoxLayout* TightRow(QWidget* Owner) {
  auto* Layout = new QHBoxLayout(Owner);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  return Layout;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  const bool Still = QApplication::arguments().contains(QStringLiteral("--still"));
  QScrollArea Area;
  Area.setWindowTitle(Still ? QStringLiteral("StillPeer") : QStringLiteral("StockPeer"));
  QFont Font(QStringLiteral("MS Sans Serif"));
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(11);
  Area.setFont(Font);
  Area.setFrameShape(QFrame::NoFrame);
  Area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Area.setWidgetResizable(true);
  Area.resize(300, 400);

  auto* Content = new QWidget;
  auto* Column = new QVBoxLayout(Content);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  auto* Strip = new QWidget;
  Strip->setFixedHeight(25);
  auto* StripRow = TightRow(Strip);
  auto* Button = new QPushButton(QStringLiteral("&Scan"));
  Button->setFixedWidth(73);
  auto* Status = new QLabel(QStringLiteral("Board ready"));
  Status->setAlignment(Qt::AlignCenter);
  StripRow->addWidget(Button);
  StripRow->addWidget(Status, 1);
  Column->addWidget(Strip);

  std::array<QLabel*, Rows> Labels{};
  std::array<QProgressBar*, Rows> Bars{};
  for (int C = 0; C < Rows; ++C) {
    auto* Row = new QWidget;
    Row->setFixedHeight(RowHeight);
    auto* Cells = TightRow(Row);
    Labels[C] = new QLabel;
    Labels[C]->setFixedWidth(LabelWidth);
    Bars[C] = new QProgressBar;
    Bars[C]->setTextVisible(false);
    Bars[C]->setRange(0, BarSteps);
    Bars[C]->setValue(0);
    Cells->addWidget(Labels[C]);
    Cells->addWidget(Bars[C], 1);
    Column->addWidget(Row);
  }
  Area.setWidget(Content);

  // Readings that change with every press, formatted as a reading is.
  int Press = 0;
  QObject::connect(Button, &QPushButton::clicked, [&] {
    if (Still) return;
    ++Press;
    for (int C = 0; C < Rows; ++C) {
      const double Volts = 5.0 * std::sin(0.01 * Press + 0.05 * C);
      Labels[C]->setText(QString::number(Volts, 'f', 4) + QStringLiteral(" V"));
      Bars[C]->setValue(static_cast<int>((Volts + 5.0) / 10.0 * BarSteps));
    }
  });
  Area.show();
  return QApplication::exec();
}
