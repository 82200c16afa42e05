/*
 * Keeps a tree of controls and the Qt widgets that show it in step. Setters on TControl store a
 * value and then call virtual hooks, through which a graphic control marks areas of its parent
 * dirty and a windowed control moves, shows or repaints its widget. A change that affects
 * alignment goes to the parent, which shares out its client area and so sets off the same in
 * children whose bounds change. Painting runs the other way: the host widget's paint event calls
 * PaintWindow, which draws the background and then the graphic children. Accessible names are
 * gathered from the children's texts in the same list order.
 */
#include "Controls.h"

#include "Forms.h"
#include "QtSupport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace {

// Holds its control without owning it: the control deletes this widget in its destructor, so
// FControl stays valid as long as the widget is in use.
class TControlHost final : public QWidget {
 public:
  explicit TControlHost(TWinControl* Control) : FControl(Control) {
    // Every pixel is painted by the control itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  TWinControl* Control() const { return FControl; }

 protected:
  void paintEvent(QPaintEvent* Event) override {
    QPainter Painter(this);
    Dispatch([&] { FControl->PaintWindow(Painter, Event->rect()); });
  }

 private:
  TWinControl* FControl;
};

// A windowed control's accessible name is its texts, composed when a screen reader asks: the
// rows' labels change on every scan, and nobody may be listening.
class TControlAccessible final : public QAccessibleWidget {
 public:
  explicit TControlAccessible(TControlHost* Host) : QAccessibleWidget(Host), FHost(Host) {}
  QString text(QAccessible::Text Kind) const override {
    if (Kind == QAccessible::Name) {
      // An empty composed name falls through to Qt's own answer below.
      const std::string Name = FHost->Control()->AccessibleName();
      if (!Name.empty()) return ToQString(Name);
    }
    return QAccessibleWidget::text(Kind);
  }

 private:
  TControlHost* FHost;
};

// Null for any other object tells Qt to go on to its next factory. The class name is not needed,
// as the cast decides.
QAccessibleInterface* ControlAccessible(const QString& /*ClassName*/, QObject* Object) {
  auto* Host = dynamic_cast<TControlHost*>(Object);
  return Host != nullptr ? new TControlAccessible(Host) : nullptr;
}

// Passes width and height because a QRect's right edge is inclusive: a control at Left 10 with
// Width 20 has Right 30 in BoundsRect, while QRect::right() gives 29.
QRect ToQRect(const TRect& Rect) { return QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()); }

}  // namespace

QWidget* NewControlHost(TWinControl* Control) {
  // Once per process; Qt asks the factories before its own.
  static const bool FactoryInstalled = (QAccessible::installFactory(ControlAccessible), true);
  (void)FactoryInstalled;
  // As a TWidgetFactory this runs inside TWinControl's constructor, before the child list exists,
  // so the pointer may be stored here but not used.
  return new TControlHost(Control);
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// Takes the control out of its parent's list. Virtual calls made from here reach TControl's own
// empty hooks, since the derived parts are already gone.
TControl::~TControl() { SetParent(nullptr); }

// The parent has the last word on an aligned control: raising an alTop control's height from 20 to
// 30 pushes those below it down by 10, while a new Left is replaced by the alignment.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  SetAlignedBounds(ALeft, ATop, AWidth, AHeight);
  if (FAlign != alNone) RequestParentAlign();
}

// BoundsChanged still runs, so a windowed child lays out its own children in turn. Negative sizes
// become 0, which AlignControls relies on when the space left has run out.
void TControl::SetAlignedBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  BoundsChanged();
}

// A change to alNone also realigns the parent: the siblings take up the freed space, and this
// control keeps its last bounds.
void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  RequestParentAlign();
}

void TControl::RequestParentAlign() {
  if (FParent != nullptr) FParent->Realign();
}

void TControl::SetParent(TWinControl* Value) {
  if (Value == FParent) return;
  // The old place must be marked dirty while FParent still points to the old parent.
  if (FParent != nullptr) {
    if (FVisible) Invalidate();
    FParent->RemoveControl(this);
  }
  FParent = Value;
  // Inserted before ParentChanged, so the hook finds the control already in its new parent's list;
  // alignment comes last, once a windowed control's widget has moved over.
  if (FParent != nullptr) FParent->InsertControl(this);
  ParentChanged();
  if (FParent != nullptr && FAlign != alNone) FParent->Realign();
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  VisibleChanged();
  // Hidden controls are left out of alignment, so showing or hiding one moves its siblings.
  if (FAlign != alNone) RequestParentAlign();
}

