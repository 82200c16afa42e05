#include "ExtCtrls.h"
#include "FormPtr.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <functional>

namespace {

const char* const StripForm =
    "object TestForm: TTestForm\n"
    "  Width = 208\n"
    "  Height = 127\n"
    "  VertScrollBar.Tracking = True\n"
    "  OnCreate = FormCreate\n"
    "  OnDestroy = FormDestroy\n"
    "  object Strip: TPanel\n"
    "    Height = 25\n"
    "    Align = alTop\n"
    "    BevelOuter = bvNone\n"
    "    object Status: TLabel\n"
    "      Align = alClient\n"
    "      AutoSize = False\n"
    "    end\n"
    "    object Button: TButton\n"
    "      Width = 73\n"
    "      Caption = '&Go'\n"
    "      OnClick = ButtonClick\n"
    "    end\n"
    "  end\n"
    "end\n";

// A strip with a button and a label, and three 40-pixel rows added at creation, inserted in
// reverse order of their Top.
class TTestForm : public TForm {
 public:
  TTestForm(TComponent* AOwner, std::string Description, std::vector<std::string>& Log)
      : TForm(AOwner), FDescription(std::move(Description)), FLog(Log) {}

  TPanel* Strip = nullptr;
  TLabel* Status = nullptr;
  TButton* Button = nullptr;
  TPanel* Rows[3] = {};
  int Clicks = 0;

 protected:
  std::string FormDescription() const override { return FDescription; }
  void DeclareBindings(TFormBindings& Bindings) override {
    Bindings.Field("Strip", Strip);
    Bindings.Field("Status", Status);
    Bindings.Field("Button", Button);
    Bindings.Method("FormCreate", [this](TObject*) {
      FLog.push_back(Button != nullptr && !HandleAllocated() ? "create" : "create too early");
      Button->SetAlign(alLeft);
      for (int I = 2; I >= 0; --I) {
        Rows[I] = new TPanel(this);
        Rows[I]->SetTop(25 + 40 * I);
        Rows[I]->SetHeight(40);
        Rows[I]->SetAlign(alTop);
        Rows[I]->SetParent(this);
      }
    });
    Bindings.Method("FormDestroy", [this](TObject*) {
      FLog.push_back(!Widget()->isVisible() && Rows[0]->Parent() == this ? "destroy"
                                                                         : "destroy late");
    });
    Bindings.Method("ButtonClick", [this](TObject*) { ++Clicks; });
  }

 private:
  std::string FDescription;
  std::vector<std::string>& FLog;
};

TRect Bounds(const TControl* Control) { return Control->BoundsRect(); }

// A value as line 7 of a description would give it.
TPropertyValue DescribedValue(TPropertyValue::TKind Kind, std::string Text,
                              std::vector<std::string> Items = {}) {
  TPropertyValue Value;
  Value.Kind = Kind;
  Value.Text = std::move(Text);
  Value.Items = std::move(Items);
  Value.Line = 7;
  return Value;
}

// The error a property setting raises, or "accepted".
std::string Rejection(TControl& Control, const std::string& Name, const TPropertyValue& Value) {
  try {
    Control.SetProperty(Name, Value, TFormBindings());
    return "accepted";
  } catch (const TFormDescriptionError& Error) {
    return Error.what();
  }
}

}  // namespace

TEST(Form, CreatesControlsThenRunsOnCreateThenDestroysAfterOnDestroy) {
  std::vector<std::string> Log;
  TFormPtr<TTestForm> Form = MakeForm<TTestForm>(StripForm, Log);
  Form->Show();
  EXPECT_EQ(Form->Name(), "TestForm");
  EXPECT_EQ(Form->Strip->Owner(), Form.get());
  Form.reset();
  EXPECT_EQ(Log, (std::vector<std::string>{"create", "destroy"}));
}

TEST(Form, AlignsTopRowsByTheirTopThenLeftThenClient) {
  std::vector<std::string> Log;
  const TFormPtr<TTestForm> Form = MakeForm<TTestForm>(StripForm, Log);
  Form->Show();
  const int Bar = GetSystemMetrics(SM_CXVSCROLL);
  const int Width = 200 - Bar;  // rows reach below the 100-pixel client: the scroll bar shows
  EXPECT_EQ(Form->ClientWidth(), Width);
  EXPECT_EQ(Form->ClientHeight(), 100);
  EXPECT_EQ(Bounds(Form->Strip), (TRect{0, 0, Width, 25}));
  EXPECT_EQ(Bounds(Form->Button), (TRect{0, 0, 73, 25}));
  EXPECT_EQ(Bounds(Form->Status), (TRect{73, 0, Width, 25}));
  for (int I = 0; I < 3; ++I)
    EXPECT_EQ(Bounds(Form->Rows[I]), (TRect{0, 25 + 40 * I, Width, 65 + 40 * I}));

  QScrollBar* Scroll = nullptr;
  for (QScrollBar* Candidate : Form->Widget()->findChildren<QScrollBar*>())
    if (Candidate->orientation() == Qt::Vertical) Scroll = Candidate;
  ASSERT_NE(Scroll, nullptr);
  EXPECT_TRUE(Scroll->isVisible());
  EXPECT_EQ(Form->VertScrollRange(), 145);
  EXPECT_EQ(Scroll->maximum(), 45);
  EXPECT_EQ(Scroll->singleStep(), 8);
  EXPECT_EQ(Scroll->pageStep(), 100);
  EXPECT_TRUE(Scroll->hasTracking());
}

