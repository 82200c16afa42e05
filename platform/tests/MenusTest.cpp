// Menus, the status bar and timers read from a form description: the bars sit outside the
// client area, a shortcut chooses only an enabled item, and misplaced components are refused
// with their line.
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "FormPtr.h"
#include "Forms.h"
#include "Menus.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QFrame>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <functional>

namespace {

const char* const MenuForm =
    "object MenuForm: TMenuForm\n"      // 1
    "  Width = 208\n"                   // 2
    "  Height = 127\n"                  // 3
    "  object Menu: TMainMenu\n"        // 4
    "    object FileMenu: TMenuItem\n"  // 5
    "      Caption = '&File'\n"         // 6
    "      object GoItem: TMenuItem\n"  // 7
    "        Caption = '&Go'\n"         // 8
    "        ShortCut = 'F5'\n"         // 9
    "        OnClick = GoClick\n"       // 10
    "      end\n"                       // 11
    "      object N1: TMenuItem\n"      // 12
    "        Caption = '-'\n"           // 13
    "      end\n"                       // 14
    "    end\n"                         // 15
    "  end\n"                           // 16
    "  object Bar: TStatusBar\n"        // 17
    "  end\n"                           // 18
    "  object Clock: TTimer\n"          // 19
    "    Enabled = False\n"             // 20
    "    Interval = 250\n"              // 21
    "  end\n"                           // 22
    "end\n";

class TMenuForm : public TForm {
 public:
  TMenuForm(TComponent* AOwner, std::string Description)
      : TForm(AOwner), FDescription(std::move(Description)) {}

  TMenuItem* GoItem = nullptr;
  TStatusBar* Bar = nullptr;
  TTimer* Clock = nullptr;
  int Clicks = 0;

 protected:
  std::string FormDescription() const override { return FDescription; }
  void DeclareBindings(TFormBindings& Bindings) override {
    Bindings.Method("GoClick", [this](TObject*) { ++Clicks; });
    if (FDescription == MenuForm) {
      Bindings.Field("GoItem", GoItem);
      Bindings.Field("Bar", Bar);
      Bindings.Field("Clock", Clock);
    }
  }

 private:
  std::string FDescription;
};

}  // namespace

TEST(Menus, BarsLieOutsideTheClientAreaAndAShortcutChoosesOnlyAnEnabledItem) {
  const TFormPtr<TMenuForm> Form = MakeForm<TMenuForm>(MenuForm);
  Form->Show();
  EXPECT_EQ(Form->Height(), 127 + 19 + TForm::StatusBarHeight);
  EXPECT_EQ(Form->ClientHeight(), 100);
  EXPECT_EQ(Form->Menu()->Count(), 1);
  EXPECT_EQ(Form->Menu()->Items(0)->Count(), 2);
  EXPECT_EQ(Form->StatusBar(), Form->Bar);
  EXPECT_FALSE(Form->Clock->Enabled());
  EXPECT_EQ(Form->Clock->Interval(), 250);
  QWidget* Window = Form->Widget()->window();
  EXPECT_EQ(Window->height(), 19 + 100 + TForm::StatusBarHeight);
  EXPECT_EQ(Window->findChild<QMenuBar*>()->geometry(), QRect(0, 0, Window->width(), 19));

  Window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
  QTest::keyClick(Form->Widget(), Qt::Key_F5);
  EXPECT_EQ(Form->Clicks, 1);
  Form->GoItem->SetEnabled(false);
  QTest::keyClick(Form->Widget(), Qt::Key_F5);
  Form->GoItem->Click();
  EXPECT_EQ(Form->Clicks, 1);
  Form->GoItem->SetEnabled(true);
  Form->GoItem->Click();
  EXPECT_EQ(Form->Clicks, 2);
}

TEST(Menus, TheStatusBarIsAStatusBarToScreenReadersAndKeepsItsPanels) {
  const TFormPtr<TMenuForm> Form = MakeForm<TMenuForm>(MenuForm);
  Form->Bar->AddPanel(120);
  Form->Bar->AddPanel(0);
  Form->Bar->SetPanelText(0, "Running");
  Form->Show();
  QWidget* Bar = Form->Bar->Widget();
  EXPECT_EQ(Bar->geometry(), QRect(0, 19 + 100, 200, TForm::StatusBarHeight));

  QAccessibleInterface* Access = QAccessible::queryAccessibleInterface(Bar);
  ASSERT_NE(Access, nullptr);
  EXPECT_EQ(Access->role(), QAccessible::StatusBar);
  ASSERT_EQ(Access->childCount(), 2);
  EXPECT_EQ(Access->child(0)->text(QAccessible::Name), "Running");
  EXPECT_EQ(Access->child(1)->text(QAccessible::Name), "");
  Form->Bar->SetPanelText(1, "12");
  EXPECT_EQ(Access->child(1)->text(QAccessible::Name), "12");
  EXPECT_EQ(Form->Bar->PanelText(1), "12");

  // Sunken panels one pixel below the bar's top, two apart; the last one takes the rest (texts
  // short enough for their panels in any font).
  QTest::qWait(0);
  const QRect Expected[] = {{0, 1, 120, 18}, {122, 1, 200 - 122, 18}};
  for (int I = 0; I < 2; ++I) {
    SCOPED_TRACE(I);
    auto* Panel = qobject_cast<QFrame*>(Access->child(I)->object());
    ASSERT_NE(Panel, nullptr);
    EXPECT_EQ(Panel->geometry(), Expected[I]);
    EXPECT_EQ(Panel->frameShape(), QFrame::Panel);
    EXPECT_EQ(Panel->frameShadow(), QFrame::Sunken);
  }
}

