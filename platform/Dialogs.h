// Standard dialogs: opening and saving a file, asking for one text, and messages. Once the
// application's orderly end has begun (ApplicationEnding), none opens: each answers as if
// cancelled.
#pragma once

#include "Classes.h"

#include <cstdint>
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

enum TMsgDlgType : std::uint8_t { mtInformation, mtWarning, mtError };

// Shows a message over Parent and returns at once: the box is modal to the form only, and the
// form's timers go on meanwhile.
void ShowMessageBox(TForm* Parent, const std::string& Caption, const std::string& Text,
                    TMsgDlgType Type);
