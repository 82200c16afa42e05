#include "TintProgresses.h"

#include <algorithm>

namespace {

// Rectangles wide enough that any number of border rings can inset them without overflow.
struct TWideRect {
  std::int64_t Left, Top, Right, Bottom;
};

// A pen that draws like TCanvas::LineTo (end point left out, either direction) but only the
// part inside the control: crossing border rings sweep back over and beyond it.
class TClippedPen {
 public:
  TClippedPen(TCanvas& Canvas, std::int64_t Width, std::int64_t Height)
      : FCanvas(Canvas), FWidth(Width), FHeight(Height) {}

  void SetColor(TColor Color) { FCanvas.Pen.Color = Color; }
  void MoveTo(std::int64_t X, std::int64_t Y) {
    FX = X;
    FY = Y;
  }
  // Horizontal and vertical lines only, which is all the border needs.
  void LineTo(std::int64_t X, std::int64_t Y) {
    if (Y == FY)
      Span(FX, X, Y, true);
    else if (X == FX)
      Span(FY, Y, X, false);
    FX = X;
    FY = Y;
  }
  void SetPixel(std::int64_t X, std::int64_t Y, TColor Color) {
    if (X >= 0 && X < FWidth && Y >= 0 && Y < FHeight)
      FCanvas.SetPixel(static_cast<int>(X), static_cast<int>(Y), Color);
  }

 private:
  // Pixels From up to To (excluded) along a row (Horizontal) or column at Across.
  void Span(std::int64_t From, std::int64_t To, std::int64_t Across, bool Horizontal) {
    if (From == To) return;
    std::int64_t First = std::min(From, To + 1);
    std::int64_t Last = std::max(From, To - 1);
    const std::int64_t Along = Horizontal ? FWidth : FHeight;
    const std::int64_t Limit = Horizontal ? FHeight : FWidth;
    if (Across < 0 || Across >= Limit) return;
    First = std::max<std::int64_t>(First, 0);
    Last = std::min(Last, Along - 1);
    if (First > Last) return;
    const auto A = static_cast<int>(Across), F = static_cast<int>(First),
               E = static_cast<int>(Last + 1);
    if (Horizontal) {
      FCanvas.MoveTo(F, A);
      FCanvas.LineTo(E, A);
    } else {
      FCanvas.MoveTo(A, F);
      FCanvas.LineTo(A, E);
    }
  }

  TCanvas& FCanvas;
  std::int64_t FWidth, FHeight;
  std::int64_t FX = 0, FY = 0;
};

// One ring of the sunken border: dark top and left, light right and bottom, button face where
// they meet; R shrinks by one pixel on every side.
void DrawBevel(TClippedPen& Pen, TWideRect& R) {
  --R.Right;
  --R.Bottom;
  Pen.SetColor(clBtnShadow);
  Pen.MoveTo(R.Left, R.Top);
  Pen.LineTo(R.Right, R.Top);
  Pen.MoveTo(R.Left, R.Top + 1);
  Pen.LineTo(R.Left, R.Bottom);
  Pen.SetColor(clBtnHighlight);
  Pen.MoveTo(R.Right, R.Top + 1);
  Pen.LineTo(R.Right, R.Bottom);
  Pen.MoveTo(R.Left + 1, R.Bottom);
  Pen.LineTo(R.Right + 1, R.Bottom);
  Pen.SetPixel(R.Left, R.Bottom, clBtnFace);
  Pen.SetPixel(R.Right, R.Top, clBtnFace);
  ++R.Left;
  ++R.Top;
}

}  // namespace

TTintProgress::TTintProgress(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(Left(), Top(), 150, GetSystemMetrics(SM_CYVSCROLL));
  SetTint(clBlue);
}

void TTintProgress::SetMin(int Value) {
  if (Value == FMin) return;
  FMin = Value;
  Invalidate();
}

void TTintProgress::SetMax(int Value) {
  if (Value == FMax) return;
  FMax = Value;
  Invalidate();
}