TEST(Form, KeysScrollAndPressTheButton) {
  std::vector<std::string> Log;
  const TFormPtr<TTestForm> Form = MakeForm<TTestForm>(StripForm, Log);
  Form->Show();
  QWidget* Window = Form->Widget();
  Window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window));

  QTest::keyClick(Window, Qt::Key_PageDown);
  EXPECT_EQ(Form->VertScrollPosition(), 45);
  QTest::keyClick(Window, Qt::Key_Home);
  EXPECT_EQ(Form->VertScrollPosition(), 0);
  QTest::keyClick(Window, Qt::Key_End);
  EXPECT_EQ(Form->VertScrollPosition(), 45);

  // Each mnemonic press clicks at once; quick presses are not folded into one.
  for (int Press = 0; Press < 3; ++Press) QTest::keyClick(Window, Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(Form->Clicks, 3);
  Form->Button->Widget()->setFocus();
  QTest::keyClick(Form->Button->Widget(), Qt::Key_Space);
  EXPECT_EQ(Form->Clicks, 4);
  QTest::keyClick(Form->Button->Widget(), Qt::Key_Return);
  EXPECT_EQ(Form->Clicks, 5);
}

TEST(Form, TheButtonDrawsItsCaptionInTheFormsFont) {
  std::vector<std::string> Log;
  const TFormPtr<TTestForm> Form = MakeForm<TTestForm>(StripForm, Log);
  EXPECT_EQ(Form->Button->Widget()->font().pixelSize(), 11);
  TFont Large = Form->Font();
  Large.Height = -20;
  Form->SetFont(Large);
  EXPECT_EQ(Form->Button->Widget()->font().pixelSize(), 20);
}

TEST(Form, ScreenReadersReadTheButtonAndTheTextsOnAPanel) {
  std::vector<std::string> Log;
  const TFormPtr<TTestForm> Form = MakeForm<TTestForm>(StripForm, Log);
  Form->Show();
  Form->Status->SetCaption("All well.");
  QAccessibleInterface* Strip = QAccessible::queryAccessibleInterface(Form->Strip->Widget());
  QAccessibleInterface* Button = QAccessible::queryAccessibleInterface(Form->Button->Widget());
  ASSERT_NE(Strip, nullptr);
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(Strip->text(QAccessible::Name), "All well.");
  EXPECT_EQ(Strip->role(), QAccessible::Client);
  EXPECT_EQ(Button->text(QAccessible::Name), "Go");
  // The name follows the texts when asked again, with no listener told in between.
  Form->Status->SetCaption("Board lost.");
  EXPECT_EQ(Strip->text(QAccessible::Name), "Board lost.");
  Form->Status->SetCaption("");
  EXPECT_EQ(Strip->text(QAccessible::Name), "");
}