// Climbs until a control with its own colour, or one without a parent, answers with FColor.
TColor TControl::Color() const {
  return FParentColor && FParent != nullptr ? FParent->Color() : FColor;
}

void TControl::SetColor(TColor Value) {
  // While the parent's colour is followed, even a value equal to FColor must go on, to clear the
  // flag.
  if (!FParentColor && Value == FColor) return;
  FColor = Value;
  FParentColor = false;
  AppearanceChanged();
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  // FColor is kept meanwhile, so turning the flag off brings the control's own earlier colour
  // back.
  FParentColor = Value;
  AppearanceChanged();
}

const TFont& TControl::Font() const {
  return FParentFont && FParent != nullptr ? FParent->Font() : FFont;
}

void TControl::SetFont(const TFont& Value) {
  if (!FParentFont && Value == FFont) return;
  FFont = Value;
  FParentFont = false;
  AppearanceChanged();
}

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  AppearanceChanged();
}

void TControl::Invalidate() {}

bool TControl::SetProperty(const std::string& Name, const TPropertyValue& Value,
                           const TFormBindings& /*Bindings*/) {
  if (Name == "Left")
    SetLeft(Value.AsInteger());
  else if (Name == "Top")
    SetTop(Value.AsInteger());
  else if (Name == "Width")
    SetWidth(Value.AsInteger());
  else if (Name == "Height")
    SetHeight(Value.AsInteger());
  else if (Name == "Visible")
    SetVisible(Value.AsBoolean());
  else if (Name == "Color")
    SetColor(Value.AsColor());
  else if (Name == "ParentColor")
    SetParentColor(Value.AsBoolean());
  else if (Name == "ParentFont")
    SetParentFont(Value.AsBoolean());
  else if (Name == "Align")
    SetAlign(Value.AsEnum(AlignNames));
  else if (Name.rfind("Font.", 0) == 0) {
    // Starts from the font in effect, inherited or not, so "Font.Height" alone keeps the parent's
    // name and colour. SetFont below then makes the result the control's own, and later changes of
    // the parent's font no longer reach it.
    TFont NewFont = Font();
    const std::string Field = Name.substr(5);
    if (Field == "Name")
      NewFont.Name = Value.AsString();
    else if (Field == "Height")
      NewFont.Height = Value.AsInteger();
    else if (Field == "Color")
      NewFont.Color = Value.AsColor();
    else if (Field == "Charset")
      Value.AsIdentifier();  // text is Unicode; the set is moot
    else if (Field == "Style") {
      if (Value.Kind != TPropertyValue::pkSet) Value.Fail("a set of styles is expected");
      // The listed styles replace the earlier ones; an empty set clears them all.
      NewFont.Style = 0;
      for (const std::string& Item : Value.Items)
        NewFont.Style |= Value.EnumValue(Item, FontStyleNames);
    } else
      return false;
    SetFont(NewFont);
  } else
    return false;
  return true;
}

// ---- TGraphicControl ----

void TGraphicControl::Invalidate() {
  if (Parent() != nullptr && Visible()) Parent()->InvalidateRect(BoundsRect());
}

void TGraphicControl::VisibleChanged() {
  // Visible() is not tested: on hiding it is already false, yet the area must be repainted to show
  // what lay beneath.
  if (Parent() != nullptr) Parent()->InvalidateRect(BoundsRect());
}

void TGraphicControl::BoundsChanged() {
  if (Parent() != nullptr && Visible()) {
    // Both places need painting: a control 20 wide moved from Left 0 to 50 leaves 0 to 20 to be
    // cleared and 50 to 70 to be drawn.
    Parent()->InvalidateRect(FPaintedBounds);
    Parent()->InvalidateRect(BoundsRect());
  }
  FPaintedBounds = BoundsRect();
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner, TWidgetFactory MakeWidget)
    : TControl(AOwner), FWidget(MakeWidget(this)) {
  // Without a parent the widget would be a window of its own; it stays hidden until ParentChanged
  // shows it.
  FWidget->hide();
}

