/*
 * Wraps a Qt table view and its item model as a component, and puts one such grid in a dialog over
 * a message line and a button row. The model holds the text, check states and error marks, while
 * the column kinds are kept beside it and applied to each cell as it is made. Model and view
 * signals become the component's callbacks through Dispatch, with one flag separating program
 * changes from user edits. Columns come first, then kinds and rows in either order, since setting
 * the columns resets both. A dialog's buttons and their handlers share one index.
 */
#include "Grids.h"

#include "Forms.h"
#include "QtSupport.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace {

// The mark of a cell at fault; the text on it is drawn dark whatever the desktop's palette.
const QColor ErrorBackground(255, 205, 205);

std::string FromQString(const QString& Text) { return Text.toUtf8().toStdString(); }

// While set, the program is changing cells, so the model's signals are not the user's edits.
class TUpdating {
 public:
  // Remembers the flag's earlier value instead of clearing it at the end, so an inner scope that
  // ends does not let signals through while an outer one is still changing cells.
  explicit TUpdating(bool& Flag) : FFlag(Flag), FWas(Flag) { FFlag = true; }
  ~TUpdating() { FFlag = FWas; }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};

}  // namespace

// ---- TStringGrid ----

TStringGrid::TStringGrid(TComponent* AOwner)
    : TComponent(AOwner), FView(std::make_unique<QTableView>()) {
  FModel = new QStandardItemModel(FView.get());
  // Setting the model gives the view a new selection model, so this must come before the
  // connection to selectionModel() below.
  FView->setModel(FModel);
  FView->verticalHeader()->hide();
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->setSelectionBehavior(QAbstractItemView::SelectItems);
  FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  // itemChanged reports a change of colour, tooltip or check state as well as of text, so marking
  // an error would look like an edit without the FUpdating test. Row and column are copied first
  // because the handler may drop the row and with it the item.
  QObject::connect(FModel, &QStandardItemModel::itemChanged, [this](QStandardItem* Changed) {
    if (FUpdating || !OnCellChanged) return;
    const int Row = Changed->row();
    const int Column = Changed->column();
    Dispatch([&] { OnCellChanged(Row, Column); });
  });
  // FUpdating is not consulted here: a move made by SetRow is reported like one made by the user.
  QObject::connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, [this] {
    if (OnCurrentRowChanged) Dispatch([this] { OnCurrentRowChanged(); });
  });
  QObject::connect(FView.get(), &QAbstractItemView::doubleClicked, [this](const QModelIndex& At) {
    if (!OnCellDoubleClick || !At.isValid()) return;
    const int Row = At.row();
    const int Column = At.column();
    Dispatch([&] { OnCellDoubleClick(Row, Column); });
  });
}

TStringGrid::~TStringGrid() = default;

QWidget* TStringGrid::Widget() const { return FView.get(); }

// clear() also takes the header titles, so they are set afresh. FKinds gets one entry per title
// and is what ColCount counts; kinds set earlier are lost, so SetColumnKind belongs after this
// call.
void TStringGrid::SetColumns(const std::vector<std::string>& Titles) {
  const TUpdating Updating(FUpdating);
  FModel->clear();
  FModel->setColumnCount(static_cast<int>(Titles.size()));
  QStringList Labels;
  for (const std::string& Title : Titles) Labels << ToQString(Title);
  FModel->setHorizontalHeaderLabels(Labels);
  FKinds.assign(Titles.size(), gcText);
}

int TStringGrid::ColCount() const { return static_cast<int>(FKinds.size()); }

TGridColumnKind TStringGrid::ColumnKind(int Column) const {
  return FKinds.at(static_cast<std::size_t>(Column));
}

void TStringGrid::SetColumnKind(int Column, TGridColumnKind Kind) {
  // Kept for rows added later, which SetRowCount builds from FKinds; the loop below only converts
  // those that exist. A column out of range throws here, before anything has changed.
  FKinds.at(static_cast<std::size_t>(Column)) = Kind;
  const TUpdating Updating(FUpdating);
  for (int Row = 0; Row < RowCount(); ++Row) ApplyKind(Item(Row, Column), Kind);
}

void TStringGrid::ApplyKind(QStandardItem* Cell, TGridColumnKind Kind) const {
  Cell->setEditable(Kind == gcText);
  Cell->setCheckable(Kind == gcCheckBox);
  if (Kind == gcCheckBox) {
    // A state already present is kept, so setting the same kind again does not clear ticked boxes.
    if (!Cell->data(Qt::CheckStateRole).isValid()) Cell->setCheckState(Qt::Unchecked);
  } else {
    // The view draws a box wherever this role holds a value, even on a cell that is not checkable,
    // so the value itself has to go.
    Cell->setData(QVariant(), Qt::CheckStateRole);
  }
}

