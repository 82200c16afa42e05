/*
 * Paints the progress bar into images and compares the pixels with a picture computed
 * independently of the control. A TPaintCase describes the bar and the rectangle its shading
 * should fill; Configure applies the case, GrabControl renders it, and Differences checks the
 * image against Expected, which combines rings, shade lines and face colour. Further tests cover
 * one bar at fixed coordinates, rendering at double scale, and borders too wide for the control.
 * The face and ring colours come from TestPalette.h, so they match only under that palette.
 */
#include "Rendering.h"
#include "TestColors.h"
#include "TestPalette.h"
#include "TintProgresses.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// TColor keeps red in the lowest byte and blue in the third, so this is pure blue.
constexpr TColor Blue = 0x00FF0000;
// Lines across a bar of a given thickness in the default blue, worked out by hand from the
// shade rule with exact arithmetic.
const std::vector<TColor> Lines1 = {Blue};
const std::vector<TColor> Lines3 = {Blue, Blue, 0x00550000};
const std::vector<TColor> Lines5 = {Blue, 0x00FFFFFF, Blue, 0x00AA0000, 0x00550000};
const std::vector<TColor> Lines14 = {0x00FF0000, 0x00FF4E4E, 0x00FF9D9D, 0x00FFEBEB, 0x00FFC4C4,
                                     0x00FF7676, 0x00FF2727, 0x00F20000, 0x00D80000, 0x00BE0000,
                                     0x00A30000, 0x00890000, 0x006F0000, 0x00550000};

// Any thickness other than 1, 3 or 5 gets the 14-line table, so a paint case with a new thickness
// needs its own table and label here.
const std::vector<TColor>& LinesFor(int Thickness) {
  switch (Thickness) {
    case 1:
      return Lines1;
    case 3:
      return Lines3;
    case 5:
      return Lines5;
    default:
      return Lines14;
  }
}

struct TPaintCase {
  const char* Name;
  int Width, Height, BorderWidth;
  TOrientation Orientation;
  int Min, Max, Position;
  TRect Bar;  // where the shaded lines go; empty for none
};

// Sets the bounds after the position, so that a Position above Max stays as it is.
void Configure(TTintProgress& Bar, const TPaintCase& Case) {
  Bar.SetBounds(0, 0, Case.Width, Case.Height);
  Bar.SetBorderWidth(Case.BorderWidth);
  Bar.SetOrientation(Case.Orientation);
  Bar.SetMin(Case.Min);
  // SetPosition clamps to the current Max, so Max is opened wide first. "beyond Max" thus stores
  // 80 and only then gets its Max of 50.
  Bar.SetMax(INT_MAX);
  Bar.SetPosition(Case.Position);
  Bar.SetMax(Case.Max);
}

// The picture the case should give: rings dark at the top and left, light at the right and
// bottom, button face in the two corners where they meet; then the bar on the face.
TColor Expected(const TPaintCase& Case, int X, int Y) {
  // Distance to the nearest edge, which is also the number of the ring the pixel lies on, counted
  // from 0 outside. A border of 0 or less therefore has no ring pixels.
  const int Ring = std::min({X, Y, Case.Width - 1 - X, Case.Height - 1 - Y});
  if (Ring < Case.BorderWidth) {
    const int Right = Case.Width - 1 - Ring, Bottom = Case.Height - 1 - Ring;
    // For 20 x 7 with one ring these are (0, 6) and (19, 0).
    if ((X == Ring && Y == Bottom) || (X == Right && Y == Ring)) return FaceRgb;
    return X == Ring || Y == Ring ? ShadowRgb : HighlightRgb;
  }
  const TRect& B = Case.Bar;
  if (X >= B.Left && X < B.Right && Y >= B.Top && Y < B.Bottom) {
    const bool Vertical = Case.Orientation == toUp || Case.Orientation == toDown;
    // Shade lines run along the direction of growth, so a vertical bar picks its shade by column
    // and a horizontal one by row. Right and Bottom are exclusive.
    const auto& Lines = LinesFor(Vertical ? B.Width() : B.Height());
    return Lines.at(static_cast<std::size_t>(Vertical ? X - B.Left : Y - B.Top));
  }
  return FaceRgb;
}