// The loop ends because each child's destructor calls SetParent(nullptr), which removes it from
// FControls.
TWinControl::~TWinControl() {
  // Children go first, the last inserted first, while this widget still exists.
  while (!FControls.empty()) Free(FControls.back());
  delete FWidget;
}

// List order is painting order, later controls over earlier ones, and also the order of texts in
// the accessible name.
void TWinControl::InsertControl(TControl* Control) { FControls.push_back(Control); }

void TWinControl::RemoveControl(TControl* Control) { std::erase(FControls, Control); }

void TWinControl::Invalidate() {
  if (FWidget != nullptr) FWidget->update();
}

void TWinControl::InvalidateRect(const TRect& Rect) {
  if (Rect.Width() > 0 && Rect.Height() > 0) ClientWidget()->update(ToQRect(Rect));
}

bool TWinControl::HandleAllocated() const {
  // Asked up the parents to the form, which knows; called on every alignment, so no casts.
  return Parent() != nullptr && Parent()->HandleAllocated();
}

// FAligning stops a request raised by a child during AlignControls from starting it again.
// Requests before the window exists are dropped, and AlignTree makes up for them.
void TWinControl::Realign() {
  if (!FAligning && HandleAllocated()) AlignControls();
}

// Top controls take their share first, then left ones, then client ones, whatever the insertion
// order. In a 100 by 80 area, a top control 20 high gets (0, 0, 100, 20), a left one 30 wide gets
// (0, 20, 30, 60), and a client one the remaining (30, 20, 70, 60).
void TWinControl::AlignControls() {
  FAligning = true;
  TRect Rest = ClientRect();
  auto Aligned = [this](TAlign Align) {
    std::vector<TControl*> Result;
    for (TControl* Control : FControls)
      if (Control->Visible() && Control->Align() == Align) Result.push_back(Control);
    return Result;
  };
  // Usually in order already (alignment keeps it), and then left unsorted: a stable sort
  // allocates even for sorted input.
  auto ByTop = [](const TControl* A, const TControl* B) { return A->Top() < B->Top(); };
  // The present Top decides the order: with two controls 20 high at 0 and 20, a third given Top 10
  // lands between them, and the last moves to 40. Sorting the copy leaves FControls, and so the
  // painting order, alone.
  std::vector<TControl*> Tops = Aligned(alTop);
  if (!std::is_sorted(Tops.begin(), Tops.end(), ByTop))
    std::stable_sort(Tops.begin(), Tops.end(), ByTop);
  for (TControl* Control : Tops) {
    Control->SetAlignedBounds(Rest.Left, Rest.Top, Rest.Width(), Control->Height());
    Rest.Top += Control->Height();
  }
  auto ByLeft = [](const TControl* A, const TControl* B) { return A->Left() < B->Left(); };
  std::vector<TControl*> Lefts = Aligned(alLeft);
  if (!std::is_sorted(Lefts.begin(), Lefts.end(), ByLeft))
    std::stable_sort(Lefts.begin(), Lefts.end(), ByLeft);
  for (TControl* Control : Lefts) {
    Control->SetAlignedBounds(Rest.Left, Rest.Top, Control->Width(), Rest.Height());
    Rest.Left += Control->Width();
  }
  // Several client controls share the same rectangle, as Rest is not reduced here.
  for (TControl* Control : Aligned(alClient))
    Control->SetAlignedBounds(Rest.Left, Rest.Top, Rest.Width(), Rest.Height());
  FAligning = false;
}

// Parents come first because their children's space depends on them. Each child is visited even if
// its bounds stayed the same, since no BoundsChanged would then have aligned its contents.
void TWinControl::AlignTree() {
  AlignControls();
  for (TControl* Control : FControls) Control->AlignTree();
}

int TWinControl::ChildrenBottom() const {
  int Bottom = 0;
  for (const TControl* Control : FControls)
    if (Control->Visible()) Bottom = std::max(Bottom, Control->Top() + Control->Height());
  return Bottom;
}

void TWinControl::PlaceWidget() { FWidget->setGeometry(Left(), Top(), Width(), Height()); }

void TWinControl::BoundsChanged() {
  PlaceWidget();
  Realign();
}