void TStringGrid::SetRowCount(int Value) {
  const TUpdating Updating(FUpdating);
  const int Old = RowCount();
  FModel->setRowCount(std::max(Value, 0));
  // The model adds rows without items, and Item throws for a cell that has none, so each new cell
  // gets one here. Going from 2 rows to 5 fills rows 2, 3 and 4; when shrinking, the loop does not
  // run. The model owns the items.
  for (int Row = Old; Row < RowCount(); ++Row)
    for (int Column = 0; Column < ColCount(); ++Column) {
      auto* Cell = new QStandardItem;
      ApplyKind(Cell, FKinds[static_cast<std::size_t>(Column)]);
      FModel->setItem(Row, Column, Cell);
    }
}

int TStringGrid::RowCount() const { return FModel->rowCount(); }

// The accessors for text, check state and error marks go through here, so a row or column out of
// range throws instead of yielding a null item.
QStandardItem* TStringGrid::Item(int Row, int Column) const {
  QStandardItem* Cell = FModel->item(Row, Column);
  if (Cell == nullptr)
    throw std::out_of_range("no grid cell " + std::to_string(Row) + "," + std::to_string(Column));
  return Cell;
}

std::string TStringGrid::Cell(int Row, int Column) const {
  return FromQString(Item(Row, Column)->text());
}

void TStringGrid::SetCell(int Row, int Column, const std::string& Text) {
  QStandardItem* Cell = Item(Row, Column);
  const QString Value = ToQString(Text);
  if (Cell->text() == Value) return;
  const TUpdating Updating(FUpdating);
  Cell->setText(Value);
}

bool TStringGrid::Checked(int Row, int Column) const {
  return Item(Row, Column)->checkState() == Qt::Checked;
}

