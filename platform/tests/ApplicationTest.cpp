// The program entry of a form application, run in a child process per case: how the program
// ends when an exception reaches no handler, at start-up or out of an event handler, and how
// it ends in order when the system asks (a signal, the end of the user's session).
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#ifdef _WIN32
// SessionEnd.cpp: what Windows sends the window at log-off.
void SendSessionEnd(quintptr Window);
#else
#include <unistd.h>
#endif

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

// ---- The orderly end ----

namespace {

// What the end probe does once the loop runs (or, in the bring-up scenes, while it is made).
enum TEndScene : std::uint8_t {
  esLoop,           // a signal while the loop runs
  esBringUp,        // a signal while the form is made, before any loop runs
  esBringUpEvents,  // the same, with events handled while the form is made
  esInputQuery,     // a signal while InputQuery is open; the caller asks twice more
  esSaveAndBox,     // a signal while a message box and a save dialog are open
  esSecondSignal,   // a second signal while the first end is under way, a third in OnDestroy
  esSessionEnd,     // Windows: the session ends while InputQuery is open
};
TEndScene Scene = esLoop;
std::string EndLog;  // what the probe saw, in order, printed when the program ends

void Note(const std::string& Text) { EndLog += EndLog.empty() ? Text : " " + Text; }

int VisibleDialogs() {
  int Count = 0;
  for (QWidget* Window : QApplication::topLevelWidgets())
    Count += Window->isVisible() && qobject_cast<QDialog*>(Window) != nullptr ? 1 : 0;
  return Count;
}

// Runs Request soon, from within whatever loop then runs, noting whether a dialog is open.
void Soon(std::function<void()> Request) {
  QTimer::singleShot(50, [Request = std::move(Request)] {
    Note(VisibleDialogs() > 0 ? "dialog open" : "no dialog");
    Request();
  });
}

class TEndProbe : public TForm {
 public:
  using TForm::TForm;

 protected:
  std::string FormDescription() const override {
    return "object EndProbe: TEndProbe\n"
           "  OnCreate = FormCreate\n"
           "  OnDestroy = FormDestroy\n"
           "  object Watch: TTimer\n"
           "    Interval = 20\n"
           "    OnTimer = WatchTimer\n"
           "  end\n"
           "end\n";
  }
  void DeclareBindings(TFormBindings& Bindings) override {
    Bindings.Method("FormCreate", [this](TObject*) { FormCreate(); });
    Bindings.Method("FormDestroy", [](TObject*) {
      if (Scene == esSecondSignal) std::raise(SIGTERM);
      Note("destroy");
    });
    // A dialog open after the end began would wait for a user: note it and close it.
    Bindings.Method("WatchTimer", [](TObject*) {
      if (!ApplicationEnding()) return;
      for (QWidget* Window : QApplication::topLevelWidgets())
        if (auto* Dialog = qobject_cast<QDialog*>(Window); Dialog && Dialog->isVisible()) {
          Note("reopened");
          Dialog->reject();
        }
    });
  }

 private:
  void FormCreate() {
#ifndef _WIN32
    if (Scene == esBringUp || Scene == esBringUpEvents) std::raise(SIGINT);
    if (Scene == esBringUpEvents) QCoreApplication::processEvents();
#endif
    QTimer::singleShot(0, [this] { Act(); });
  }

  void Act() {
    switch (Scene) {
#ifndef _WIN32
      case esLoop:
        std::raise(SIGTERM);
        break;
      case esInputQuery:
        Soon([] { std::raise(SIGHUP); });
        for (int Ask = 0; Ask < 3; ++Ask) {
          std::string Value = "1s";
          Note(InputQuery(this, "Interval", "Scan every:", Value) ? "accepted" : "refused");
        }
        break;
      case esSaveAndBox: {
        ShowMessageBox(this, "Recording stopped", "The disk is full.", mtError);
        Soon([] { std::raise(SIGTERM); });
        TSaveDialog Dialog(nullptr);
        Note(Dialog.Execute(this) ? "saved" : "save refused");
        ShowMessageBox(this, "Record to file", "Cannot write.", mtError);
        Note(VisibleDialogs() == 0 ? "no box" : "box");
        break;
      }
      case esSecondSignal: {
        Soon([] { std::raise(SIGINT); });
        std::string Value;
        InputQuery(this, "Interval", "Scan every:", Value);
        // The second request reaches the application while the first end is under way.
        std::raise(SIGTERM);
        QCoreApplication::processEvents();
        break;
      }
#else
      case esSessionEnd: {
        // Windows may end the process once the message is answered: OnDestroy comes first.
        Soon([this] {
          SendSessionEnd(Widget()->window()->winId());
          Note("answered");
        });
        std::string Value = "1s";
        Note(InputQuery(this, "Interval", "Scan every:", Value) ? "accepted" : "refused");
        break;
      }
#endif
      default:
        break;
    }
  }
};

[[noreturn]] void RunEndProbe(TEndScene AScene) {
  Scene = AScene;
  EndLog.clear();
  qputenv("QT_QPA_PLATFORM", "offscreen");
#ifndef _WIN32
  // A hang-up ignored by whoever started the tests would stay ignored.
  std::signal(SIGHUP, SIG_DFL);
  alarm(20);  // a probe left waiting on a dialog fails instead of hanging
#endif
  char Path[] = "/opt/probe/probe";
  char* Argv[] = {Path, nullptr};
  int Argc = 1;
  const int Status = RunApplication<TEndProbe>(Argc, Argv);
  std::fprintf(stderr, "log: %s.\n", EndLog.c_str());
  std::exit(Status);
}

}  // namespace

#ifndef _WIN32
TEST(ApplicationDeathTest, ASignalClosesTheFormAsItsCloseButtonDoesAndExitsWith128PlusIt) {
  const struct {
    const char* Name;
    TEndScene Scene;
    int Status;
    const char* Log;
  } Cases[] = {
      {"SIGTERM while the loop runs", esLoop, 143, "log: destroy\\."},
      {"SIGINT while the form is made", esBringUp, 130, "log: destroy\\."},
      {"SIGINT handled while the form is made", esBringUpEvents, 130, "log: destroy\\."},
      {"SIGHUP with InputQuery open, asked again after the refusal", esInputQuery, 129,
       "log: dialog open refused refused refused destroy\\."},
      {"SIGTERM with a message box and a save dialog open", esSaveAndBox, 143,
       "log: dialog open save refused no box destroy\\."},
      {"further signals, one of them while OnDestroy runs", esSecondSignal, 130,
       "log: dialog open destroy\\."},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EXIT(RunEndProbe(Case.Scene), testing::ExitedWithCode(Case.Status), Case.Log);
  }
}
#else
TEST(ApplicationDeathTest, TheSessionsEndRunsOnDestroyOnceBeforeItIsAnswered) {
  EXPECT_EXIT(RunEndProbe(esSessionEnd), testing::ExitedWithCode(0),
              "log: dialog open destroy answered refused\\.");
}
#endif
