/*
 * Implements labels that paint themselves and buttons that leave the drawing to a Qt widget. The
 * label's setters ignore an unchanged value, store a new one and then resize or invalidate, and
 * Paint later reads the stored fields. Caption and parent changes also reach the parent through
 * ChildTextChanged. A button copies its caption and font to its widget, whose clicked signal comes
 * back through Dispatch and Click to OnClick.
 */
#include "StdCtrls.h"

#include "QtSupport.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QShortcutEvent>

// ---- TLabel ----

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 65, 17); }

void TLabel::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  AdjustSize();
  // Needed besides AdjustSize, which leaves the bounds alone when AutoSize is off or the label is
  // aligned alClient.
  Invalidate();
  if (Parent() != nullptr) Parent()->ChildTextChanged();
}

void TLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TLabel::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TLabel::ParentChanged() {
  TGraphicControl::ParentChanged();
  if (Parent() != nullptr) Parent()->ChildTextChanged();
}

// Fits the label to one line of its caption in the current font, keeping the top left corner. An
// empty caption gives width 0 but still a full line's height.
void TLabel::AdjustSize() {
  if (!FAutoSize || Align() == alClient) return;
  const QFontMetrics Metrics(ToQFont(Font()));
  const int TextWidth = Metrics.horizontalAdvance(ToQString(FCaption));
  SetBounds(Left(), Top(), TextWidth, Metrics.height());
}

void TLabel::Paint(TCanvas& Canvas) {
  Canvas.Brush.Color = Color();
  // The fill must come before TextRect, or it would cover the caption.
  Canvas.FillRect(ClientRect());
  // One horizontal and one vertical flag are combined: taCenter with tlBottom gives AlignHCenter |
  // AlignBottom.
  int Flags = 0;
  switch (FAlignment) {
    case taLeftJustify:
      Flags |= Qt::AlignLeft;
      break;
    case taRightJustify:
      Flags |= Qt::AlignRight;
      break;
    case taCenter:
      Flags |= Qt::AlignHCenter;
      break;
  }
  switch (FLayout) {
    case tlTop:
      Flags |= Qt::AlignTop;
      break;
    case tlCenter:
      Flags |= Qt::AlignVCenter;
      break;
    case tlBottom:
      Flags |= Qt::AlignBottom;
      break;
  }
  Canvas.TextRect(ClientRect(), FCaption, Font(), Flags);
}

bool TLabel::SetProperty(const std::string& Name, const TPropertyValue& Value,
                         const TFormBindings& Bindings) {
  // Enumeration values arrive as names and are looked up in their tables, so "taCenter" sets
  // taCenter. Names not handled here go to the base class, whose answer is returned.
  if (Name == "Caption")
    SetCaption(Value.AsString());
  else if (Name == "AutoSize")
    SetAutoSize(Value.AsBoolean());
  else if (Name == "Alignment")
    SetAlignment(Value.AsEnum(AlignmentNames));
  else if (Name == "Layout")
    SetLayout(Value.AsEnum(TextLayoutNames));
  else
    return TGraphicControl::SetProperty(Name, Value, Bindings);
  return true;
}

// ---- TButton ----

namespace {

// A push button whose mnemonic clicks at once: Qt's own animates the press for a moment and
// folds the presses made meanwhile into one, so a quick series of Alt+S would lose scans.
class TPushButton final : public QPushButton {
 protected:
  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(Event)->isAmbiguous()) {
      // click() emits clicked before it returns, so one press is handled in full before the next
      // event. An ambiguous shortcut goes to Qt's own handling instead.
      click();
      return true;
    }
    return QPushButton::event(Event);
  }
};

QPushButton* NewPushButton() {
  auto* Button = new TPushButton;
  // Enter presses a focused button, as Space does, outside dialogs too.
  Button->setAutoDefault(true);
  return Button;
}

}  // namespace

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner, [](TWinControl*) -> QWidget* { return NewPushButton(); }) {
  SetBounds(0, 0, 75, 25);
  // The cast relies on NewPushButton having made the widget. Dispatch wraps this path only; an
  // exception from a direct call of Click reaches its caller.
  QObject::connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked,
                   [this] { Dispatch([this] { Click(); }); });
}

void TButton::Click() {
  // Calling an empty std::function would throw std::bad_function_call.
  if (OnClick) OnClick(this);
}

void TButton::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  // '&' marks the mnemonic in Qt as well.
  static_cast<QPushButton*>(Widget())->setText(ToQString(FCaption));
}

void TButton::ParentChanged() {
  TWinControl::ParentChanged();
  // Its widget draws the caption in the font it inherits from the new parent.
  Widget()->setFont(ToQFont(Font()));
}

void TButton::AppearanceChanged() {
  Widget()->setFont(ToQFont(Font()));
  TWinControl::AppearanceChanged();
}

bool TButton::SetProperty(const std::string& Name, const TPropertyValue& Value,
                          const TFormBindings& Bindings) {
  if (Name == "Caption")
    SetCaption(Value.AsString());
  else if (Name == "OnClick")
    OnClick = Bindings.Handler(Value);
  else if (Name == "TabOrder")
    Value.AsInteger();  // tab order follows creation order
  else
    return TWinControl::SetProperty(Name, Value, Bindings);
  return true;
}
