#include "Canvas.h"

#include "QtSupport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

// (2 * I * Delta + Steps) / (2 * Steps) for 0 <= I, Delta and 0 < Steps below 2^40: the step's
// offset rounded, halves away from the start. Exact on every compiler and architecture: in 64
// bits when the product fits, else with the numerator in two 64-bit halves.
long long RoundedOffset(long long I, long long Delta, long long Steps) {
  const long long Divisor = 2 * Steps;
  if (I == 0 || Delta <= (LLONG_MAX - Steps) / (2 * I)) return (2 * I * Delta + Steps) / Divisor;
  // 2 * I * Delta from 32-bit halves; then + Steps.
  const std::uint64_t A = static_cast<std::uint64_t>(2 * I), B = static_cast<std::uint64_t>(Delta);
  const std::uint64_t ALo = A & 0xFFFFFFFFu, AHi = A >> 32, BLo = B & 0xFFFFFFFFu, BHi = B >> 32;
  const std::uint64_t Cross =
      (ALo * BLo >> 32) + (AHi * BLo & 0xFFFFFFFFu) + (ALo * BHi & 0xFFFFFFFFu);
  std::uint64_t Lo = (Cross << 32) | (ALo * BLo & 0xFFFFFFFFu);
  std::uint64_t Hi = AHi * BHi + (AHi * BLo >> 32) + (ALo * BHi >> 32) + (Cross >> 32);
  const std::uint64_t Sum = Lo + static_cast<std::uint64_t>(Steps);
  Hi += Sum < Lo ? 1 : 0;
  Lo = Sum;
  // Long division in 16-bit digits: the remainder stays below 2^41, so each step fits.
  const std::uint64_t D = static_cast<std::uint64_t>(Divisor);
  std::uint64_t Remainder = 0, Quotient = 0;
  for (int Shift = 112; Shift >= 0; Shift -= 16) {
    const std::uint64_t Digit = (Shift >= 64 ? Hi >> (Shift - 64) : Lo >> Shift) & 0xFFFFu;
    Remainder = Remainder << 16 | Digit;
    Quotient = Quotient << 16 | Remainder / D;
    Remainder %= D;
  }
  return static_cast<long long>(Quotient);
}

}  // namespace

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
    if (X > X0)
      Fill(X0, Y, static_cast<long long>(X) - X0, 1, Pen.Color);
    else if (X < X0)
      Fill(X + 1LL, Y, static_cast<long long>(X0) - X, 1, Pen.Color);
    return;
  }
  if (X0 == X) {
    if (Y > Y0)
      Fill(X, Y0, 1, static_cast<long long>(Y) - Y0, Pen.Color);
    else
      Fill(X, Y + 1LL, 1, static_cast<long long>(Y0) - Y, Pen.Color);
    return;
  }
  // Any other direction: one pixel per step along the longer axis, the other coordinate
  // rounded from the exact slope (as Bresenham's line), end point excluded. Only the steps that
  // can land on the painted surface are walked, so far-away end points cost nothing.
  const long long Dx = static_cast<long long>(X) - X0;
  const long long Dy = static_cast<long long>(Y) - Y0;
  const bool AlongX = std::llabs(Dx) >= std::llabs(Dy);
  const long long Steps = AlongX ? std::llabs(Dx) : std::llabs(Dy);
  const long long Major0 = AlongX ? X0 : Y0;
  const long long Minor0 = AlongX ? Y0 : X0;
  const long long MajorSign = (AlongX ? Dx : Dy) < 0 ? -1 : 1;
  const long long MinorDelta = AlongX ? Dy : Dx;
  const QRect Visible = VisibleRect();
  const long long Lo = AlongX ? Visible.left() : Visible.top();
  const long long Hi = AlongX ? Visible.right() : Visible.bottom();
  // Steps I with Major0 + MajorSign * I within [Lo, Hi].
  long long First = MajorSign > 0 ? Lo - Major0 : Major0 - Hi;
  long long Last = MajorSign > 0 ? Hi - Major0 : Major0 - Lo;
  First = std::max(First, 0LL);
  Last = std::min(Last, Steps - 1);
  const QColor Color = ToQColor(Pen.Color);
  for (long long I = First; I <= Last; ++I) {
    const long long Offset = RoundedOffset(I, std::llabs(MinorDelta), Steps);
    const long long Major = Major0 + MajorSign * I;
    const long long Minor = Minor0 + (MinorDelta < 0 ? -Offset : Offset);
    const long long Px = AlongX ? Major : Minor;
    const long long Py = AlongX ? Minor : Major;
    if (Visible.contains(static_cast<int>(std::clamp(Px, -(1LL << 30), 1LL << 30)),
                         static_cast<int>(std::clamp(Py, -(1LL << 30), 1LL << 30))))
      FPainter.fillRect(QRect(static_cast<int>(Px), static_cast<int>(Py), 1, 1), Color);
  }
}

QRect TCanvas::VisibleRect() const {
  // The surface in the canvas's own pixels, one pixel wider on every side.
  const QPaintDevice* Device = FPainter.device();
  const qreal Ratio = Device->devicePixelRatioF();
  const QRectF Surface(0, 0, Device->width() / Ratio, Device->height() / Ratio);
  return FPainter.worldTransform().inverted().mapRect(Surface).toAlignedRect().adjusted(-1, -1, 1,
                                                                                        1);
}

void TCanvas::SetPixel(int X, int Y, TColor Color) { Fill(X, Y, 1, 1, Color); }

void TCanvas::TextRect(const TRect& Rect, const std::string& Text, const TFont& Font, int Flags) {
  if (Text.empty()) return;
  FPainter.save();
  FPainter.setClipRect(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), Qt::IntersectClip);
  FPainter.setFont(ToQFont(Font));
  FPainter.setPen(ToQColor(Font.Color));
  // A row's reading: printable ASCII at the top left, left to right. Every glyph comes from the
  // font itself, so the line's ascent is the font's: drawn from that baseline the pixels are
  // those of the rectangle's layout, without laying the line out on every paint.
  const bool TopLeft = (Flags & ~(Qt::AlignLeft | Qt::AlignTop)) == 0 &&
                       FPainter.layoutDirection() != Qt::RightToLeft;
  if (TopLeft &&
      std::all_of(Text.begin(), Text.end(), [](char C) { return C >= ' ' && C <= '~'; })) {
    const QFontMetricsF Metrics(FPainter.font(), FPainter.device());
    FPainter.drawText(QPointF(Rect.Left, Rect.Top + Metrics.ascent()),
                      QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())));
  } else {
    FPainter.drawText(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()),
                      Flags | Qt::TextSingleLine, ToQString(Text));
  }
  FPainter.restore();
}
