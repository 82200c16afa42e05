// Standard dialogs: opening and saving a file, asking for one text, messages, and the progress
// of a long piece of work. Once the application's orderly end has begun (ApplicationEnding),
// none opens: each answers as if cancelled.
#pragma once

#include "Classes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class TForm;

// Asks for a file to write. A name that exists already is taken only after the user confirms
// that it may be replaced.
class TSaveDialog : public TComponent {
 public:
  explicit TSaveDialog(TComponent* AOwner);

  std::string Title;
  // Pairs of description and pattern, each part ended by '|': "CSV (*.csv)|*.csv|...".
  std::string Filter;
  int FilterIndex = 1;  // 1-based, as chosen when the dialog closed
  std::string InitialDir;
  std::string FileName;

  // Shows the dialog modally over Parent; true when the user chose a file.
  bool Execute(TForm* Parent);
};

// Asks for an existing file to read; the same fields as TSaveDialog.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner);

  std::string Title;
  std::string Filter;  // as TSaveDialog's
  int FilterIndex = 1;
  std::string InitialDir;
  std::string FileName;

  // Shows the dialog modally over Parent; true when the user chose a file.
  bool Execute(TForm* Parent);
};

// Asks for one line of text, Value preset; true and Value changed when the user accepts.
bool InputQuery(TForm* Parent, const std::string& Caption, const std::string& Prompt,
                std::string& Value);

// Asks for a password: the field echoes nothing, and Value starts empty. True and Value set when
// the user accepts.
bool PasswordQuery(TForm* Parent, const std::string& Caption, const std::string& Prompt,
                   std::string& Value);

enum TMsgDlgType : std::uint8_t { mtInformation, mtWarning, mtError };

// Shows a message over Parent and returns at once: the box is modal to the form only, and the
// form's timers go on meanwhile.
void ShowMessageBox(TForm* Parent, const std::string& Caption, const std::string& Text,
                    TMsgDlgType Type);

// What a piece of work run by RunWithProgress tells and is told, from its own thread. Safe to
// call from any thread, and cheap enough to call for every step: the dialog picks the latest
// values up a few times a second.
class TProgressReport {
 public:
  TProgressReport() = default;
  TProgressReport(const TProgressReport&) = delete;
  TProgressReport& operator=(const TProgressReport&) = delete;

  // The share done, 0 to 1 (clamped; not a number is ignored); with Text, what is being done. The
  // bar shows a busy indicator until the first report.
  void Progress(double Fraction);
  void Progress(double Fraction, const std::string& Text);
  // True once the user cancelled or the application began to end: the work should return soon.
  bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
  void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }

  // The dialog's side: thousandths done (-1 before any report), and the text when it changed
  // since the last call.
  int Thousandths() const { return FThousandths.load(std::memory_order_relaxed); }
  bool TakeText(std::string& Text);

 private:
  std::atomic<int> FThousandths{-1};
  std::atomic<bool> FCancelled{false};
  std::mutex FMutex;
  std::string FText;
  bool FTextChanged = false;
};

// Runs Work on a thread of its own and returns its result once it has returned; an exception
// from it is thrown here. Meanwhile the calling thread waits; when the work lasts longer than
// about 300 ms, a modal dialog over Owner shows Caption, Text and the progress, and its Cancel
// button (as Esc and closing the window) asks the work to stop through Report.Cancelled(): the
// dialog stays until the work has returned. The work must not wait for the calling thread. Once
// the application's end has begun no dialog opens, and the work runs cancelled from the start;
// an end that begins while the dialog is open cancels the work, and it is still awaited.
bool RunWithProgress(TForm* Owner, const std::string& Caption, const std::string& Text,
                     std::function<bool(TProgressReport& Report)> Work);
