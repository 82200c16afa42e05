/*
 * Runs modal Qt dialogs over a form and hands their answers back through the callers' variables,
 * and runs long work on a second thread behind a progress dialog. The file dialogs share one
 * routine, which turns the filter string into Qt's form and back into an index. For long work, a
 * TProgressReport is the meeting point: the worker writes its share and text there, a timer in the
 * dialog reads them, and Cancel sets a flag that the work has to look at. The work's end is queued
 * to the calling thread, which closes the dialog and joins the worker before it returns.
 */
#include "Dialogs.h"

#include "Classes.h"
#include "Forms.h"
#include "QtSupport.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <thread>

namespace {

// A null form gives a dialog without a parent; otherwise the top-level window is used, as the
// form's widget may lie inside another.
QWidget* WindowOf(TForm* Form) { return Form != nullptr ? Form->Widget()->window() : nullptr; }

// The same widgets on every desktop, so the dialog is the same under test.
bool RunFileDialog(TForm* Parent, QFileDialog::AcceptMode Mode, const std::string& Title,
                   const std::string& Filter, int& FilterIndex, const std::string& InitialDir,
                   std::string& FileName) {
  if (ApplicationEnding()) return false;
  QFileDialog Dialog(WindowOf(Parent), ToQString(Title), ToQString(InitialDir));
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(Mode);
  Dialog.setFileMode(Mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                     : QFileDialog::ExistingFile);
  QStringList Filters;
  const QStringList Parts = ToQString(Filter).split('|');
  // Takes the descriptions and skips the patterns, because Qt reads the pattern from the
  // parentheses in the description. "CSV (*.csv)|*.csv|" splits into three parts, the last one
  // empty, and yields one filter.
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) Filters << Parts[I];
  Dialog.setNameFilters(Filters);
  // An index outside the list leaves Qt's own initial choice.
  if (FilterIndex >= 1 && FilterIndex <= Filters.size())
    Dialog.selectNameFilter(Filters[FilterIndex - 1]);
  if (!FileName.empty()) Dialog.selectFile(ToQString(FileName));
  // On cancel, FileName and FilterIndex keep their old values.
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
  FileName = Dialog.selectedFiles().first().toStdString();
  // Back to counting from 1: the second filter is found at 1 and gives 2, and one not in the list
  // gives 0.
  FilterIndex = static_cast<int>(Filters.indexOf(Dialog.selectedNameFilter())) + 1;
  return true;
}

}  // namespace

