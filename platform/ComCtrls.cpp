#include "ComCtrls.h"

#include "QtSupport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace {

// The bar's own widget class, so the accessibility factory can tell it from other widgets.
class TStatusBarWidget final : public QWidget {};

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
}

TStatusBar::~TStatusBar() = default;

QWidget* TStatusBar::Widget() const { return FWidget.get(); }

void TStatusBar::AddPanel(int Width) {
  auto* Label = new QLabel(FWidget.get());
  Label->setFrameShape(QFrame::Panel);
  Label->setFrameShadow(QFrame::Sunken);
  Label->setContentsMargins(2, 0, 2, 0);
  auto* Layout = static_cast<QHBoxLayout*>(FWidget->layout());
  // Only the last panel stretches: the ones before it keep their widths.
  if (!FLabels.empty()) {
    Layout->setStretch(Layout->count() - 1, 0);
    FLabels.back()->setFixedWidth(FLabels.back()->property("PanelWidth").toInt());
  }
  Label->setProperty("PanelWidth", Width);
  Label->setMinimumWidth(0);
  Layout->addWidget(Label, 1);
  FLabels.push_back(Label);
  FTexts.emplace_back();
}

void TStatusBar::SetPanelText(int Index, const std::string& Value) {
  std::string& Text = FTexts.at(static_cast<std::size_t>(Index));
  if (Value == Text) return;
  Text = Value;
  // The label tells assistive technology that its name (its text) changed.
  FLabels[static_cast<std::size_t>(Index)]->setText(ToQString(Value));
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
