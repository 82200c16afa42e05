// Controls and their parents. A windowed control (TWinControl) has a screen widget of its own,
// holds child controls and aligns them; a graphic control (TGraphicControl) has none and is
// painted by its parent. Geometry is in logical pixels relative to the parent's client area.
#pragma once

#include "Canvas.h"
#include "Classes.h"
#include "FormDescription.h"

#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QPainter;
class QRect;
class QWidget;
class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  // Colour and font follow the parent's while ParentColor / ParentFont are set; setting one's
  // own clears the flag.
  TColor Color() const;
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  const TFont& Font() const;
  void SetFont(const TFont& Value);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);

  // Asks for a repaint later; nothing is painted here.
  virtual void Invalidate();

  // The text a screen reader reads for this control, or null when it has none.
  virtual const std::string* AccessibleText() const { return nullptr; }

  bool SetProperty(const std::string& Name, const TPropertyValue& Value,
                   const TFormBindings& Bindings) override;

 protected:
  virtual void BoundsChanged() {}
  virtual void ParentChanged() {}
  virtual void VisibleChanged() {}
  // Colour or font (own or inherited) changed.
  virtual void AppearanceChanged() { Invalidate(); }
  // Aligns the windowed controls in this one's subtree; nothing to do for the others.
  virtual void AlignTree() {}
  // Geometry set by the parent's alignment: no new alignment request.
  void SetAlignedBounds(int ALeft, int ATop, int AWidth, int AHeight);

 private:
  friend class TWinControl;
  void RequestParentAlign();

  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  TAlign FAlign = alNone;
  TWinControl* FParent = nullptr;
  bool FVisible = true;
  TColor FColor = clBtnFace;
  bool FParentColor = true;
  TFont FFont;
  bool FParentFont = true;
};

class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  void Invalidate() override;

 protected:
  friend class TWinControl;
  friend QImage GrabControl(TControl& Control, qreal DevicePixelRatio);
  // Draws the whole control; the canvas origin is the control's top-left pixel.
  virtual void Paint(TCanvas& Canvas) = 0;
  // True when Paint sets every pixel of the control's bounds: nothing under it shows.
  virtual bool Opaque() const { return false; }
  void ParentChanged() override { Invalidate(); }
  void VisibleChanged() override;
  void BoundsChanged() override;

 private:
  TRect FPaintedBounds;  // where it was last asked to show, to clear the old place on moves
};

class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(static_cast<std::size_t>(Index)); }

  void Invalidate() override;
  void InvalidateRect(const TRect& Rect);
  // Aligns the children now if the window is on screen, else at the first show.
  void Realign();

  // Platform side: the widget that shows this control, and the one its children live in.
  QWidget* Widget() const { return FWidget; }
  virtual QWidget* ClientWidget() const { return FWidget; }
  // Paints the background and the graphic children within Dirty (client coordinates).
  void PaintWindow(QPainter& Painter, const QRect& Dirty);
  // The control's accessible name: its children's texts, then the note.
  std::string AccessibleName() const;
  // Called after a child label's text changed: the control's accessible name carries its texts.
  void ChildTextChanged();
  // Words a screen reader gives after those texts, for what the control shows by other means
  // than text (a mark, a colour); empty for none.
  void SetAccessibleNote(const std::string& Value);

 protected:
  // MakeWidget builds the control's widget once this part of the object exists; the control
  // owns it and keeps it until every child control is gone.
  using TWidgetFactory = QWidget* (*)(TWinControl* Control);
  TWinControl(TComponent* AOwner, TWidgetFactory MakeWidget);
  virtual void PaintBackground(TCanvas& Canvas);
  virtual bool HandleAllocated() const;
  virtual void AlignControls();
  void AlignTree() override;
  void BoundsChanged() override;
  void ParentChanged() override;
  void VisibleChanged() override;
  void AppearanceChanged() override;
  // Extent of the aligned children, for scrolling parents.
  int ChildrenBottom() const;

 private:
  friend class TControl;
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);
  void PlaceWidget();

  QWidget* FWidget;
  std::vector<TControl*> FControls;
  std::string FAccessibleNote;
  std::optional<std::string> FNameAnnounced;  // the name a listener was last told of
  bool FAligning = false;
};

// A host widget that paints a TWinControl; the usual widget of windowed controls.
QWidget* NewControlHost(TWinControl* Control);
