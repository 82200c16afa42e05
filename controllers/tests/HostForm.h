#pragma once
// What the controllers' tests share: a bare form to host a controller, and the message box a
// controller leaves, closed.

#include <QApplication>
#include <QMessageBox>
#include <string>

#include "Forms.h"

class THostForm : public TForm {
 public:
  using TForm::TForm;

 protected:
  std::string FormDescription() const override {
    return "object HostForm: THostForm\n"
           "  Width = 320\n"
           "  Height = 240\n"
           "end\n";
  }
  void DeclareBindings(TFormBindings&) override {}
};

// The text of a message box left open, which is closed; empty when there is none.
inline std::string TakeMessage() {
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (auto* Box = qobject_cast<QMessageBox*>(Widget); Box && Box->isVisible()) {
      const std::string Text = Box->text().toStdString();
      Box->close();
      return Text;
    }
  return {};
}
