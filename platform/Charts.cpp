#include "Charts.h"

#include "QtSupport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace {

std::optional<TKey> KeyOf(int QtKey) {
  switch (QtKey) {
    case Qt::Key_Left:
      return keyLeft;
    case Qt::Key_Right:
      return keyRight;
    case Qt::Key_Up:
      return keyUp;
    case Qt::Key_Down:
      return keyDown;
    case Qt::Key_Home:
      return keyHome;
    case Qt::Key_End:
      return keyEnd;
    case Qt::Key_PageUp:
      return keyPageUp;
    case Qt::Key_PageDown:
      return keyPageDown;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return keyPlus;
    case Qt::Key_Minus:
      return keyMinus;
    case Qt::Key_Space:
      return keySpace;
    case Qt::Key_Escape:
      return keyEscape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return keyEnter;
    case Qt::Key_Delete:
      return keyDelete;
    default:
      return std::nullopt;
  }
}

TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  TShiftState Shift = 0;
  if (Modifiers.testFlag(Qt::ShiftModifier)) Shift |= ssShift;
  if (Modifiers.testFlag(Qt::AltModifier)) Shift |= ssAlt;
  if (Modifiers.testFlag(Qt::ControlModifier)) Shift |= ssCtrl;
  if (Buttons.testFlag(Qt::LeftButton)) Shift |= ssLeft;
  if (Buttons.testFlag(Qt::RightButton)) Shift |= ssRight;
  if (Buttons.testFlag(Qt::MiddleButton)) Shift |= ssMiddle;
  return Shift;
}

std::optional<TMouseButton> ButtonOf(Qt::MouseButton Button) {
  switch (Button) {
    case Qt::LeftButton:
      return mbLeft;
    case Qt::RightButton:
      return mbRight;
    case Qt::MiddleButton:
      return mbMiddle;
    default:
      return std::nullopt;
  }
}

// Far beyond any window, so a text's box around its point cannot overflow int.
constexpr int TextReach = 1 << 15;
constexpr int FarCoordinate = 1 << 24;

}  // namespace

// The chart's widget: paints through the control and turns Qt's input events into its events.
class TChartWidget final : public QWidget {
 public:
  explicit TChartWidget(TWinControl* Control) : FControl(Control) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
  }

 protected:
  bool event(QEvent* Event) override {
    // A key the chart takes is not a shortcut of the window while the chart has the focus.
    if (Event->type() == QEvent::ShortcutOverride) {
      const auto* Key = static_cast<QKeyEvent*>(Event);
      const bool Plain = !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      if (Plain && Chart()->OnKeyDown && KeyOf(Key->key())) {
        Event->accept();
        return true;
      }
    }
    return QWidget::event(Event);
  }
  void paintEvent(QPaintEvent* Event) override {
    QPainter Painter(this);
    Dispatch([&] { Chart()->Paint(Painter, Event->rect()); });
  }
  void mousePressEvent(QMouseEvent* Event) override { MouseButtonEvent(Event, true); }
  void mouseReleaseEvent(QMouseEvent* Event) override { MouseButtonEvent(Event, false); }
  void mouseMoveEvent(QMouseEvent* Event) override {
    TChartBox* Box = Chart();
    if (!Box->OnMouseMove) return QWidget::mouseMoveEvent(Event);
    const QPoint Place = Event->position().toPoint();
    Dispatch([&] {
      Box->OnMouseMove(Place.x(), Place.y(), ShiftOf(Event->modifiers(), Event->buttons()));
    });
  }
  void leaveEvent(QEvent* Event) override {
    QWidget::leaveEvent(Event);
    TChartBox* Box = Chart();
    if (Box->OnMouseLeave) Dispatch([&] { Box->OnMouseLeave(Box); });
  }
  void wheelEvent(QWheelEvent* Event) override {
    TChartBox* Box = Chart();
    const int Delta = Event->angleDelta().y();
    if (!Box->OnMouseWheel || Delta == 0) return QWidget::wheelEvent(Event);
    const QPoint Place = Event->position().toPoint();
    Dispatch([&] {
      Box->OnMouseWheel(Place.x(), Place.y(), Delta, ShiftOf(Event->modifiers(), Event->buttons()));
    });
  }
  void keyPressEvent(QKeyEvent* Event) override {
    TChartBox* Box = Chart();
    const std::optional<TKey> Key = KeyOf(Event->key());
    if (!Box->OnKeyDown || !Key) return QWidget::keyPressEvent(Event);
    Dispatch([&] { Box->OnKeyDown(*Key, ShiftOf(Event->modifiers(), Qt::NoButton)); });
  }
  void focusInEvent(QFocusEvent* Event) override {
    QWidget::focusInEvent(Event);
    TChartBox* Box = Chart();
    if (Box->OnEnter) Dispatch([&] { Box->OnEnter(Box); });
  }
  void focusOutEvent(QFocusEvent* Event) override {
    QWidget::focusOutEvent(Event);
    TChartBox* Box = Chart();
    if (Box->OnExit) Dispatch([&] { Box->OnExit(Box); });
  }

 private:
  // Made while the control is still being constructed; used as a chart once events arrive.
  TChartBox* Chart() const { return static_cast<TChartBox*>(FControl); }

  void MouseButtonEvent(QMouseEvent* Event, bool Down) {
    TChartBox* Box = Chart();
    const auto& Handler = Down ? Box->OnMouseDown : Box->OnMouseUp;
    const std::optional<TMouseButton> Button = ButtonOf(Event->button());
    if (!Handler || !Button) {
      if (Down)
        QWidget::mousePressEvent(Event);
      else
        QWidget::mouseReleaseEvent(Event);
      return;
    }
    const QPoint Place = Event->position().toPoint();
    Dispatch([&] {
      Handler(Place.x(), Place.y(), *Button, ShiftOf(Event->modifiers(), Event->buttons()));
    });
  }

  TWinControl* FControl;
};

