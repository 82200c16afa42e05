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
#include <vector>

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
// A panel hidden while it has nothing to say is left out of the children.
class TStatusBarAccessible final : public QAccessibleWidget {
 public:
  explicit TStatusBarAccessible(QWidget* Bar) : QAccessibleWidget(Bar, QAccessible::StatusBar) {}

  int childCount() const override { return static_cast<int>(Panels().size()); }
  QAccessibleInterface* child(int Index) const override {
    const std::vector<QWidget*> Shown = Panels();
    if (Index < 0 || Index >= static_cast<int>(Shown.size())) return nullptr;
    return QAccessible::queryAccessibleInterface(Shown[static_cast<std::size_t>(Index)]);
  }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    const std::vector<QWidget*> Shown = Panels();
    const auto Found = std::find(Shown.begin(), Shown.end(), Child->object());
    return Found == Shown.end() ? -1 : static_cast<int>(Found - Shown.begin());
  }

 private:
  std::vector<QWidget*> Panels() const {
    std::vector<QWidget*> Shown;
    for (QObject* Child : widget()->children())
      if (auto* Panel = qobject_cast<QWidget*>(Child); Panel != nullptr && !Panel->isHidden())
        Shown.push_back(Panel);
    return Shown;
  }
};

QAccessibleInterface* StatusBarAccessible(const QString& /*ClassName*/, QObject* Object) {
  auto* Bar = dynamic_cast<TStatusBarWidget*>(Object);
  return Bar != nullptr ? new TStatusBarAccessible(Bar) : nullptr;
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
  FHiddenWhenEmpty.push_back(false);
  FitPanels();
}

void TStatusBar::AddPanelHiddenWhenEmpty(int Width) {
  AddPanel(Width);
  FHiddenWhenEmpty.back() = true;
  FLabels.back()->hide();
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
  // The panels on the bar: a hidden one takes neither room nor spacing.
  std::vector<std::size_t> Shown;
  for (std::size_t I = 0; I < FLabels.size(); ++I)
    if (!FLabels[I]->isHidden()) Shown.push_back(I);
  if (Shown.empty()) return;
  const std::size_t Last = Shown.back();
  const auto* Layout = static_cast<QHBoxLayout*>(FWidget->layout());
  const QMargins Margins = Layout->contentsMargins();
  // What the bar has for the panels before the last, once the last has its text's room.
  int Spare = FWidget->width() - Margins.left() - Margins.right() -
              Layout->spacing() * static_cast<int>(Shown.size() - 1) -
              PanelTextWidth(static_cast<int>(Last));
  std::vector<int> Widths(Shown.size() - 1);
  for (std::size_t I = 0; I + 1 < Shown.size(); ++I) {
    Widths[I] = FWidths[Shown[I]];
    Spare -= Widths[I];
  }
  // The room left widens the panels whose texts need it, the first first.
  for (std::size_t I = 0; I + 1 < Shown.size() && Spare > 0; ++I) {
    const int Grow = std::clamp(PanelTextWidth(static_cast<int>(Shown[I])) - Widths[I], 0, Spare);
    Widths[I] += Grow;
    Spare -= Grow;
  }
  for (std::size_t I = 0; I + 1 < Shown.size(); ++I) {
    QLabel* Label = FLabels[Shown[I]];
    if (Label->minimumWidth() != Widths[I] || Label->maximumWidth() != Widths[I])
      Label->setFixedWidth(Widths[I]);
  }
  // The last one shown stretches over the rest, whatever it was fixed to before.
  auto* Row = static_cast<QHBoxLayout*>(FWidget->layout());
  for (std::size_t I = 0; I < FLabels.size(); ++I) {
    const int Stretch = I == Last ? 1 : 0;
    if (Row->stretch(static_cast<int>(I)) != Stretch) Row->setStretch(static_cast<int>(I), Stretch);
  }
  QLabel* Stretching = FLabels[Last];
  if (Stretching->minimumWidth() != 1 || Stretching->maximumWidth() != QWIDGETSIZE_MAX) {
    Stretching->setMinimumWidth(1);
    Stretching->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void TStatusBar::SetPanelText(int Index, const std::string& Value) {
  std::string& Text = FTexts.at(static_cast<std::size_t>(Index));
  if (Value == Text) return;
  Text = Value;
  // The label tells assistive technology that its name (its text) changed.
  QLabel* Label = FLabels[static_cast<std::size_t>(Index)];
  Label->setText(ToQString(Value));
  if (FHiddenWhenEmpty[static_cast<std::size_t>(Index)]) Label->setHidden(Value.empty());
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
