#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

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
      FLog.push_back(!Widget()->isVisible() && Rows[0]->Parent() == this ? "destroy" : "destroy late");
    });
    Bindings.Method("ButtonClick", [this](TObject*) { ++Clicks; });
  }

 private:
  std::string FDescription;
  std::vector<std::string>& FLog;
};

TRect Bounds(const TControl* Control) { return Control->BoundsRect(); }

}  // namespace

TEST(Form, CreatesControlsThenRunsOnCreateThenDestroysAfterOnDestroy) {
  std::vector<std::string> Log;
  TTestForm* Form = CreateForm<TTestForm>(nullptr, StripForm, Log);
  Form->Show();
  EXPECT_EQ(Form->Name(), "TestForm");
  EXPECT_EQ(Form->Strip->Owner(), Form);
  TComponent::Free(Form);
  EXPECT_EQ(Log, (std::vector<std::string>{"create", "destroy"}));
}

TEST(Form, AlignsTopRowsByTheirTopThenLeftThenClient) {
  std::vector<std::string> Log;
  TTestForm* Form = CreateForm<TTestForm>(nullptr, StripForm, Log);
  Form->Show();
  const int Bar = GetSystemMetrics(SM_CXVSCROLL);
  const int Width = 200 - Bar;  // rows reach below the 100-pixel client: the scroll bar shows
  EXPECT_EQ(Form->ClientWidth(), Width);
  EXPECT_EQ(Form->ClientHeight(), 100);
  EXPECT_EQ(Bounds(Form->Strip), (TRect{0, 0, Width, 25}));
  EXPECT_EQ(Bounds(Form->Button), (TRect{0, 0, 73, 25}));
  EXPECT_EQ(Bounds(Form->Status), (TRect{73, 0, Width, 25}));
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Bounds(Form->Rows[I]), (TRect{0, 25 + 40 * I, Width, 65 + 40 * I}));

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
  TComponent::Free(Form);
}

TEST(Form, KeysScrollAndPressTheButton) {
  std::vector<std::string> Log;
  TTestForm* Form = CreateForm<TTestForm>(nullptr, StripForm, Log);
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
  TComponent::Free(Form);
}

TEST(Form, TheButtonDrawsItsCaptionInTheFormsFont) {
  std::vector<std::string> Log;
  TTestForm* Form = CreateForm<TTestForm>(nullptr, StripForm, Log);
  EXPECT_EQ(Form->Button->Widget()->font().pixelSize(), 11);
  TFont Large = Form->Font();
  Large.Height = -20;
  Form->SetFont(Large);
  EXPECT_EQ(Form->Button->Widget()->font().pixelSize(), 20);
  TComponent::Free(Form);
}

TEST(Form, ScreenReadersReadTheButtonAndTheTextsOnAPanel) {
  std::vector<std::string> Log;
  TTestForm* Form = CreateForm<TTestForm>(nullptr, StripForm, Log);
  Form->Show();
  Form->Status->SetCaption("All well.");
  QAccessibleInterface* Strip = QAccessible::queryAccessibleInterface(Form->Strip->Widget());
  QAccessibleInterface* Button = QAccessible::queryAccessibleInterface(Form->Button->Widget());
  ASSERT_NE(Strip, nullptr);
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(Strip->text(QAccessible::Name), "All well.");
  EXPECT_EQ(Button->text(QAccessible::Name), "Go");
  TComponent::Free(Form);
}

TEST(Form, AFaultyDescriptionIsRejectedNamingItsLine) {
  const struct {
    const char* From;
    const char* To;
    int Line;
  } Cases[] = {
      {"  Height = 127\n", "  Heigth = 127\n", 3},                  // unknown property
      {"object Status: TLabel", "object Status: TMemo", 11},        // unknown class
      {"object Button: TButton", "object Knob: TButton", 1},        // a field gets no control
      {"object Status: TLabel", "object Status: TButton", 11},      // wrong class for the field
      {"OnClick = ButtonClick", "OnClick = ButtonPress", 18},       // no such handler
      {"    Align = alTop\n", "    Align = alMiddle\n", 9},         // unknown value
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.To);
    std::string Text = StripForm;
    Text.replace(Text.find(Case.From), std::string(Case.From).size(), Case.To);
    std::vector<std::string> Log;
    try {
      TComponent::Free(CreateForm<TTestForm>(nullptr, Text, Log));
      ADD_FAILURE() << "accepted";
    } catch (const TFormDescriptionError& Error) {
      EXPECT_EQ(Error.Line(), Case.Line) << Error.what();
    }
  }
}
