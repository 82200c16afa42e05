// RunWithProgress when the application is asked to end, run in a child process as the program's
// entry would: the end cancels the work under an open progress dialog and still waits for it, and
// a later call opens no dialog and runs its work cancelled from the start.
#include "Dialogs.h"
#include "Forms.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifndef _WIN32
#include <unistd.h>

namespace {

std::string EndLog;  // what the probe saw, in order, printed when the program ends

void Note(const std::string& Text) { EndLog += EndLog.empty() ? Text : " " + Text; }

// Counts the dialogs shown from its making on.
class TDialogShows : public QObject {
 public:
  TDialogShows() { QApplication::instance()->installEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show && qobject_cast<QDialog*>(Watched) != nullptr) ++Count;
    return false;
  }
};

class TLoadProbe : public TForm {
 public:
  using TForm::TForm;

 protected:
  std::string FormDescription() const override {
    return "object LoadProbe: TLoadProbe\n"
           "  OnCreate = FormCreate\n"
           "  OnDestroy = FormDestroy\n"
           "end\n";
  }
  void DeclareBindings(TFormBindings& Bindings) override {
    Bindings.Method("FormCreate",
                    [this](TObject*) { QTimer::singleShot(0, [this] { ReadRecording(); }); });
    Bindings.Method("FormDestroy", [](TObject*) { Note("destroy"); });
  }

 private:
  TDialogShows Shows;

  void ReadRecording() {
    // Runs once the dialog's loop runs: the work lasts until cancelled.
    QTimer::singleShot(50, [] {
      Note(QApplication::activeModalWidget() != nullptr ? "dialog open" : "no dialog");
      std::raise(SIGTERM);
    });
    Note(RunWithProgress(this, "Loading", "Reading the recording",
                         [](TProgressReport& Report) {
                           while (!Report.Cancelled())
                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                           return false;
                         })
             ? "finished"
             : "cancelled");
    // Long enough that a dialog would show, were one to open.
    const int Before = Shows.Count;
    Note(RunWithProgress(this, "Loading", "Reading the recording",
                         [](TProgressReport& Report) {
                           const bool Cancelled = Report.Cancelled();
                           std::this_thread::sleep_for(std::chrono::milliseconds(500));
                           return Cancelled;
                         })
             ? "cancelled from the start"
             : "ran");
    Note(Shows.Count == Before ? "no second dialog" : "a second dialog");
  }
};

[[noreturn]] void RunLoadProbe() {
  EndLog.clear();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  alarm(20);  // a probe left waiting fails instead of hanging
  char Path[] = "/opt/probe/probe";
  char* Argv[] = {Path, nullptr};
  int Argc = 1;
  const int Status = RunApplication<TLoadProbe>(Argc, Argv);
  std::fprintf(stderr, "log: %s.\n", EndLog.c_str());
  std::exit(Status);
}

}  // namespace

TEST(ProgressDeathTest, TheEndCancelsTheWorkWaitsForItAndOpensNoFurtherDialog) {
  EXPECT_EXIT(RunLoadProbe(), testing::ExitedWithCode(143),
              "log: dialog open cancelled cancelled from the start no second dialog destroy\\.");
}

#endif