// Every pixel of the image against the expected picture; names the first few that differ.
std::string Differences(const TPaintCase& Case, const QImage& Image) {
  std::string Report;
  int Count = 0;
  for (int Y = 0; Y < Case.Height; ++Y)
    for (int X = 0; X < Case.Width; ++X) {
      const TColor Got = PixelRgb(Image, X, Y), Want = Expected(Case, X, Y);
      // Count rises for every differing pixel, but only the first five are described, which keeps
      // the message short while the total stays exact.
      if (Got != Want && Count++ < 5)
        Report += " (" + std::to_string(X) + "," + std::to_string(Y) + ") got " +
                  std::to_string(Got) + " want " + std::to_string(Want);
    }
  return Count == 0 ? "" : std::to_string(Count) + " pixels differ:" + Report;
}

const TPaintCase PaintCases[] = {
    // 20 x 7 with one ring: 18 pixels long, 5 lines thick.
    {"at Min", 20, 7, 1, toRight, 0, 100, 0, {}},
    {"Min + 1", 20, 7, 1, toRight, 0, 100, 1, {1, 1, 2, 6}},
    {"Max - 1", 20, 7, 1, toRight, 0, 100, 99, {1, 1, 18, 6}},
    {"Max", 20, 7, 1, toRight, 0, 100, 100, {1, 1, 19, 6}},
    {"beyond Max", 20, 7, 1, toRight, 0, 50, 80, {1, 1, 19, 6}},
    {"Max = Min, Position above", 20, 7, 1, toRight, 5, 5, 10, {1, 1, 19, 6}},
    {"Max = Min = Position", 20, 7, 1, toRight, 5, 5, 5, {}},
    {"toLeft Min + 1", 20, 7, 1, toLeft, 0, 100, 1, {18, 1, 19, 6}},
    {"toLeft half", 20, 7, 1, toLeft, 0, 100, 50, {10, 1, 19, 6}},
    {"2.5 -> 2", 7, 7, 1, toRight, 0, 2, 1, {1, 1, 3, 6}},
    {"0.5 -> 0 -> 1", 4, 7, 1, toRight, 0, 4, 1, {1, 1, 2, 6}},
    {"no border, full", 20, 5, 0, toRight, 0, 100, 100, {0, 0, 20, 5}},
    {"no border, half", 20, 5, 0, toRight, 0, 100, 50, {0, 0, 10, 5}},
    {"negative border", 20, 5, -3, toRight, 0, 100, 50, {0, 0, 10, 5}},
    {"three rings", 20, 11, 3, toRight, 0, 100, 50, {3, 3, 10, 8}},
    {"one line thick", 20, 3, 1, toRight, 0, 100, 100, {1, 1, 19, 2}},
    {"three lines thick", 20, 5, 1, toRight, 0, 100, 100, {1, 1, 19, 4}},
    {"no length left", 2, 7, 1, toRight, 0, 100, 50, {}},
    {"one pixel, below half", 3, 7, 1, toRight, 0, 2, 1, {1, 1, 2, 6}},
    {"one pixel, above half", 3, 7, 1, toRight, 0, 4, 3, {}},
    {"bounds beyond 32 bits", 204, 16, 1, toRight, INT_MIN, INT_MAX, 0, {1, 1, 102, 15}},
    {"main window", 204, 16, 1, toRight, -10000, 10000, 1234, {1, 1, 114, 15}},
    // 7 x 20 with one ring, growing vertically: 18 long, 5 thick.
    {"toUp Min + 1", 7, 20, 1, toUp, 0, 100, 1, {1, 18, 6, 19}},
    {"toUp half", 7, 20, 1, toUp, 0, 100, 50, {1, 10, 6, 19}},
    {"toUp 2.5 -> 2", 7, 7, 1, toUp, 0, 2, 1, {1, 4, 6, 6}},
    {"toDown Max - 1", 7, 20, 1, toDown, 0, 100, 99, {1, 1, 6, 18}},
    {"toDown Max", 7, 20, 1, toDown, 0, 100, 100, {1, 1, 6, 19}},
    {"toDown one line thick", 3, 20, 1, toDown, 0, 100, 100, {1, 1, 2, 19}},
};

TEST(TintProgressPaint, PixelsOfEachCase) {
  for (const TPaintCase& Case : PaintCases) {
    TTintProgress Bar(nullptr);
    Configure(Bar, Case);
    EXPECT_EQ(Differences(Case, GrabControl(Bar)), "") << Case.Name;
  }
}

