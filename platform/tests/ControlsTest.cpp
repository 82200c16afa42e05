#include "ExtCtrls.h"
#include "ScopedPalette.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>
#include <QPalette>
#include <string>
#include <vector>

namespace {

class TLogged : public TComponent {
 public:
  TLogged(TComponent* AOwner, std::string Tag, std::vector<std::string>& Log)
      : TComponent(AOwner), FTag(std::move(Tag)), FLog(Log) {}
  ~TLogged() override { FLog.push_back(FTag); }

 private:
  std::string FTag;
  std::vector<std::string>& FLog;
};

}  // namespace

TEST(Components, AnOwnerDestroysWhatItOwnsTheLastFirst) {
  std::vector<std::string> Log;
  {
    TLogged Owner(nullptr, "owner", Log);
    new TLogged(&Owner, "a", Log);
    auto* B = new TLogged(&Owner, "b", Log);
    new TLogged(B, "b1", Log);
    auto* C = new TLogged(&Owner, "c", Log);
    new TLogged(&Owner, "d", Log);
    TComponent::Free(C);  // leaves its owner, which must not destroy it again
    EXPECT_EQ(Owner.ComponentCount(), 3);
  }
  // Each destructor logs before its component part destroys what it owns.
  EXPECT_EQ(Log, (std::vector<std::string>{"c", "owner", "d", "b", "b1", "a"}));
}

TEST(Controls, ChildrenFollowTheirParentsColourAndFontUntilGivenTheirOwn) {
  TPanel Panel(nullptr);
  auto* Label = new TLabel(&Panel);
  Label->SetParent(&Panel);
  Panel.SetColor(clRed);
  TFont Big;
  Big.Height = -20;
  Panel.SetFont(Big);
  EXPECT_EQ(Label->Color(), clRed);
  EXPECT_EQ(Label->Font().Height, -20);

  Label->SetColor(clLime);
  Panel.SetColor(clBlue);
  EXPECT_FALSE(Label->ParentColor());
  EXPECT_EQ(Label->Color(), clLime);
  EXPECT_EQ(Label->Font().Height, -20);
}

TEST(Controls, ChildrenLeaveTheirParentWhenDestroyed) {
  TPanel Panel(nullptr);
  auto* Label = new TLabel(nullptr);
  Label->SetParent(&Panel);
  EXPECT_EQ(Panel.ControlCount(), 1);
  delete Label;
  EXPECT_EQ(Panel.ControlCount(), 0);
}

TEST(SystemColours, FollowTheDesktopPalette) {
  QPalette Dark;
  Dark.setColor(QPalette::Button, QColor(0x20, 0x21, 0x22));
  Dark.setColor(QPalette::Dark, QColor(0x01, 0x02, 0x03));
  Dark.setColor(QPalette::Light, QColor(0x50, 0x60, 0x70));
  Dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEF, 0xF0));
  const TScopedPalette Desktop(Dark);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0x222120u);
  EXPECT_EQ(ColorToRGB(clBtnShadow), 0x030201u);
  EXPECT_EQ(ColorToRGB(clBtnHighlight), 0x706050u);
  EXPECT_EQ(ColorToRGB(clWindowText), 0xF0EFEEu);
  // Any non-zero top byte marks a system colour by its low byte.
  EXPECT_EQ(ColorToRGB(0x02FF000Fu), 0x222120u);
  EXPECT_EQ(ColorToRGB(clBlue), clBlue);
}

TEST(SystemMetrics, ScrollBarExtentComesFromTheStyle) {
  EXPECT_GT(GetSystemMetrics(SM_CYVSCROLL), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CYVSCROLL), GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(GetSystemMetrics(-1), 0);
}
