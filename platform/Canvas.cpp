#include "Canvas.h"

#include "QtSupport.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

TCanvas::TCanvas(QPainter& Painter) : FPainter(Painter) {}

void TCanvas::Fill(long long X, long long Y, long long W, long long H, TColor Color) {
  // Clamped far outside any window, so extreme coordinates cannot overflow Qt's int rectangles.
  constexpr long long Far = 1 << 24;
  const long long L = std::max(X, -Far), T = std::max(Y, -Far);
  const long long R = std::min(X + W, Far), B = std::min(Y + H, Far);
  if (R > L && B > T)
    FPainter.fillRect(QRect(static_cast<int>(L), static_cast<int>(T), static_cast<int>(R - L),
                            static_cast<int>(B - T)),
                      ToQColor(Color));
}

void TCanvas::FillRect(const TRect& Rect) {
  Fill(Rect.Left, Rect.Top, static_cast<long long>(Rect.Right) - Rect.Left,
       static_cast<long long>(Rect.Bottom) - Rect.Top, Brush.Color);
}

void TCanvas::MoveTo(int X, int Y) {
  FPenX = X;
  FPenY = Y;
}

void TCanvas::LineTo(int X, int Y) {
  const int X0 = FPenX;
  const int Y0 = FPenY;
  FPenX = X;
  FPenY = Y;
  if (Y0 == Y) {
    // Horizontal: from X0 towards X, the end pixel left out.
    if (X > X0) Fill(X0, Y, static_cast<long long>(X) - X0, 1, Pen.Color);
    else if (X < X0) Fill(X + 1LL, Y, static_cast<long long>(X0) - X, 1, Pen.Color);
    return;
  }
  if (X0 == X) {
    if (Y > Y0) Fill(X, Y0, 1, static_cast<long long>(Y) - Y0, Pen.Color);
    else Fill(X, Y + 1LL, 1, static_cast<long long>(Y0) - Y, Pen.Color);
    return;
  }
  // Any other direction: Bresenham's line, one pixel at a time, end point excluded.
  const QColor Color = ToQColor(Pen.Color);
  const long long Dx = std::llabs(static_cast<long long>(X) - X0);
  const long long Dy = -std::llabs(static_cast<long long>(Y) - Y0);
  const int Sx = X0 < X ? 1 : -1;
  const int Sy = Y0 < Y ? 1 : -1;
  long long Err = Dx + Dy;
  int Px = X0;
  int Py = Y0;
  while (Px != X || Py != Y) {
    FPainter.fillRect(QRect(Px, Py, 1, 1), Color);
    const long long E2 = 2 * Err;
    if (E2 >= Dy) {
      Err += Dy;
      Px += Sx;
    }
    if (E2 <= Dx) {
      Err += Dx;
      Py += Sy;
    }
  }
}

void TCanvas::SetPixel(int X, int Y, TColor Color) { Fill(X, Y, 1, 1, Color); }

void TCanvas::TextRect(const TRect& Rect, const std::string& Text, const TFont& Font, int Flags) {
  if (Text.empty()) return;
  FPainter.save();
  FPainter.setClipRect(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), Qt::IntersectClip);
  FPainter.setFont(ToQFont(Font));
  FPainter.setPen(ToQColor(Font.Color));
  FPainter.drawText(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()),
                    Flags | Qt::TextSingleLine, ToQString(Text));
  FPainter.restore();
}