void TTintProgress::SetPosition(int Value) {
  if (Value < FMin)
    Value = FMin;
  else if (Value > FMax)
    Value = FMax;
  if (Value == FPosition) return;
  FPosition = Value;
  Invalidate();
}

void TTintProgress::SetOrientation(TOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Invalidate();
}

void TTintProgress::SetBorderWidth(int Value) {
  if (Value == FBorderWidth) return;
  FBorderWidth = Value;
  Invalidate();
}

void TTintProgress::SetTint(TColor Value) {
  Value = ColorToRGB(Value);
  if (FShadesValid && Value == FShades[2]) return;
  FShades = MakeShadeTable(Value);
  FShadesValid = true;
  FLines.clear();
  Invalidate();
}

void TTintProgress::Paint(TCanvas& Canvas) {
  const TRect Client = ClientRect();
  Canvas.Brush.Color = Color();
  Canvas.FillRect(Client);

  TWideRect R{Client.Left, Client.Top, Client.Right, Client.Bottom};
  TClippedPen Pen(Canvas, Client.Right, Client.Bottom);
  // Rings from the larger side's length on lie wholly outside the control; the rest only inset.
  const std::int64_t Rings = std::max(FBorderWidth, 0);
  const std::int64_t Drawn = std::min<std::int64_t>(Rings, std::max(Client.Right, Client.Bottom));
  for (std::int64_t I = 0; I < Drawn; ++I) DrawBevel(Pen, R);
  R.Left += Rings - Drawn;
  R.Top += Rings - Drawn;
  R.Right -= Rings - Drawn;
  R.Bottom -= Rings - Drawn;

  if (FMin >= FPosition) return;
  const bool Vertical = FOrientation == toUp || FOrientation == toDown;
  if (!Vertical && FOrientation != toLeft && FOrientation != toRight) return;
  if (FPosition < FMax) {
    const std::int64_t Extent = Vertical ? R.Bottom - R.Top : R.Right - R.Left;
    if (Extent < 1) return;
    const std::int64_t N = BarLength(FMin, FMax, FPosition, static_cast<std::int32_t>(Extent));
    switch (FOrientation) {
      case toDown:
        R.Bottom = R.Top + N;
        break;
      case toUp:
        R.Top = R.Bottom - N;
        break;
      case toRight:
        R.Right = R.Left + N;
        break;
      case toLeft:
        R.Left = R.Right - N;
        break;
    }
  } else if (R.Right <= R.Left || R.Bottom <= R.Top) {
    return;  // the rings have crossed: no room for a bar
  }

  // Lines across the thickness, each in its shade; inside the control from here on.
  const std::int64_t L = (Vertical ? R.Right - R.Left : R.Bottom - R.Top) - 1;
  // A bar's thickness rarely changes: its shades are worked out once, for thicknesses up to a
  // bound that keeps the list small.
  constexpr std::int64_t KeptLines = 512;
  const bool Kept = L >= 0 && L < KeptLines;
  if (Kept && FLines.size() != static_cast<std::size_t>(L + 1)) {
    FLines.resize(static_cast<std::size_t>(L + 1));
    for (std::int64_t K = 0; K <= L; ++K)
      FLines[static_cast<std::size_t>(K)] = ShadeAt(FShades, K, L);
  }
  for (std::int64_t K = 0; K <= L; ++K) {
    Canvas.Pen.Color = Kept ? FLines[static_cast<std::size_t>(K)] : ShadeAt(FShades, K, L);
    if (Vertical) {
      Canvas.MoveTo(static_cast<int>(R.Left + K), static_cast<int>(R.Top));
      Canvas.LineTo(static_cast<int>(R.Left + K), static_cast<int>(R.Bottom));
    } else {
      Canvas.MoveTo(static_cast<int>(R.Left), static_cast<int>(R.Top + K));
      Canvas.LineTo(static_cast<int>(R.Right), static_cast<int>(R.Top + K));
    }
  }
}
