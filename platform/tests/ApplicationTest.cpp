// The program entry of a form application, run in a child process per case: how the program
// ends when an exception reaches no handler, at start-up or out of an event handler.
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <stdexcept>

namespace {

// Where the probe form throws; set in the child process before the application starts.
enum TFault { fNone, fConstructor, fDescription, fOnCreate, fClick, fPaint, fResize, fOnDestroy };
TFault Fault = fNone;

class TThrowingPaint : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

 protected:
  void Paint(TCanvas&) override { throw std::runtime_error("paint failed"); }
};

class TThrowingResize : public TPanel {
 public:
  using TPanel::TPanel;

 protected:
  void BoundsChanged() override {
    TPanel::BoundsChanged();
    if (Width() > 400) throw std::runtime_error("too wide");
  }
};

// A button, and a timer that acts once the message loop runs: the fault's event, then a close.
class TProbeForm : public TForm {
 public:
  explicit TProbeForm(TComponent* AOwner) : TForm(AOwner) {
    if (Fault == fConstructor) throw std::runtime_error("no room for the rows");
  }
  TButton* Button = nullptr;

 protected:
  std::string FormDescription() const override {
    return std::string("object Probe: TProbeForm\n") +
           (Fault == fDescription ? "  Heigth = 100\n" : "") +
           "  OnCreate = FormCreate\n"
           "  OnDestroy = FormDestroy\n"
           "  object Button: TButton\n"
           "    OnClick = ButtonClick\n"
           "  end\n"
           "end\n";
  }
  void DeclareBindings(TFormBindings& Bindings) override {
    Bindings.Field("Button", Button);
    Bindings.Method("FormCreate", [this](TObject*) { FormCreate(); });
    Bindings.Method("ButtonClick",
                    [](TObject*) { throw std::logic_error("the click went wrong"); });
    Bindings.Method("FormDestroy", [](TObject*) {
      if (Fault == fOnDestroy) throw std::runtime_error("cannot release the board");
    });
  }

 private:
  void FormCreate() {
    if (Fault == fOnCreate) throw 42;
    if (Fault == fPaint) {
      auto* Shape = new TThrowingPaint(this);
      Shape->SetBounds(0, 0, 50, 50);
      Shape->SetParent(this);
    }
    if (Fault == fResize) {
      auto* Panel = new TThrowingResize(this);
      Panel->SetAlign(alClient);
      Panel->SetParent(this);
    }
    QTimer::singleShot(0, [this] {
      // Each through Qt's event dispatch: a click on the button, a paint, a resize.
      if (Fault == fClick) static_cast<QPushButton*>(Button->Widget())->click();
      if (Fault == fPaint) ClientWidget()->grab();
      if (Fault == fResize) SetWidth(600);
      Close();
    });
  }
};

// Runs the application as a program's entry would and exits with its status.
[[noreturn]] void RunProbe(TFault AFault) {
  Fault = AFault;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  char Path[] = "/opt/probe/probe";
  char* Argv[] = {Path, nullptr};
  int Argc = 1;
  std::exit(RunApplication<TProbeForm>(Argc, Argv));
}

}  // namespace

TEST(ApplicationDeathTest, AnExceptionNoHandlerTakesEndsTheProgramWithItsMessage) {
  const struct {
    const char* Name;
    TFault Fault;
    const char* Message;
  } Cases[] = {
      {"form constructor", fConstructor, "probe: no room for the rows\n"},
      {"form description", fDescription,
       "probe: form description, line 2: TProbeForm has no property Heigth\n"},
      {"no standard type, from OnCreate", fOnCreate, "probe: an exception of unknown type\n"},
      {"button click in the message loop", fClick, "probe: the click went wrong\n"},
      {"paint", fPaint, "probe: paint failed\n"},
      {"resize", fResize, "probe: too wide\n"},
      {"OnDestroy after the loop", fOnDestroy, "probe: cannot release the board\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EXIT(RunProbe(Case.Fault), testing::ExitedWithCode(1), Case.Message);
  }
}

TEST(ApplicationDeathTest, WithoutAFaultTheProgramEndsNormallyWhenItsFormCloses) {
  EXPECT_EXIT(RunProbe(fNone), testing::ExitedWithCode(0), "");
}