TEST(Menus, APanelWidensForItsTextAsFarAsTheLastKeepsRoomForItsOwn) {
  const std::string Run = "Running every 50 ms, 20.0/s, late 1234, failed 56, 12 out of limits";
  const std::string Record = "Recording scans.csv: 123456 rows";
  // The bar's width from what the two texts need in this system's font.
  using TBarWidth = std::function<int(int First, int Last)>;
  const struct {
    const char* Name;
    std::string First, Last;
    TBarWidth Width;
    bool FirstWhole, LastWhole, FirstAsAdded;
  } Cases[] = {
      {"short texts", "R", "1", [](int, int) { return 200; }, true, true, true},
      {"a long first text, the last empty", Run, "", [](int First, int) { return First + 40; },
       true, true, false},
      {"long texts on a wide bar", Run, Record,
       [](int First, int Last) { return First + 2 + Last + 10; }, true, true, false},
      {"long texts on a narrower bar: the last first", Run, Record,
       [](int First, int Last) { return 120 + 2 + Last + (First - 120) / 2; }, false, true, false},
      {"long texts on a bar too narrow for both", Run, Record,
       [](int, int Last) { return 120 + 2 + Last / 2; }, false, false, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TFormPtr<TMenuForm> Form = MakeForm<TMenuForm>(MenuForm);
    TStatusBar& Bar = *Form->Bar;
    Bar.AddPanel(120);
    Bar.AddPanel(0);
    Bar.SetPanelText(0, Case.First);
    Bar.SetPanelText(1, Case.Last);
    ASSERT_GT(Bar.PanelTextWidth(0), 0);
    Form->SetWidth(TForm::FrameWidth + Case.Width(Bar.PanelTextWidth(0), Bar.PanelTextWidth(1)));
    Form->Show();
    QTest::qWait(0);
    EXPECT_EQ(Bar.PanelTextWidth(0) <= Bar.PanelWidth(0), Case.FirstWhole);
    EXPECT_EQ(Bar.PanelTextWidth(1) <= Bar.PanelWidth(1), Case.LastWhole);
    if (Case.FirstAsAdded)
      EXPECT_EQ(Bar.PanelWidth(0), 120);
    else
      EXPECT_GT(Bar.PanelWidth(0), 120);
    // The panels share the bar, two pixels apart.
    EXPECT_EQ(Bar.PanelWidth(0) + 2 + Bar.PanelWidth(1), Bar.Widget()->width());
  }
}

TEST(Menus, APanelHiddenWhileEmptyTakesNoRoomAndIsNoPanelToAScreenReader) {
  const TFormPtr<TMenuForm> Form = MakeForm<TMenuForm>(MenuForm);
  TStatusBar& Bar = *Form->Bar;
  Bar.AddPanel(120);
  Bar.AddPanel(0);
  Bar.AddPanelHiddenWhenEmpty(0);
  Bar.SetPanelText(0, "R");
  Form->SetWidth(TForm::FrameWidth + 400);
  Form->Show();
  QTest::qWait(0);
  QAccessibleInterface* Access = QAccessible::queryAccessibleInterface(Bar.Widget());
  ASSERT_NE(Access, nullptr);
  // Empty: the bar as with two panels.
  const auto ExpectTwo = [&] {
    ASSERT_EQ(Access->childCount(), 2);
    EXPECT_EQ(Access->child(1)->object(), Bar.Widget()->children().at(2));
    EXPECT_EQ(Bar.PanelWidth(0), 120);
    EXPECT_EQ(Bar.PanelWidth(0) + 2 + Bar.PanelWidth(1), Bar.Widget()->width());
  };
  ExpectTwo();

  // With a text it is the last panel, whole, and the one before it keeps its own text's room.
  Bar.SetPanelText(1, "1");
  Bar.SetPanelText(2, "2 alarms");
  QTest::qWait(0);
  ASSERT_EQ(Access->childCount(), 3);
  EXPECT_EQ(Access->child(2)->text(QAccessible::Name), "2 alarms");
  EXPECT_EQ(Access->indexOfChild(Access->child(2)), 2);
  EXPECT_LE(Bar.PanelTextWidth(1), Bar.PanelWidth(1));
  EXPECT_LE(Bar.PanelTextWidth(2), Bar.PanelWidth(2));
  EXPECT_EQ(Bar.PanelWidth(0) + 2 + Bar.PanelWidth(1) + 2 + Bar.PanelWidth(2),
            Bar.Widget()->width());

  Bar.SetPanelText(2, "");
  QTest::qWait(0);
  ExpectTwo();
}

TEST(Menus, MisplacedComponentsAreRefusedWithTheirLine) {
  const struct {
    const char* Name;
    std::string Body;
    std::string Error;
  } Cases[] = {
      {"item outside a menu", "  object Item: TMenuItem\n  end\n",
       "form description, line 2: a menu item belongs to a menu"},
      {"menu in a panel", "  object P: TPanel\n    object M: TMainMenu\n    end\n  end\n",
       "form description, line 3: a main menu belongs to the form itself"},
      {"a key that is none",
       "  object M: TMainMenu\n    object I: TMenuItem\n"
       "      ShortCut = 'Ctrl+Nowhere'\n    end\n  end\n",
       "form description, line 4: 'Ctrl+Nowhere' is not a key"},
      {"a control in a menu", "  object M: TMainMenu\n    object B: TButton\n    end\n  end\n",
       "form description, line 3: M cannot hold B"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Description = "object MenuForm: TMenuForm\n" + Case.Body + "end\n";
    try {
      MakeForm<TMenuForm>(Description);
      ADD_FAILURE() << "accepted";
    } catch (const TFormDescriptionError& Error) {
      EXPECT_EQ(std::string(Error.what()), Case.Error);
    }
  }
}