TEST(Form, SavedBoundsAreFittedToTheScreenTheyLieOn) {
  const TRect Screen{0, 0, 1280, 1024};
  const TRect Right{1280, 0, 3200, 1080};   // a second screen right of the primary
  const TRect BelowBar{0, 30, 1280, 1024};  // a panel along the top takes 30 pixels
  const struct {
    const char* Name;
    TRect Saved;
    std::vector<TRect> Screens;
    TRect Fitted;
  } Cases[] = {
      {"fits: as it is", {339, 80, 647, 507}, {Screen}, {339, 80, 647, 507}},
      {"fits exactly", {0, 0, 1280, 1024}, {Screen}, {0, 0, 1280, 1024}},
      {"saved on a taller screen", {339, 80, 647, 2307}, {Screen}, {339, 0, 647, 1024}},
      {"off the right and bottom", {1200, 900, 1508, 1327}, {Screen}, {972, 597, 1280, 1024}},
      {"off the left and top", {-50, -20, 258, 407}, {Screen}, {0, 0, 308, 427}},
      {"larger both ways", {10, 10, 3000, 3000}, {Screen}, {0, 0, 1280, 1024}},
      {"under the panel", {100, 0, 408, 427}, {BelowBar}, {100, 30, 408, 457}},
      {"on the second screen", {1500, 100, 1808, 2327}, {Screen, Right}, {1500, 0, 1808, 1080}},
      {"mostly on the second", {1200, 100, 1508, 527}, {Screen, Right}, {1280, 100, 1588, 527}},
      {"on no screen: the primary", {5000, 100, 5308, 527}, {Screen, Right}, {972, 100, 1280, 527}},
      {"no screen: as it is", {5000, 100, 5308, 527}, {}, {5000, 100, 5308, 527}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TRect Fitted = FitOnScreen(Case.Saved, Case.Screens);
    EXPECT_EQ((std::vector<int>{Fitted.Left, Fitted.Top, Fitted.Right, Fitted.Bottom}),
              (std::vector<int>{Case.Fitted.Left, Case.Fitted.Top, Case.Fitted.Right,
                                Case.Fitted.Bottom}));
  }
}

TEST(Form, RestoredBoundsTooTallForTheScreenAreFittedOnShow) {
  const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
  std::vector<std::string> Log;
  const TFormPtr<TTestForm> Form = MakeForm<TTestForm>(StripForm, Log);
  Form->SetPosition(poScreenCenter);
  Form->RestoreBounds(Area.left() + 20, Area.top() + 40, 308, Area.height() + 1000);
  EXPECT_EQ(Form->Position(), poDesigned);
  Form->Show();
  EXPECT_EQ(Form->ScreenBounds(),
            (TRect{Area.left() + 20, Area.top(), Area.left() + 328, Area.top() + Area.height()}));
}

TEST(Form, AFaultyDescriptionIsRejectedNamingItsLine) {
  const struct {
    const char* From;
    const char* To;
    int Line;
  } Cases[] = {
      {"  Height = 127\n", "  Heigth = 127\n", 3},              // unknown property
      {"object Status: TLabel", "object Status: TMemo", 11},    // unknown class
      {"object Button: TButton", "object Knob: TButton", 1},    // a field gets no control
      {"object Status: TLabel", "object Status: TButton", 11},  // wrong class for the field
      {"OnClick = ButtonClick", "OnClick = ButtonPress", 18},   // no such handler
      {"    Align = alTop\n", "    Align = alMiddle\n", 9},     // unknown value
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.To);
    std::string Text = StripForm;
    Text.replace(Text.find(Case.From), std::string(Case.From).size(), Case.To);
    std::vector<std::string> Log;
    try {
      MakeForm<TTestForm>(Text, Log);
      ADD_FAILURE() << "accepted";
    } catch (const TFormDescriptionError& Error) {
      EXPECT_EQ(Error.Line(), Case.Line) << Error.what();
    }
  }
}

// Each enumeration a description names: every name sets the value it stands for, and any other
// fails in the same words for every property, listing the names it takes.
TEST(Form, EnumerationPropertiesTakeTheirNamesAndRejectOthersAlike) {
  std::vector<std::string> Log;
  const TFormPtr<TTestForm> Form = MakeForm<TTestForm>(StripForm, Log);
  TPanel& Strip = *Form->Strip;
  TLabel& Status = *Form->Status;
  const struct {
    TControl& Control;
    const char* Property;
    std::vector<std::string> Names;  // in the order of the enumeration's values
    std::function<int()> Read;
  } Cases[] = {
      {Strip,
       "Align",
       {"alNone", "alTop", "alLeft", "alClient"},
       [&] { return int{Strip.Align()}; }},
      {Strip,
       "BevelOuter",
       {"bvNone", "bvLowered", "bvRaised"},
       [&] { return int{Strip.BevelOuter()}; }},
      {Status,
       "Alignment",
       {"taLeftJustify", "taRightJustify", "taCenter"},
       [&] { return int{Status.Alignment()}; }},
      {Status, "Layout", {"tlTop", "tlCenter", "tlBottom"}, [&] { return int{Status.Layout()}; }},
      {*Form, "Position", {"poDesigned", "poScreenCenter"}, [&] { return int{Form->Position()}; }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Property);
    // From the last name back to the first, so that each one changes the value.
    std::string Known;
    for (auto Index = static_cast<int>(Case.Names.size()) - 1; Index >= 0; --Index) {
      const std::string& Name = Case.Names[static_cast<std::size_t>(Index)];
      EXPECT_EQ(Rejection(Case.Control, Case.Property,
                          DescribedValue(TPropertyValue::pkIdentifier, Name)),
                "accepted");
      EXPECT_EQ(Case.Read(), Index) << Name;
      Known = Index == 0 ? Name + Known : ", " + Name + Known;
    }
    EXPECT_EQ(Rejection(Case.Control, Case.Property,
                        DescribedValue(TPropertyValue::pkIdentifier, "Middle")),
              "form description, line 7: Middle is not one of " + Known);
    EXPECT_EQ(Case.Read(), 0) << "a rejected name changes nothing";
    EXPECT_EQ(Rejection(Case.Control, Case.Property, DescribedValue(TPropertyValue::pkString, "")),
              "form description, line 7: a name is expected");
  }

  // The members of a set are read through the same tables.
  EXPECT_EQ(Rejection(Status, "Font.Style",
                      DescribedValue(TPropertyValue::pkSet, "", {"fsStrikeOut", "fsBold"})),
            "accepted");
  EXPECT_EQ(Status.Font().Style, fsBold | fsStrikeOut);
  EXPECT_EQ(Rejection(Status, "Font.Style",
                      DescribedValue(TPropertyValue::pkSet, "", {"fsItalic", "fsBlink"})),
            "form description, line 7: fsBlink is not one of fsBold, fsItalic, fsUnderline, "
            "fsStrikeOut");
}
