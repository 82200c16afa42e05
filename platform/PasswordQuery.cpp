/*
 * Runs a modal Qt password dialog over the parent form's top-level window, or without a parent
 * window when Parent is null.
 */
#include "PasswordQuery.h"

#include <QInputDialog>
#include <QLineEdit>

#include "Forms.h"
#include "QtSupport.h"

bool PasswordQuery(TForm* Parent, const std::string& Caption, const std::string& Prompt,
                   std::string& Value) {
  if (ApplicationEnding()) return false;
  bool Accepted = false;
  QWidget* Window = Parent != nullptr ? Parent->Widget()->window() : nullptr;
  const QString Text = QInputDialog::getText(Window, ToQString(Caption), ToQString(Prompt),
                                             QLineEdit::Password, QString(), &Accepted);
  // A cancelled dialog leaves the caller's Value untouched.
  if (Accepted) Value = Text.toStdString();
  return Accepted;
}