TSaveDialog::TSaveDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TSaveDialog::Execute(TForm* Parent) {
  return RunFileDialog(Parent, QFileDialog::AcceptSave, Title, Filter, FilterIndex, InitialDir,
                       FileName);
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute(TForm* Parent) {
  return RunFileDialog(Parent, QFileDialog::AcceptOpen, Title, Filter, FilterIndex, InitialDir,
                       FileName);
}

bool InputQuery(TForm* Parent, const std::string& Caption, const std::string& Prompt,
                std::string& Value) {
  if (ApplicationEnding()) return false;
  bool Accepted = false;
  const QString Text =
      QInputDialog::getText(WindowOf(Parent), ToQString(Caption), ToQString(Prompt),
                            QLineEdit::Normal, ToQString(Value), &Accepted);
  if (Accepted) Value = Text.toStdString();
  return Accepted;
}

bool PasswordQuery(TForm* Parent, const std::string& Caption, const std::string& Prompt,
                   std::string& Value) {
  // Cleared before the check, so a refused or cancelled query leaves no earlier password in Value.
  Value.clear();
  if (ApplicationEnding()) return false;
  bool Accepted = false;
  const QString Text = QInputDialog::getText(WindowOf(Parent), ToQString(Caption),
                                             ToQString(Prompt), QLineEdit::NoEcho, {}, &Accepted);
  if (Accepted) Value = Text.toStdString();
  return Accepted;
}

void ShowMessageBox(TForm* Parent, const std::string& Caption, const std::string& Text,
                    TMsgDlgType Type) {
  if (ApplicationEnding()) return;
  const QMessageBox::Icon Icon = Type == mtError     ? QMessageBox::Critical
                                 : Type == mtWarning ? QMessageBox::Warning
                                                     : QMessageBox::Information;
  // On the heap because the box outlives this call; closing it deletes it, as does the end of its
  // parent window.
  auto* Box =
      new QMessageBox(Icon, ToQString(Caption), ToQString(Text), QMessageBox::Ok, WindowOf(Parent));
  Box->setAttribute(Qt::WA_DeleteOnClose);
  Box->setWindowModality(Qt::WindowModal);
  Box->show();
}

// ---- RunWithProgress ----

void TProgressReport::Progress(double Fraction) {
  // std::clamp would let a NaN through, and its conversion to an integer has no defined value.
  if (std::isnan(Fraction)) return;
  const double Part = std::clamp(Fraction, 0.0, 1.0);
  // Relaxed order is enough, as no other data is read on the strength of this number. A share of
  // 0.4567 is stored as 457.
  FThousandths.store(static_cast<int>(std::lround(Part * 1000)), std::memory_order_relaxed);
}

void TProgressReport::Progress(double Fraction, const std::string& Text) {
  // Stored outside the lock, so the dialog may briefly show the new share beside the old text.
  Progress(Fraction);
  const std::lock_guard Lock(FMutex);
  if (Text == FText) return;
  FText = Text;
  FTextChanged = true;
}

// Text is left alone when nothing changed. Reading and clearing the flag under one lock keeps a
// text that arrives in between from being missed; of several texts between two calls, the last one
// is given.
bool TProgressReport::TakeText(std::string& Text) {
  const std::lock_guard Lock(FMutex);
  if (!FTextChanged) return false;
  Text = FText;
  FTextChanged = false;
  return true;
}

namespace {

// A work this short shows no dialog at all, rather than one that flashes.
constexpr std::chrono::milliseconds ProgressDelay{300};
constexpr int ProgressPollMs = 50;

// The caption text, the bar, what the work says it is doing, and Cancel. Cancelling (the
// button, Esc, closing the window, the application's end) only asks the work to stop: the
// dialog goes when the work has returned.
class TProgressWindow final : public QDialog {
 public:
  TProgressWindow(QWidget* Parent, TProgressReport& Report, const std::string& Caption,
                  const std::string& Text)
      : QDialog(Parent), FReport(Report) {
    setWindowTitle(ToQString(Caption));
    auto* Layout = new QVBoxLayout(this);
    auto* Label = new QLabel(ToQString(Text), this);
    Layout->addWidget(Label);
    FBar = new QProgressBar(this);
    FBar->setRange(0, 0);  // busy until the first report
    FBar->setAccessibleName(ToQString(Text));
    Layout->addWidget(FBar);
    FStep = new QLabel(this);
    Layout->addWidget(FStep);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    FCancel = new QPushButton("Cancel", this);
    Buttons->addWidget(FCancel);
    Layout->addLayout(Buttons);
    setMinimumWidth(320);
    QObject::connect(FCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    // The timer fires on the dialog's thread, so the worker never touches a widget.
    auto* Poll = new QTimer(this);
    QObject::connect(Poll, &QTimer::timeout, this, [this] { Update(); });
    Poll->start(ProgressPollMs);
    // Shows at once what the work reported before the dialog opened.
    Update();
  }

  // Esc, the window's close button (through QDialog's closeEvent) and the application's end.
  void reject() override { Cancel(); }

 private:
  // Does not close the dialog; QDialog::done, called when the work has ended, does that. Repeated
  // calls just set the flag again.
  void Cancel() {
    FReport.Cancel();
    FCancel->setEnabled(false);
  }
  void Update() {
    // Stays busy while the value is -1; the first report, even 0, switches the bar to a range of
    // 1000.
    if (const int Done = FReport.Thousandths(); Done >= 0) {
      if (FBar->maximum() != 1000) FBar->setRange(0, 1000);
      if (FBar->value() != Done) FBar->setValue(Done);
    }
    if (std::string Step; FReport.TakeText(Step)) FStep->setText(ToQString(Step));
  }

  TProgressReport& FReport;
  QProgressBar* FBar;
  QLabel* FStep;
  QPushButton* FCancel;
};

}  // namespace

bool RunWithProgress(TForm* Owner, const std::string& Caption, const std::string& Text,
                     std::function<bool(TProgressReport& Report)> Work) {
  TProgressReport Report;
  if (ApplicationEnding()) Report.Cancel();
  // Guards Done. Result and Error need no lock, as they are read after the join.
  std::mutex Mutex;
  std::condition_variable Finished;
  bool Done = false;
  bool Result = false;
  std::exception_ptr Error;
  // Receives the work's end on this thread; a call still queued when it goes is dropped.
  TMainThreadQueue MainThread(nullptr);
  TProgressWindow* Window = nullptr;
  std::thread Worker([&] {
    try {
      // An exception leaving the thread's function would end the process, so it is kept and thrown
      // again on the calling thread.
      Result = Work(Report);
    } catch (...) {
      Error = std::current_exception();
    }
    {
      const std::lock_guard Lock(Mutex);
      Done = true;
    }
    Finished.notify_all();
    MainThread.Queue([&] {
      // Runs on the calling thread, the one that sets Window, so the pointer needs no lock. It is
      // null when no dialog is open.
      if (Window != nullptr) Window->done(QDialog::Accepted);
    });
  });
  bool DoneEarly = false;
  {
    std::unique_lock Lock(Mutex);
    // Work of 120 ms gives true here and no dialog; work of 2 s gives false after 300 ms. Testing
    // Done covers work that ended before the wait began.
    DoneEarly = Finished.wait_for(Lock, ProgressDelay, [&] { return Done; });
  }
  if (!DoneEarly && !ApplicationEnding()) {
    TProgressWindow Dialog(WindowOf(Owner), Report, Caption, Text);
    // Set before exec, because the work may end in between: its queued call then runs in exec's
    // loop and must find the dialog to close it.
    Window = &Dialog;
    // Ends when the work's end arrives, or when the application's loops are told to quit.
    Dialog.exec();
    Window = nullptr;
  }
  {
    const std::lock_guard Lock(Mutex);
    // The work may still be running if the application began to end, so it is asked to stop before
    // the join waits for it.
    if (!Done) Report.Cancel();
  }
  // The worker uses this function's locals by reference, so no path may return before this.
  Worker.join();
  if (Error) std::rethrow_exception(Error);
  return Result;
}