namespace {

// Screen readers find the chart's widget as a chart, named and described by its owner.
QAccessibleInterface* ChartAccessible(const QString& /*ClassName*/, QObject* Object) {
  auto* Chart = dynamic_cast<TChartWidget*>(Object);
  return Chart != nullptr ? new QAccessibleWidget(Chart, QAccessible::Chart) : nullptr;
}

}  // namespace

TChartBox::TChartBox(TComponent* AOwner)
    : TWinControl(AOwner, [](TWinControl* Self) -> QWidget* { return new TChartWidget(Self); }) {
  // Once per process; Qt asks the factories before its own.
  static const bool FactoryInstalled = (QAccessible::installFactory(ChartAccessible), true);
  (void)FactoryInstalled;
  SetParentColor(false);
  SetColor(clWindow);
  SetBounds(0, 0, 200, 100);
  FReportedWidth = Width();
  FReportedHeight = Height();
}

TChartBox::~TChartBox() = default;

void TChartBox::SetImage(const std::uint32_t* Pixels, int Width, int Height, const TRect& Where) {
  if (Pixels == nullptr || Width <= 0 || Height <= 0) {
    if (FPixels == nullptr) return;
    Pixels = nullptr;
    Width = Height = 0;
  }
  const TRect Old = FImageWhere;
  const bool Had = FPixels != nullptr;
  FPixels = Pixels;
  FImageWidth = Width;
  FImageHeight = Height;
  FImageWhere = Pixels != nullptr ? Where : TRect{};
  if (Had) InvalidateRect(Old);
  InvalidateRect(FImageWhere);
}

void TChartBox::SetTexts(std::vector<TChartText> Value) {
  if (Value == FTexts) return;
  FTexts = std::move(Value);
  Invalidate();
}

void TChartBox::SetLines(std::vector<TChartLine> Value) {
  if (Value == FLines) return;
  FLines = std::move(Value);
  Invalidate();
}

void TChartBox::SetBoxes(std::vector<TChartFill> Value) {
  if (Value == FBoxes) return;
  FBoxes = std::move(Value);
  Invalidate();
}

void TChartBox::SetAccessibleText(const std::string& Name, const std::string& Description) {
  const QString QName = ToQString(Name);
  const QString QDescription = ToQString(Description);
  if (QName != Widget()->accessibleName()) Widget()->setAccessibleName(QName);
  if (QDescription != Widget()->accessibleDescription())
    Widget()->setAccessibleDescription(QDescription);
}

void TChartBox::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  Widget()->setToolTip(ToQString(Value));
  // A tip already up would go on showing the old text.
  if (QToolTip::isVisible()) {
    if (Value.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(QCursor::pos(), ToQString(Value), Widget());
  }
}

bool TChartBox::Focused() const { return Widget()->hasFocus(); }

void TChartBox::BoundsChanged() {
  TWinControl::BoundsChanged();
  if (Width() == FReportedWidth && Height() == FReportedHeight) return;
  FReportedWidth = Width();
  FReportedHeight = Height();
  if (OnResize) OnResize(this);
}

void TChartBox::Paint(QPainter& Painter, const QRect& Dirty) {
  PaintWindow(Painter, Dirty);
  if (FPixels != nullptr) {
    // Wrapped, not copied: the const constructor gives an image that never writes the buffer.
    const QImage Image(reinterpret_cast<const uchar*>(FPixels), FImageWidth, FImageHeight,
                       static_cast<qsizetype>(FImageWidth) * 4, QImage::Format_RGB32);
    const int ShownWidth = std::min(FImageWidth, FImageWhere.Width());
    const int ShownHeight = std::min(FImageHeight, FImageWhere.Height());
    if (ShownWidth > 0 && ShownHeight > 0)
      Painter.drawImage(QPoint(FImageWhere.Left, FImageWhere.Top), Image,
                        QRect(0, 0, ShownWidth, ShownHeight));
  }
  TCanvas Canvas(Painter);
  if (!FTexts.empty()) {
    TFont TextFont = Font();
    for (const TChartText& Text : FTexts) {
      // A box reaching far from the point on the sides the text may take; the alignment puts
      // the text against the point.
      const int X = std::clamp(Text.X, -FarCoordinate, FarCoordinate);
      const int Y = std::clamp(Text.Y, -FarCoordinate, FarCoordinate);
      TRect Box{X - TextReach, Y - TextReach, X + TextReach, Y + TextReach};
      int Flags = 0;
      switch (Text.Alignment) {
        case taLeftJustify:
          Box.Left = X;
          Flags |= Qt::AlignLeft;
          break;
        case taRightJustify:
          Box.Right = X;
          Flags |= Qt::AlignRight;
          break;
        case taCenter:
          Flags |= Qt::AlignHCenter;
          break;
      }
      switch (Text.Layout) {
        case tlTop:
          Box.Top = Y;
          Flags |= Qt::AlignTop;
          break;
        case tlBottom:
          Box.Bottom = Y;
          Flags |= Qt::AlignBottom;
          break;
        case tlCenter:
          Flags |= Qt::AlignVCenter;
          break;
      }
      TextFont.Color = Text.Color;
      Canvas.TextRect(Box, Text.Text, TextFont, Flags);
    }
  }
  for (const TChartLine& Line : FLines) {
    Canvas.Pen.Color = Line.Color;
    Canvas.MoveTo(Line.X1, Line.Y1);
    Canvas.LineTo(Line.X2, Line.Y2);
  }
  for (const TChartFill& Box : FBoxes) {
    Canvas.Brush.Color = Box.Color;
    Canvas.FillRect(Box.Rect);
  }
}
