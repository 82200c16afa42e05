/*
 * Checks canvas drawing pixel by pixel on small off-screen images. Line and fill cases go through
 * Draw, which runs the given operations on a white surface and returns the coordinates of the
 * changed pixels as a set, so a missing pixel and a stray one both fail. Text cases instead render
 * the same string twice, through the canvas and through Qt's painter, and compare whole images.
 */
#include "Canvas.h"

#include "QtSupport.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <set>
#include <utility>

namespace {

using TPixels = std::set<std::pair<int, int>>;

// Draws on a white 8 x 8 image and returns the pixels that are not white.
template <class F>
TPixels Draw(F&& Operations, qreal Ratio = 1) {
  // The image is sized in device pixels: at Ratio 2 the 8 x 8 logical surface is 16 x 16, and the
  // coordinates returned are device ones.
  QImage Image(static_cast<int>(8 * Ratio), static_cast<int>(8 * Ratio), QImage::Format_RGB32);
  Image.setDevicePixelRatio(Ratio);
  Image.fill(Qt::white);
  {
    // The painter must finish before the image is read, hence the inner block; the canvas,
    // declared later, is destroyed before the painter it uses.
    QPainter Painter(&Image);
    TCanvas Canvas(Painter);
    Canvas.Pen.Color = clBlack;
    Canvas.Brush.Color = clBlack;
    Operations(Canvas);
  }
  TPixels Result;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (Image.pixel(X, Y) != qRgb(255, 255, 255)) Result.insert({X, Y});
  return Result;
}

}  // namespace

TEST(Canvas, LinesStopBeforeTheirEndPointInEveryDirection) {
  // The start pixel is drawn and the end pixel left out, so a line has as many pixels as its
  // longer axis spans: 5,1 to 1,3 gives four.
  const struct {
    int X0, Y0, X1, Y1;
    TPixels Expected;
  } Cases[] = {
      {1, 2, 4, 2, {{1, 2}, {2, 2}, {3, 2}}},                  // right
      {4, 2, 1, 2, {{4, 2}, {3, 2}, {2, 2}}},                  // left
      {2, 1, 2, 4, {{2, 1}, {2, 2}, {2, 3}}},                  // down
      {2, 4, 2, 1, {{2, 4}, {2, 3}, {2, 2}}},                  // up
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},                  // diagonal
      {5, 1, 1, 3, {{5, 1}, {4, 2}, {3, 2}, {2, 3}}},          // shallow, leftwards
      {1, 6, 2, 1, {{1, 6}, {1, 5}, {1, 4}, {2, 3}, {2, 2}}},  // steep, upwards
      {3, 3, 3, 3, {}},                                        // nothing
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message()
                 << Case.X0 << "," << Case.Y0 << " -> " << Case.X1 << "," << Case.Y1);
    EXPECT_EQ(Draw([&](TCanvas& C) {
                C.MoveTo(Case.X0, Case.Y0);
                C.LineTo(Case.X1, Case.Y1);
              }),
              Case.Expected);
  }
}

TEST(Canvas, LineToContinuesFromTheLastEndPoint) {
  EXPECT_EQ(Draw([](TCanvas& C) {
              C.MoveTo(1, 1);
              C.LineTo(3, 1);
              // The corner 3,1, left out by the first line, is drawn as the start of this one, so
              // joined lines show no gap.
              C.LineTo(3, 3);
            }),
            (TPixels{{1, 1}, {2, 1}, {3, 1}, {3, 2}}));
}

TEST(Canvas, FillsAndPixelsCoverWholeDevicePixelsAtTwiceTheScale) {
  const TPixels Pixels = Draw(
      [](TCanvas& C) {
        C.FillRect({1, 1, 3, 2});
        C.SetPixel(5, 5, clBlack);
        C.MoveTo(0, 7);
        C.LineTo(2, 7);
      },
      2);
  TPixels Expected;
  const std::pair<int, int> Logical[] = {{1, 1}, {2, 1}, {5, 5}, {0, 7}, {1, 7}};
  // Each logical pixel becomes a 2 x 2 device block: 5,5 covers 10,10 to 11,11.
  for (const auto& [X, Y] : Logical)
    for (int Dy = 0; Dy < 2; ++Dy)
      for (int Dx = 0; Dx < 2; ++Dx) Expected.insert({2 * X + Dx, 2 * Y + Dy});
  EXPECT_EQ(Pixels, Expected);
}

