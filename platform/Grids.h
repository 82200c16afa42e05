// An editable grid of text cells over Qt's item view, and a dialog that holds one grid above a
// row of push buttons, modal or not.
#pragma once

#include "Classes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QWidget;
class TForm;

enum TGridColumnKind { gcText, gcReadOnly, gcCheckBox };

// Cells are addressed (row, column) from 0. Only the user's edits raise OnCellChanged; what the
// program sets raises nothing.
class TStringGrid : public TComponent {
 public:
  explicit TStringGrid(TComponent* AOwner);
  ~TStringGrid() override;

  // Sets the columns by their titles, all of kind gcText, and drops every row.
  void SetColumns(const std::vector<std::string>& Titles);
  int ColCount() const;
  void SetColumnKind(int Column, TGridColumnKind Kind);
  TGridColumnKind ColumnKind(int Column) const;
  // New rows have empty cells, and checkboxes cleared.
  void SetRowCount(int Value);
  int RowCount() const;

  std::string Cell(int Row, int Column) const;
  void SetCell(int Row, int Column, const std::string& Text);
  bool Checked(int Row, int Column) const;
  void SetChecked(int Row, int Column, bool Value);

  // Marks a cell at fault: a warning background, and Reason as its tooltip and its accessible
  // description, so the mark is not colour alone. An empty Reason clears the mark.
  void SetCellError(int Row, int Column, const std::string& Reason);
  std::string CellError(int Row, int Column) const;

  // Makes the column as wide as its title and its cells need now, e.g. one whose texts the
  // program sets once; the others keep the default width, room to type in.
  void FitColumnToContents(int Column);
  // The width the grid's widget needs to show every column without scrolling across: the
  // columns, the frame, and the vertical scroll bar whether it shows or not.
  int ColumnsExtent() const;

  // The row of the current cell, the one the arrow keys move; -1 for none.
  int Row() const;
  // Makes Value's row current (its first cell, or the column current now) and scrolls it into
  // view; -1 none.
  void SetRow(int Value);
  // A whole row is selected at a time, as in a list.
  void SetRowSelect(bool Value);

  std::function<void(int Row, int Column)> OnCellChanged;
  // The current row moved, by the keys, the mouse or SetRow.
  std::function<void()> OnCurrentRowChanged;

  // A double-click on a cell, after any editing it starts.
  std::function<void(int Row, int Column)> OnCellDoubleClick;

  // Platform side: the grid's widget, for placing it in a dialog.
  QWidget* Widget() const;

 private:
  QStandardItem* Item(int Row, int Column) const;
  void ApplyKind(QStandardItem* Item, TGridColumnKind Kind) const;

  std::unique_ptr<QTableView> FView;
  QStandardItemModel* FModel;  // owned by the view
  std::vector<TGridColumnKind> FKinds;
  bool FUpdating = false;  // the program is changing cells: no OnCellChanged
};

// A dialog: a grid, a message line under it, and a row of push buttons. Once the application's
// orderly end has begun (ApplicationEnding) it does not open, and an open one closes as
// cancelled.
class TGridDialog : public TComponent {
 public:
  explicit TGridDialog(TComponent* AOwner);
  ~TGridDialog() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TStringGrid& Grid() { return *FGrid; }

  // A button at the end of the row; its caption marks a mnemonic with '&'. Returns its index.
  int AddButton(const std::string& Caption, TNotifyEvent OnClick);
  // The button Enter presses when the focused control does not take Enter itself.
  void SetDefaultButton(int Index);
  bool ButtonEnabled(int Index) const;
  void SetButtonEnabled(int Index, bool Value);
  // Presses the button as a click would: a cell being edited is committed first, and a button
  // that is (or by that becomes) disabled does nothing.
  void ClickButton(int Index);

  // The line under the grid, e.g. what is at fault.
  const std::string& Message() const { return FMessage; }
  void SetMessage(const std::string& Value);

  // Shows the dialog modally over Parent (or the whole application without one) until
  // CloseModal or Esc; true when closed by CloseModal(true). Opening, modal or not, widens the
  // dialog where its grid's columns need it, as far as the screen's available width allows.
  bool ShowModal(TForm* Parent);
  void CloseModal(bool Accepted);
  // Shows the dialog beside the other windows, taking no input from them, or raises it when
  // shown already. Esc or CloseModal hides it; it never keeps the program from ending.
  void ShowModeless();
  bool Showing() const;

  // Platform side: the dialog window.
  QWidget* Widget() const;

 private:
  QPushButton* Button(int Index) const;
  void FitToColumns(const QWidget* Over);

  std::unique_ptr<QDialog> FDialog;
  TStringGrid* FGrid;
  QLabel* FMessageLabel;
  std::vector<QPushButton*> FButtons;
  std::vector<TNotifyEvent> FHandlers;
  std::string FCaption;
  std::string FMessage;
};
