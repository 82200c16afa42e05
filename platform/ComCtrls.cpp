#include "ComCtrls.h"

#include "QtSupport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QSlider>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <functional>

namespace {

// The bar's own widget class, so the accessibility factory can tell it from other widgets.
class TStatusBarWidget final : public QWidget {
 public:
  std::function<void()> OnResize;

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    if (OnResize) Dispatch([this] { OnResize(); });
  }
};

// Assistive technology sees the bar as a status bar, its panels (labels) as its children. The
// bar keeps a layout of its own rather than being a QStatusBar, whose spacing, item frames and
// size grip would change how it looks.
QAccessibleInterface* StatusBarAccessible(const QString& /*ClassName*/, QObject* Object) {
  auto* Bar = dynamic_cast<TStatusBarWidget*>(Object);
  return Bar != nullptr ? new QAccessibleWidget(Bar, QAccessible::StatusBar) : nullptr;
}

}  // namespace

TStatusBar::TStatusBar(TComponent* AOwner)
    : TComponent(AOwner), FWidget(std::make_unique<TStatusBarWidget>()) {
  // Once per process; Qt asks the factories before its own.
  static const bool FactoryInstalled = (QAccessible::installFactory(StatusBarAccessible), true);
  (void)FactoryInstalled;
  auto* Layout = new QHBoxLayout(FWidget.get());
  Layout->setContentsMargins(0, 1, 0, 0);
  Layout->setSpacing(2);
  static_cast<TStatusBarWidget*>(FWidget.get())->OnResize = [this] { FitPanels(); };
}

TStatusBar::~TStatusBar() = default;

QWidget* TStatusBar::Widget() const { return FWidget.get(); }

void TStatusBar::AddPanel(int Width) {
  auto* Label = new QLabel(FWidget.get());
  Label->setFrameShape(QFrame::Panel);
  Label->setFrameShadow(QFrame::Sunken);
  Label->setContentsMargins(2, 0, 2, 0);
  auto* Layout = static_cast<QHBoxLayout*>(FWidget->layout());
  // Only the last panel stretches: the ones before it keep the widths FitPanels gives them.
  if (!FLabels.empty()) Layout->setStretch(Layout->count() - 1, 0);
  // Set, so the layout may narrow the last panel below its text rather than overflow the bar.
  Label->setMinimumWidth(1);
  Layout->addWidget(Label, 1);
  FLabels.push_back(Label);
  FWidths.push_back(Width);
  FTexts.emplace_back();
  FitPanels();
}

int TStatusBar::PanelWidth(int Index) const {
  return FLabels.at(static_cast<std::size_t>(Index))->width();
}

int TStatusBar::PanelTextWidth(int Index) const {
  const QLabel* Label = FLabels.at(static_cast<std::size_t>(Index));
  return Label->text().isEmpty() ? 0 : Label->sizeHint().width();
}

void TStatusBar::FitPanels() {
  if (FLabels.empty()) return;
  const std::size_t Last = FLabels.size() - 1;
  const auto* Layout = static_cast<QHBoxLayout*>(FWidget->layout());
  const QMargins Margins = Layout->contentsMargins();
  // What the bar has for the panels before the last, once the last has its text's room.
  int Spare = FWidget->width() - Margins.left() - Margins.right() -
              Layout->spacing() * static_cast<int>(Last) - PanelTextWidth(static_cast<int>(Last));
  std::vector<int> Widths(Last);
  for (std::size_t I = 0; I < Last; ++I) {
    Widths[I] = FWidths[I];
    Spare -= Widths[I];
  }
  // The room left widens the panels whose texts need it, the first first.
  for (std::size_t I = 0; I < Last && Spare > 0; ++I) {
    const int Grow = std::clamp(PanelTextWidth(static_cast<int>(I)) - Widths[I], 0, Spare);
    Widths[I] += Grow;
    Spare -= Grow;
  }
  for (std::size_t I = 0; I < Last; ++I)
    if (FLabels[I]->minimumWidth() != Widths[I] || FLabels[I]->maximumWidth() != Widths[I])
      FLabels[I]->setFixedWidth(Widths[I]);
}

void TStatusBar::SetPanelText(int Index, const std::string& Value) {
  std::string& Text = FTexts.at(static_cast<std::size_t>(Index));
  if (Value == Text) return;
  Text = Value;
  // The label tells assistive technology that its name (its text) changed.
  FLabels[static_cast<std::size_t>(Index)]->setText(ToQString(Value));
  FitPanels();
}

// ---- TTrackBar ----

namespace {

int ToInt(std::int64_t Value) {
  return static_cast<int>(std::clamp<std::int64_t>(Value, INT_MIN, INT_MAX));
}

QSlider* SliderOf(const TWinControl* Control) { return static_cast<QSlider*>(Control->Widget()); }

}  // namespace

TTrackBar::TTrackBar(TComponent* AOwner)
    : TWinControl(AOwner, [](TWinControl*) -> QWidget* { return new QSlider(Qt::Horizontal); }) {
  SetBounds(0, 0, 150, 25);
  QSlider* Slider = SliderOf(this);
  Slider->setRange(0, 10);
  QObject::connect(Slider, &QSlider::valueChanged, [this] {
    if (!FUpdating && OnChange) Dispatch([this] { OnChange(this); });
  });
}

std::int64_t TTrackBar::Min() const { return SliderOf(this)->minimum(); }
std::int64_t TTrackBar::Max() const { return SliderOf(this)->maximum(); }
std::int64_t TTrackBar::Position() const { return SliderOf(this)->value(); }

void TTrackBar::SetMin(std::int64_t Value) {
  FUpdating = true;
  SliderOf(this)->setMinimum(ToInt(Value));
  FUpdating = false;
}

void TTrackBar::SetMax(std::int64_t Value) {
  FUpdating = true;
  SliderOf(this)->setMaximum(ToInt(Value));
  FUpdating = false;
}

void TTrackBar::SetPosition(std::int64_t Value) {
  FUpdating = true;
  SliderOf(this)->setValue(ToInt(Value));
  FUpdating = false;
}

int TTrackBar::LineSize() const { return SliderOf(this)->singleStep(); }
void TTrackBar::SetLineSize(int Value) { SliderOf(this)->setSingleStep(Value); }
int TTrackBar::PageSize() const { return SliderOf(this)->pageStep(); }
void TTrackBar::SetPageSize(int Value) { SliderOf(this)->setPageStep(Value); }

void TTrackBar::SetAccessibleName(const std::string& Value) {
  const QString Name = ToQString(Value);
  if (Name != Widget()->accessibleName()) Widget()->setAccessibleName(Name);
}