// QWidget::setParent hides the widget, so visibility has to be set again afterwards, and the
// geometry is now relative to the new parent.
void TWinControl::ParentChanged() {
  FWidget->setParent(Parent() != nullptr ? Parent()->ClientWidget() : nullptr);
  PlaceWidget();
  FWidget->setVisible(Parent() != nullptr && Visible());
}

void TWinControl::VisibleChanged() { FWidget->setVisible(Parent() != nullptr && Visible()); }

void TWinControl::AppearanceChanged() {
  Invalidate();
  // Children that follow this control's colour or font change with it.
  for (TControl* Control : FControls)
    if (Control->ParentColor() || Control->ParentFont()) Control->AppearanceChanged();
}

void TWinControl::PaintBackground(TCanvas& Canvas) {
  Canvas.Brush.Color = Color();
  Canvas.FillRect(ClientRect());
}

void TWinControl::PaintWindow(QPainter& Painter, const QRect& Dirty) {
  // Opaque children paint every pixel of theirs, so the background goes only where none lies
  // (a row's label and bar leave none of it).
  QRegion Bare(Dirty);
  bool Covered = false;
  for (const TControl* Control : FControls) {
    const auto* Graphic = dynamic_cast<const TGraphicControl*>(Control);
    if (Graphic == nullptr || !Graphic->Visible() || !Graphic->Opaque()) continue;
    const QRect Bounds = ToQRect(Graphic->BoundsRect());
    if (!Bounds.intersects(Dirty)) continue;
    Bare -= Bounds;
    Covered = true;
  }
  if (!Covered) {
    TCanvas Canvas(Painter);
    PaintBackground(Canvas);
  } else if (!Bare.isEmpty()) {
    // The clip must be undone before the second pass, or the opaque children could not draw in
    // their own areas.
    Painter.save();
    Painter.setClipRegion(Bare, Qt::IntersectClip);
    TCanvas Canvas(Painter);
    PaintBackground(Canvas);
    Painter.restore();
  }
  // Windowed children are skipped, as their own widgets paint them.
  for (TControl* Control : FControls) {
    auto* Graphic = dynamic_cast<TGraphicControl*>(Control);
    if (Graphic == nullptr || !Graphic->Visible()) continue;
    const QRect Bounds = ToQRect(Graphic->BoundsRect());
    if (!Bounds.intersects(Dirty)) continue;
    Painter.save();
    // Clipped before the translation, while Bounds is still in client coordinates. For a child at
    // (40, 10), its Paint then draws (0, 0) at that point.
    Painter.setClipRect(Bounds);
    Painter.translate(Bounds.topLeft());
    TCanvas Canvas(Painter);
    Graphic->Paint(Canvas);
    Painter.restore();
  }
}

void TWinControl::SetAccessibleNote(const std::string& Value) {
  if (Value == FAccessibleNote) return;
  FAccessibleNote = Value;
  ChildTextChanged();
}

// Texts "Pump" and "On" with the note "alarm" give "Pump On, alarm"; without texts the result is
// "alarm".
std::string TWinControl::AccessibleName() const {
  std::string Text;
  for (const TControl* Control : FControls) {
    const std::string* Caption = Control->AccessibleText();
    if (Caption == nullptr || Caption->empty()) continue;
    if (!Text.empty()) Text += ' ';
    Text += *Caption;
  }
  if (!FAccessibleNote.empty()) Text += (Text.empty() ? "" : ", ") + FAccessibleNote;
  return Text;
}

void TWinControl::ChildTextChanged() {
  if (dynamic_cast<TControlHost*>(FWidget) == nullptr) {
    // Other widgets keep the name on the widget itself.
    const QString Name = ToQString(AccessibleName());
    if (Name != FWidget->accessibleName()) FWidget->setAccessibleName(Name);
    return;
  }
  // The name is composed when asked for; a listener, when there is one, is told of real changes.
  if (!QAccessible::isActive()) {
    // Forgetting the name makes the first call after a listener appears announce it, even if it is
    // the one told before: an empty optional equals no string.
    FNameAnnounced.reset();
    return;
  }
  std::string Name = AccessibleName();
  if (Name == FNameAnnounced) return;
  FNameAnnounced = std::move(Name);
  QAccessibleEvent Event(FWidget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&Event);
}