void TStringGrid::SetChecked(int Row, int Column, bool Value) {
  const TUpdating Updating(FUpdating);
  Item(Row, Column)->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

void TStringGrid::SetCellError(int Row, int Column, const std::string& Reason) {
  QStandardItem* Cell = Item(Row, Column);
  // The tooltip doubles as the record of the current reason, so repeating a reason, or clearing an
  // unmarked cell, leaves the model untouched.
  if (FromQString(Cell->toolTip()) == Reason) return;
  const TUpdating Updating(FUpdating);
  if (Reason.empty()) {
    // An invalid QVariant removes the role's value, which returns the cell to the view's own
    // colours.
    Cell->setData(QVariant(), Qt::BackgroundRole);
    Cell->setData(QVariant(), Qt::ForegroundRole);
    Cell->setData(QVariant(), Qt::ToolTipRole);
    Cell->setData(QVariant(), Qt::AccessibleDescriptionRole);
    return;
  }
  const QString Text = ToQString(Reason);
  Cell->setBackground(ErrorBackground);
  Cell->setForeground(QColor(Qt::black));
  Cell->setToolTip(Text);
  Cell->setAccessibleDescription(Text);
}

std::string TStringGrid::CellError(int Row, int Column) const {
  return FromQString(Item(Row, Column)->toolTip());
}

int TStringGrid::Row() const {
  const QModelIndex Current = FView->currentIndex();
  return Current.isValid() ? Current.row() : -1;
}

void TStringGrid::SetRow(int Value) {
  if (Value < 0 || Value >= RowCount()) {
    FView->setCurrentIndex(QModelIndex());
    FView->clearSelection();
    return;
  }
  const QModelIndex Current = FView->currentIndex();
  // Keeps the column while changing rows: with cell (0, 2) current, SetRow(1) makes (1, 2)
  // current. Without a current cell it takes column 0.
  const int Column = Current.isValid() ? Current.column() : 0;
  FView->setCurrentIndex(FModel->index(Value, Column));
  FView->scrollTo(FView->currentIndex());
}

void TStringGrid::SetRowSelect(bool Value) {
  FView->setSelectionBehavior(Value ? QAbstractItemView::SelectRows
                                    : QAbstractItemView::SelectItems);
}

void TStringGrid::FitColumnToContents(int Column) { FView->resizeColumnToContents(Column); }

int TStringGrid::ColumnsExtent() const {
  return FView->horizontalHeader()->length() + 2 * FView->frameWidth() +
         FView->verticalScrollBar()->sizeHint().width();
}

// ---- TGridDialog ----

TGridDialog::TGridDialog(TComponent* AOwner)
    : TComponent(AOwner), FDialog(std::make_unique<QDialog>()), FGrid(new TStringGrid(this)) {
  auto* Layout = new QVBoxLayout(FDialog.get());
  Layout->addWidget(FGrid->Widget(), 1);
  FMessageLabel = new QLabel(FDialog.get());
  FMessageLabel->setWordWrap(true);
  FMessageLabel->hide();
  Layout->addWidget(FMessageLabel);
  // The third item of the layout, after the grid and the message line; AddButton finds it by that
  // position, index 2. The stretch keeps the buttons at the right.
  auto* Row = new QHBoxLayout;
  Row->addStretch(1);
  Layout->addLayout(Row);
  FDialog->resize(720, 480);
}

// Members are destroyed before the base class, so without this call FDialog would delete the view
// as its child while the grid's FView still owned it.
TGridDialog::~TGridDialog() {
  // The grid's widget sits in the dialog: it goes with its component, before the dialog.
  DestroyComponents();
}

QWidget* TGridDialog::Widget() const { return FDialog.get(); }

void TGridDialog::SetCaption(const std::string& Value) {
  FCaption = Value;
  FDialog->setWindowTitle(ToQString(Value));
}

QPushButton* TGridDialog::Button(int Index) const {
  return FButtons.at(static_cast<std::size_t>(Index));
}

int TGridDialog::AddButton(const std::string& Caption, TNotifyEvent OnClick) {
  auto* Button = new QPushButton(ToQString(Caption), FDialog.get());
  // Only the default button answers Enter; the others take Space when focused.
  Button->setAutoDefault(false);
  // Buttons are only ever appended, so the index captured by the click handler keeps naming the
  // same entry in FButtons and FHandlers.
  const int Index = static_cast<int>(FButtons.size());
  FButtons.push_back(Button);
  FHandlers.push_back(std::move(OnClick));
  auto* Row = static_cast<QHBoxLayout*>(FDialog->layout()->itemAt(2)->layout());
  Row->addWidget(Button);
  QObject::connect(Button, &QPushButton::clicked,
                   [this, Index] { Dispatch([this, Index] { ClickButton(Index); }); });
  return Index;
}

void TGridDialog::SetDefaultButton(int Index) { Button(Index)->setDefault(true); }

bool TGridDialog::ButtonEnabled(int Index) const { return Button(Index)->isEnabled(); }

void TGridDialog::SetButtonEnabled(int Index, bool Value) { Button(Index)->setEnabled(Value); }

void TGridDialog::ClickButton(int Index) {
  // A mnemonic presses a button without taking the focus: taking it from an open cell editor
  // commits what was typed, which may disable the button.
  QWidget* Focus = QApplication::focusWidget();
  if (Focus != nullptr && FGrid->Widget()->isAncestorOf(Focus))
    FGrid->Widget()->setFocus(Qt::OtherFocusReason);
  if (!Button(Index)->isEnabled()) return;
  if (const TNotifyEvent& Handler = FHandlers[static_cast<std::size_t>(Index)]) Handler(this);
}

void TGridDialog::SetMessage(const std::string& Value) {
  FMessage = Value;
  FMessageLabel->setText(ToQString(Value));
  FMessageLabel->setVisible(!Value.empty());
}

bool TGridDialog::ShowModal(TForm* Parent) {
  if (ApplicationEnding()) return false;
  const Qt::WindowFlags Flags = FDialog->windowFlags() | Qt::Dialog;
  // Passing the flags keeps the dialog a window of its own; setParent without them would embed it
  // in the parent. It also hides a dialog that is showing, so exec below shows it anew with the
  // modality set here.
  FDialog->setParent(Parent != nullptr ? Parent->Widget()->window() : nullptr, Flags);
  FDialog->setWindowModality(Qt::ApplicationModal);
  FitToColumns(Parent != nullptr ? Parent->Widget()->window() : nullptr);
  const int Result = FDialog->exec();
  // Handed back, so a form that goes first does not take the dialog with it.
  FDialog->setParent(nullptr, Flags);
  return Result == QDialog::Accepted;
}

void TGridDialog::CloseModal(bool Accepted) {
  if (Accepted)
    FDialog->accept();
  else
    FDialog->reject();
}

void TGridDialog::ShowModeless() {
  if (ApplicationEnding()) return;
  if (!FDialog->isVisible()) {
    // An earlier ShowModal leaves the dialog application modal. Qt applies a change of modality
    // only at the next show, hence the change while it is hidden.
    FDialog->setWindowModality(Qt::NonModal);
    // Closing the main window ends the program with this one still open.
    FDialog->setAttribute(Qt::WA_QuitOnClose, false);
    FitToColumns(nullptr);
    FDialog->show();
  }
  FDialog->raise();
  FDialog->activateWindow();
}

bool TGridDialog::Showing() const { return FDialog->isVisible(); }

void TGridDialog::FitToColumns(const QWidget* Over) {
  // What lies beside the grid (the layout's margins) comes from the layout at the present size.
  FDialog->layout()->activate();
  // The dialog's width less the grid's is what lies beside the grid. With a dialog of 720, a grid
  // of 698 and columns needing 900, Needed is 22 + 900 = 922: a screen 1920 wide gives 922, one
  // 800 wide gives 800. Columns needing 500 leave the dialog at 720, as it is never narrowed.
  const int Needed = FDialog->width() - FGrid->Widget()->width() + FGrid->ColumnsExtent();
  const QScreen* Screen = Over != nullptr ? Over->screen() : QGuiApplication::primaryScreen();
  const int Room = Screen != nullptr ? Screen->availableGeometry().width() : Needed;
  const int Width = std::max(FDialog->width(), std::min(Needed, Room));
  if (Width != FDialog->width()) FDialog->resize(Width, FDialog->height());
}
