/*
 * Checks the state a TTintProgress keeps and when its setters ask for a repaint, without painting
 * anything. Cases are held in tables where several inputs share one rule, and each row gets a
 * freshly built bar, so no row depends on the one before it. TCountingBar turns repaint requests
 * into a number the test can compare. The expected system colours are the constants of
 * TestPalette.h, so that palette has to be in force when the tint cases run.
 */
#include "TestPalette.h"
#include "TintProgresses.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class TCountingBar : public TTintProgress {
 public:
  using TTintProgress::TTintProgress;
  // The base method is not called, so a setter's repaint request ends here as a count.
  void Invalidate() override { ++Invalidations; }
  int Invalidations = 0;
};

TEST(TintProgress, StartsAsABlueBarFromZeroToHundred) {
  TTintProgress Bar(nullptr);
  EXPECT_EQ(Bar.Width(), 150);
  EXPECT_EQ(Bar.Height(), GetSystemMetrics(SM_CYVSCROLL));
  // Guards the line above: a metric of 0 would otherwise match a bar without height.
  EXPECT_GT(Bar.Height(), 0);
  EXPECT_EQ(Bar.Min(), 0);
  EXPECT_EQ(Bar.Max(), 100);
  EXPECT_EQ(Bar.Position(), 0);
  EXPECT_EQ(Bar.Orientation(), toRight);
  EXPECT_EQ(Bar.BorderWidth(), 1);
  EXPECT_EQ(Bar.Tint(), clBlue);
  EXPECT_EQ(Bar.Shades(), MakeShadeTable(clBlue));
}

TEST(TintProgress, PositionIsClampedToTheBounds) {
  struct TCase {
    int Min, Max, Value, Stored;
  };
  const TCase Cases[] = {
      {0, 100, 150, 100},
      {0, 100, -5, 0},
      {0, 100, 42, 42},
      // Min above Max: every value not below Min ends at Max.
      {10, 5, 10, 5},
      {10, 5, 99, 5},
      {10, 5, 7, 10},
  };
  for (const TCase& Case : Cases) {
    TTintProgress Bar(nullptr);
    // The bounds go in first, because SetPosition clamps against those in force. With 10..5, 7 is
    // below Min and becomes 10, while 99 passes that check and is cut to 5.
    Bar.SetMin(Case.Min);
    Bar.SetMax(Case.Max);
    Bar.SetPosition(Case.Value);
    EXPECT_EQ(Bar.Position(), Case.Stored) << Case.Min << ".." << Case.Max << " <- " << Case.Value;
  }
  // Moving a bound leaves the stored Position alone.
  TTintProgress Bar(nullptr);
  Bar.SetPosition(80);
  Bar.SetMax(50);
  Bar.SetMin(90);
  EXPECT_EQ(Bar.Position(), 80);
}

TEST(TintProgress, SettersRepaintOnlyOnChange) {
  struct TCase {
    const char* Name;
    std::function<void(TTintProgress&)> Set;
    int Repaints;
  };
  const std::vector<TCase> Cases = {
      {"same Min", [](TTintProgress& B) { B.SetMin(0); }, 0},
      {"new Min", [](TTintProgress& B) { B.SetMin(-1); }, 1},
      {"same Max", [](TTintProgress& B) { B.SetMax(100); }, 0},
      {"new Max", [](TTintProgress& B) { B.SetMax(99); }, 1},
      {"same Position", [](TTintProgress& B) { B.SetPosition(0); }, 0},
      {"Position clamped to the stored one", [](TTintProgress& B) { B.SetPosition(-7); }, 0},
      {"new Position", [](TTintProgress& B) { B.SetPosition(1); }, 1},
      {"same Orientation", [](TTintProgress& B) { B.SetOrientation(toRight); }, 0},
      {"new Orientation", [](TTintProgress& B) { B.SetOrientation(toUp); }, 1},
      {"same BorderWidth", [](TTintProgress& B) { B.SetBorderWidth(1); }, 0},
      {"new BorderWidth", [](TTintProgress& B) { B.SetBorderWidth(0); }, 1},
      {"same Tint", [](TTintProgress& B) { B.SetTint(clBlue); }, 0},
      {"new Tint", [](TTintProgress& B) { B.SetTint(clRed); }, 1},
      {"system colour twice",
       [](TTintProgress& B) {
         // The first call changes blue to the resolved FaceRgb and repaints; the other two resolve
         // to that same value, so the total stays 1.
         B.SetTint(clBtnFace);
         B.SetTint(FaceRgb);
         B.SetTint(clBtnFace);
       },
       1},
  };
  for (const TCase& Case : Cases) {
    TCountingBar Bar(nullptr);
    Bar.Invalidations = 0;
    Case.Set(Bar);
    EXPECT_EQ(Bar.Invalidations, Case.Repaints) << Case.Name;
  }
}

TEST(TintProgress, TintResolvesSystemColoursByTheirLowByte) {
  struct TCase {
    TColor Written, Stored;
  };
  // In 0x02FF0000 the top byte 02 marks a system colour and the low byte 00 is its index; the FF
  // between them has no effect.
  const TCase Cases[] = {
      {clBtnFace, FaceRgb},       {clBtnShadow, ShadowRgb},
      {0x7F000014, HighlightRgb},  // any non-zero top byte marks a system colour
      {0x02FF0000, FaceRgb},       // index 0, the scroll bar, follows the button face
      {0x00123456, 0x00123456},
  };
  for (const TCase& Case : Cases) {
    TTintProgress Bar(nullptr);
    Bar.SetTint(Case.Written);
    EXPECT_EQ(Bar.Tint(), Case.Stored) << std::hex << Case.Written;
    EXPECT_EQ(Bar.Shades(), MakeShadeTable(Case.Stored)) << std::hex << Case.Written;
  }
}

}  // namespace