TEST(TintProgressPaint, MainWindowBar) {
  TTintProgress Bar(nullptr);
  Bar.SetBounds(0, 0, 204, 16);
  Bar.SetMin(-10000);
  Bar.SetMax(10000);
  Bar.SetPosition(1234);
  const QImage Image = GrabControl(Bar);
  // The inner length is 202, and 11234 / 20000 of it is 113.46, so 113 columns are filled: 1 to
  // 113. Column 114 is the first bare one.
  for (int K = 0; K < 14; ++K) {
    EXPECT_EQ(PixelRgb(Image, 1, 1 + K), Lines14[static_cast<std::size_t>(K)]) << "line " << K;
    EXPECT_EQ(PixelRgb(Image, 113, 1 + K), Lines14[static_cast<std::size_t>(K)]) << "line " << K;
    EXPECT_EQ(PixelRgb(Image, 114, 1 + K), FaceRgb) << "past the end, line " << K;
  }
  EXPECT_EQ(PixelRgb(Image, 0, 0), ShadowRgb);
  EXPECT_EQ(PixelRgb(Image, 202, 0), ShadowRgb);
  EXPECT_EQ(PixelRgb(Image, 203, 0), FaceRgb);
  EXPECT_EQ(PixelRgb(Image, 0, 14), ShadowRgb);
  EXPECT_EQ(PixelRgb(Image, 0, 15), FaceRgb);
  EXPECT_EQ(PixelRgb(Image, 203, 1), HighlightRgb);
  EXPECT_EQ(PixelRgb(Image, 1, 15), HighlightRgb);
  EXPECT_EQ(PixelRgb(Image, 203, 15), HighlightRgb);
}

TEST(TintProgressPaint, DoubleScaleGivesWholeBlocks) {
  TTintProgress Bar(nullptr);
  Bar.SetBounds(0, 0, 204, 16);
  Bar.SetPosition(37);
  const QImage Single = GrabControl(Bar, 1);
  const QImage Double = GrabControl(Bar, 2);
  // These stop the test on a mismatch, because the loops below index the image by these sizes.
  ASSERT_EQ(Double.width(), 408);
  ASSERT_EQ(Double.height(), 32);
  int Wrong = 0;
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 408; ++X)
      if (Double.pixel(X, Y) != Single.pixel(X / 2, Y / 2)) ++Wrong;
  EXPECT_EQ(Wrong, 0);
}

// Paint is reachable so that the control can be painted into a larger picture.
class TOpenBar : public TTintProgress {
 public:
  using TTintProgress::Paint;
  using TTintProgress::TTintProgress;
};

TEST(TintProgressPaint, CrossingRingsStayInsideTheControl) {
  // In each row twice the border exceeds the height or width, so opposite rings overlap. Twice
  // INT_MAX does not even fit in an int. The Bar rectangle is not read here.
  const TPaintCase Cases[] = {
      {"crossing across a full bar", 20, 3, 2, toRight, 0, 100, 100, {}},
      {"crossing along a full bar", 3, 9, 2, toRight, 0, 100, 100, {}},
      {"crossing along a growing bar", 9, 3, 2, toUp, 0, 100, 50, {}},
      {"one pixel, five rings", 1, 1, 5, toRight, 0, 100, 100, {}},
      {"widest border, full", 20, 6, INT_MAX, toDown, 0, 100, 100, {}},
      {"widest border, half", 20, 6, INT_MAX, toLeft, INT_MIN, INT_MAX, 0, {}},
  };
  // Magenta margin around the control, where stray drawing shows up; anything painted farther out
  // than this is clipped by the image and not counted.
  constexpr int Offset = 10;
  for (const TPaintCase& Case : Cases) {
    TOpenBar Bar(nullptr);
    Configure(Bar, Case);
    QImage Image(Case.Width + 2 * Offset, Case.Height + 2 * Offset, QImage::Format_RGB32);
    Image.fill(Qt::magenta);
    {
      // The inner block destroys the painter, and so ends painting, before the pixels are read.
      QPainter Painter(&Image);
      Painter.translate(Offset, Offset);
      TCanvas Canvas(Painter);
      Bar.Paint(Canvas);
    }
    int Outside = 0, Unpainted = 0, Shaded = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X) {
        const bool In =
            X >= Offset && X < Offset + Case.Width && Y >= Offset && Y < Offset + Case.Height;
        const bool Magenta = Image.pixel(X, Y) == QColor(Qt::magenta).rgb();
        if (!In && !Magenta) ++Outside;
        if (In && Magenta) ++Unpainted;
        // Every shade table above starts with pure blue, so a bar of those thicknesses would leave
        // such pixels.
        if (In && PixelRgb(Image, X, Y) == Blue) ++Shaded;
      }
    EXPECT_EQ(Outside, 0) << Case.Name;
    EXPECT_EQ(Unpainted, 0) << Case.Name;
    // Rings that meet leave no room for a bar.
    EXPECT_EQ(Shaded, 0) << Case.Name;
  }
}

}  // namespace
