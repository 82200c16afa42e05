// TTintProgress with arbitrary settings, painted onto a larger image so that any pixel drawn
// outside the control shows. Input: width and height (two bytes each, up to 300 pixels), one
// byte whose bit 0 doubles the device pixel ratio, four bytes of tint, then up to 32 setter
// calls, each a byte choosing the setter and its argument (four bytes, one for Orientation).
#include "FuzzInput.h"
#include "OffscreenApp.h"
#include "TintProgresses.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace {

// Paint is the parent's business; the target calls it itself.
class TPaintedBar : public TTintProgress {
 public:
  using TTintProgress::Paint;
  using TTintProgress::TTintProgress;
};

// Logical pixels of untouched image around the control.
constexpr int Margin = 4;

// Paints the control with its origin Margin pixels in, on a fully transparent image: every
// colour the canvas paints is opaque, so a changed pixel is one whose alpha is not zero.
QImage PaintWithMargin(TPaintedBar& Bar, int Ratio) {
  QImage Image((Bar.Width() + 2 * Margin) * Ratio, (Bar.Height() + 2 * Margin) * Ratio,
               QImage::Format_ARGB32_Premultiplied);
  Image.setDevicePixelRatio(Ratio);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.translate(Margin, Margin);
  TCanvas Canvas(Painter);
  Bar.Paint(Canvas);
  return Image;
}

// Nothing outside the control's rectangle changed; everything inside it was painted. Left out
// of the coverage feedback: it is the check, not the code under test, and it visits every pixel.
__attribute__((no_sanitize("coverage"))) void CheckStaysInside(const QImage& Image,
                                                               const TPaintedBar& Bar, int Ratio) {
  const int Left = Margin * Ratio, Top = Margin * Ratio;
  const int Right = Left + Bar.Width() * Ratio, Bottom = Top + Bar.Height() * Ratio;
  QRgb Outside = 0, Inside = ~QRgb{0};
  for (int Y = 0; Y < Image.height(); ++Y) {
    const auto* Line = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
    const bool Crossing = Y >= Top && Y < Bottom;
    for (int X = 0; X < Image.width(); ++X) {
      if (Crossing && X >= Left && X < Right)
        Inside &= Line[X];
      else
        Outside |= Line[X];
    }
  }
  FUZZ_REQUIRE(Outside == 0);
  FUZZ_REQUIRE(qAlpha(Inside) == 255);
}

TOrientation OrientationFrom(std::uint8_t Byte) {
  // Half the bytes give one of the four directions, the other half values outside them.
  return static_cast<TOrientation>(Byte < 128 ? Byte & 0x03u : Byte);
}

bool IsOrientation(TOrientation Value) {
  return Value == toUp || Value == toDown || Value == toLeft || Value == toRight;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartOffscreenApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const int Width = Input.Take<std::uint16_t>() % 301;
  const int Height = Input.Take<std::uint16_t>() % 301;
  const int Ratio = (Input.Take<std::uint8_t>() & 0x01u) != 0 ? 2 : 1;
  const auto Tint = Input.Take<TColor>();

  TPaintedBar Bar(nullptr);
  Bar.SetBounds(0, 0, Width, Height);
  Bar.SetTint(Tint);

  // The stored values as the setters keep them: bounds leave Position alone; a Position below
  // Min becomes Min (even above Max), else one above Max becomes Max.
  int Min = Bar.Min(), Max = Bar.Max(), Position = Bar.Position(), BorderWidth = Bar.BorderWidth();
  TOrientation Orientation = Bar.Orientation();
  for (int Call = 0; Call < 32 && Input.Remaining() > 0; ++Call) {
    switch (Input.Take<std::uint8_t>() % 5) {
      case 0:
        Min = Input.Take<std::int32_t>();
        Bar.SetMin(Min);
        break;
      case 1:
        Max = Input.Take<std::int32_t>();
        Bar.SetMax(Max);
        break;
      case 2: {
        const int Value = Input.Take<std::int32_t>();
        Bar.SetPosition(Value);
        Position = Value < Min ? Min : Value > Max ? Max : Value;
        if (Min <= Max) FUZZ_REQUIRE(Bar.Position() >= Min && Bar.Position() <= Max);
        break;
      }
      case 3:
        Orientation = OrientationFrom(Input.Take<std::uint8_t>());
        Bar.SetOrientation(Orientation);
        break;
      default:
        BorderWidth = Input.Take<std::int32_t>();
        Bar.SetBorderWidth(BorderWidth);
        break;
    }
    FUZZ_REQUIRE(Bar.Min() == Min && Bar.Max() == Max && Bar.Position() == Position);
    FUZZ_REQUIRE(Bar.Orientation() == Orientation && Bar.BorderWidth() == BorderWidth);
  }

  const QImage Image = PaintWithMargin(Bar, Ratio);
  CheckStaysInside(Image, Bar, Ratio);

  // An empty bar, or one in no known direction, leaves only the face and the rings.
  if (Position <= Min || !IsOrientation(Orientation)) {
    TPaintedBar Empty(nullptr);
    Empty.SetBounds(0, 0, Width, Height);
    Empty.SetTint(Tint);
    Empty.SetBorderWidth(BorderWidth);
    FUZZ_REQUIRE(PaintWithMargin(Empty, Ratio) == Image);
  }
  return 0;
}
