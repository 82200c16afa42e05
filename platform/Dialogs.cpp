#include "Dialogs.h"

#include "Forms.h"
#include "QtSupport.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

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
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) Filters << Parts[I];
  Dialog.setNameFilters(Filters);
  if (FilterIndex >= 1 && FilterIndex <= Filters.size())
    Dialog.selectNameFilter(Filters[FilterIndex - 1]);
  if (!FileName.empty()) Dialog.selectFile(ToQString(FileName));
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
  FileName = Dialog.selectedFiles().first().toStdString();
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

void ShowMessageBox(TForm* Parent, const std::string& Caption, const std::string& Text,
                    TMsgDlgType Type) {
  if (ApplicationEnding()) return;
  const QMessageBox::Icon Icon = Type == mtError     ? QMessageBox::Critical
                                 : Type == mtWarning ? QMessageBox::Warning
                                                     : QMessageBox::Information;
  auto* Box =
      new QMessageBox(Icon, ToQString(Caption), ToQString(Text), QMessageBox::Ok, WindowOf(Parent));
  Box->setAttribute(Qt::WA_DeleteOnClose);
  Box->setWindowModality(Qt::WindowModal);
  Box->show();
}