TEST(Canvas, ExtremeCoordinatesDrawOnlyWhatIsVisibleAndAtOnce) {
  EXPECT_EQ(Draw([](TCanvas& C) {
              // This width does not fit in an int, so plain int subtraction would overflow. Eight
              // visible pixels here and eight from the line on row 0 make the 16 expected.
              C.FillRect({INT32_MIN, 6, INT32_MAX, 7});
              C.MoveTo(INT32_MAX, 0);
              C.LineTo(INT32_MIN, 0);
            }).size(),
            16u);
  // A diagonal between the far corners crosses the surface along its main diagonal.
  TPixels Diagonal;
  for (int I = 0; I < 8; ++I) Diagonal.insert({I, I});
  EXPECT_EQ(Draw([](TCanvas& C) {
              // Starting one above INT32_MIN makes the ends symmetric about zero, with both
              // coordinates equal all along the line.
              C.MoveTo(INT32_MIN + 1, INT32_MIN + 1);
              C.LineTo(INT32_MAX, INT32_MAX);
            }),
            Diagonal);
}

// Text drawn by the canvas has exactly the pixels of Qt's own single-line layout in the same
// rectangle, whichever way the canvas draws it: readings as the rows show them, clipped ones,
// other fonts and sizes, a scaled surface, and text that needs another font's glyphs.
TEST(Canvas, TextHasThePixelsOfTheLaidOutLine) {
  struct TCase {
    const char* Text;
    TRect Rect;
    int Flags;
    int Height;
    std::uint8_t Style;
    qreal Ratio;
  };
  const TCase Cases[] = {
      {"1.2345 V", {0, 0, 80, 16}, 0, -11, 0, 1},
      {"-0.000123 mV", {3, 5, 80, 16}, Qt::AlignLeft | Qt::AlignTop, -11, 0, 1},
      {"12345.678901 kPa, wide", {0, 2, 40, 9}, 0, -11, 0, 1},
      {"Wa AV Ty 7.1", {1, 1, 90, 20}, 0, -16, fsBold, 1},
      {"0.5 V", {0, 0, 60, 16}, 0, -11, fsItalic | fsUnderline, 1},
      {"3.25 V", {2, 1, 60, 16}, 0, -11, 0, 2},
      {"1.2345 V \u25B2", {0, 0, 80, 16}, 0, -11, 0, 1},
      {"Centred", {0, 0, 80, 16}, Qt::AlignHCenter | Qt::AlignVCenter, -11, 0, 1},
  };
  for (const TCase& Case : Cases) {
    TFont Font;
    Font.Height = Case.Height;
    Font.Style = Case.Style;
    const auto Image = [&](bool Ours) {
      QImage Result(static_cast<int>(100 * Case.Ratio), static_cast<int>(24 * Case.Ratio),
                    QImage::Format_RGB32);
      Result.setDevicePixelRatio(Case.Ratio);
      Result.fill(Qt::white);
      QPainter Painter(&Result);
      if (Ours) {
        TCanvas Canvas(Painter);
        Canvas.TextRect(Case.Rect, Case.Text, Font, Case.Flags);
      } else {
        const QRect Rect(Case.Rect.Left, Case.Rect.Top, Case.Rect.Width(), Case.Rect.Height());
        // Clipping the reference to the same rectangle lets the cut-off text in the 40 x 7 case be
        // compared at its edges too.
        Painter.setClipRect(Rect);
        Painter.setFont(ToQFont(Font));
        Painter.setPen(ToQColor(Font.Color));
        Painter.drawText(Rect, Case.Flags | Qt::TextSingleLine, QString::fromUtf8(Case.Text));
      }
      return Result;
    };
    const QImage Ours = Image(true);
    EXPECT_EQ(Ours, Image(false)) << Case.Text;
    // Two empty images would also compare equal, so the result must differ from an untouched white
    // one.
    QImage Blank(Ours.size(), Ours.format());
    Blank.setDevicePixelRatio(Case.Ratio);
    Blank.fill(Qt::white);
    EXPECT_NE(Ours, Blank) << "nothing drawn: " << Case.Text;
  }
}
