// The grid over Qt's item view: only the user's edits are reported, a cell's fault is told by
// more than its colour, and the dialog around a grid presses only enabled buttons, commits an
// open cell editor first, and answers as it was closed.
#include "Grids.h"

#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

namespace {

// One report from the grid. The defaulted comparison lets a whole list of reports be checked at
// once, in order.
struct TChange {
  int Row, Column;
  std::string Text;
  bool operator==(const TChange&) const = default;
};

// Three columns: text, read-only, checkbox; two rows.
class GridTest : public testing::Test {
 protected:
  void SetUp() override {
    Grid.SetColumns({"Name", "Channel", "Shown"});
    Grid.SetColumnKind(1, gcReadOnly);
    Grid.SetColumnKind(2, gcCheckBox);
    Grid.SetRowCount(2);
    // The cell is read inside the handler, so the list also shows that the new value is already
    // stored when the report comes.
    Grid.OnCellChanged = [this](int Row, int Column) {
      Changes.push_back({Row, Column, Grid.Cell(Row, Column)});
    };
  }
  // Tests write through this model as the view's own editors do, in contrast to the grid's
  // setters, which report nothing. The cast needs the grid's widget to be a QTableView.
  QAbstractItemModel* Model() const { return static_cast<QTableView*>(Grid.Widget())->model(); }

  TStringGrid Grid{nullptr};
  std::vector<TChange> Changes;
};

TEST_F(GridTest, ReportsOnlyTheUsersEdits) {
  Grid.SetCell(0, 0, "set by the program");
  Grid.SetChecked(1, 2, true);
  Grid.SetCellError(0, 0, "a reason");
  EXPECT_TRUE(Changes.empty());

  // What the item view's editor and checkbox do on a commit and a click.
  ASSERT_TRUE(Model()->setData(Model()->index(1, 0), "Wärme", Qt::EditRole));
  ASSERT_TRUE(Model()->setData(Model()->index(1, 2), Qt::Unchecked, Qt::CheckStateRole));
  // The checkbox cell has no text, so its report carries an empty string. It was checked above,
  // which makes the unchecking a real change.
  EXPECT_EQ(Changes, (std::vector<TChange>{{1, 0, "Wärme"}, {1, 2, ""}}));
  EXPECT_EQ(Grid.Cell(1, 0), "Wärme");
  EXPECT_FALSE(Grid.Checked(1, 2));
}

TEST_F(GridTest, ColumnKindsDecideWhatTheUserMayChange) {
  const struct {
    int Column;
    bool Editable, Checkable;
  } Cases[] = {{0, true, false}, {1, false, false}, {2, false, true}};
  for (const auto& Case : Cases) {
    const Qt::ItemFlags Flags = Model()->flags(Model()->index(0, Case.Column));
    EXPECT_EQ(Flags.testFlag(Qt::ItemIsEditable), Case.Editable) << Case.Column;
    EXPECT_EQ(Flags.testFlag(Qt::ItemIsUserCheckable), Case.Checkable) << Case.Column;
  }
  // Rows added later take their columns' kinds.
  Grid.SetRowCount(5);
  EXPECT_FALSE(Model()->flags(Model()->index(4, 1)).testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(Model()->flags(Model()->index(4, 2)).testFlag(Qt::ItemIsUserCheckable));
  // The rows are now 0 to 4, so 5 is the first one outside.
  EXPECT_THROW(Grid.Cell(5, 0), std::out_of_range);
}

TEST_F(GridTest, AFaultIsToldByColourTooltipAndAccessibleDescription) {
  const QModelIndex Cell = Model()->index(1, 0);
  // Read before the fault is set, to compare with the marked cell and again with the cell once
  // cleared.
  const QVariant Plain = Model()->data(Cell, Qt::BackgroundRole);
  Grid.SetCellError(1, 0, "0 is not allowed (a zero scale)");
  EXPECT_EQ(Grid.CellError(1, 0), "0 is not allowed (a zero scale)");
  EXPECT_NE(Model()->data(Cell, Qt::BackgroundRole), Plain);
  EXPECT_EQ(Model()->data(Cell, Qt::ToolTipRole).toString(), "0 is not allowed (a zero scale)");

  // What a screen reader is told about the cell.
  QAccessibleInterface* Table = QAccessible::queryAccessibleInterface(Grid.Widget());
  ASSERT_NE(Table, nullptr);
  ASSERT_NE(Table->tableInterface(), nullptr);
  QAccessibleInterface* Item = Table->tableInterface()->cellAt(1, 0);
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(Item->text(QAccessible::Description), "0 is not allowed (a zero scale)");

  // An empty reason clears the fault, and the accessible description then has to be absent, not
  // merely empty.
  Grid.SetCellError(1, 0, "");
  EXPECT_EQ(Grid.CellError(1, 0), "");
  EXPECT_EQ(Model()->data(Cell, Qt::BackgroundRole), Plain);
  EXPECT_FALSE(Model()->data(Cell, Qt::AccessibleDescriptionRole).isValid());
}

TEST(GridDialog, PressesOnlyEnabledButtonsAndAnswersAsClosed) {
  TGridDialog Dialog(nullptr);
  Dialog.SetCaption("Channels");
  std::vector<std::string> Pressed;
  // AddButton returns the number by which the button is later enabled and pressed. The handlers
  // close the dialog themselves and pass the answer that ShowModal returns.
  const int Ok = Dialog.AddButton("OK", [&](TObject*) {
    Pressed.push_back("OK");
    Dialog.CloseModal(true);
  });
  const int Cancel = Dialog.AddButton("Cancel", [&](TObject*) {
    Pressed.push_back("Cancel");
    Dialog.CloseModal(false);
  });
  EXPECT_EQ(Dialog.Widget()->windowTitle(), "Channels");

  for (const bool Accept : {true, false}) {
    Dialog.SetButtonEnabled(Ok, false);
    // ShowModal blocks until the dialog closes, so the presses are queued first and run inside its
    // event loop. The locals captured by reference are still alive then.
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(Dialog.Showing());
      Dialog.ClickButton(Ok);  // disabled: nothing
      Dialog.SetButtonEnabled(Ok, true);
      Dialog.ClickButton(Accept ? Ok : Cancel);
    });
    EXPECT_EQ(Dialog.ShowModal(nullptr), Accept);
    EXPECT_FALSE(Dialog.Showing());
  }
  // One entry for each round: the press on the disabled OK left none.
  EXPECT_EQ(Pressed, (std::vector<std::string>{"OK", "Cancel"}));

  // Esc closes it as Cancel does, without running Cancel's handler.
  QTimer::singleShot(0, [&] { QTest::keyClick(Dialog.Widget(), Qt::Key_Escape); });
  EXPECT_FALSE(Dialog.ShowModal(nullptr));
  EXPECT_EQ(Pressed.size(), 2u);
}

TEST(GridDialog, APressCommitsTheCellBeingEdited) {
  TGridDialog Dialog(nullptr);
  TStringGrid& Grid = Dialog.Grid();
  Grid.SetColumns({"Scale"});
  Grid.SetRowCount(1);
  std::vector<std::string> Log;
  // The change handler needs the button's number before the button exists, so it captures this
  // variable, which is filled before the first edit.
  int Ok = -1;
  Grid.OnCellChanged = [&](int Row, int Column) {
    Log.push_back("changed " + Grid.Cell(Row, Column));
    Dialog.SetButtonEnabled(Ok, Grid.Cell(Row, Column) != "0");
  };
  Ok = Dialog.AddButton("OK", [&](TObject*) { Log.push_back("OK"); });

  Dialog.Widget()->show();
  // The editor is found below as the application's focus widget, which needs an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog.Widget()));
  auto* View = static_cast<QTableView*>(Grid.Widget());
  for (const char* Typed : {"2.5", "0"}) {
    View->setFocus();
    View->edit(View->model()->index(0, 0));
    auto* Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(Editor, nullptr);
    Editor->setText(Typed);
    // The press closes the editor first, which runs OnCellChanged, and only then does it matter
    // whether OK is enabled. With 2.5 it is, and OK runs; 0 disables it, and OK does not. The OK
    // handler leaves the dialog open, so the second round can use it.
    Dialog.ClickButton(Ok);  // as its mnemonic would, the editor still open
  }
  // The zero is taken and disables OK before the press can reach it.
  EXPECT_EQ(Log, (std::vector<std::string>{"changed 2.5", "OK", "changed 0"}));
}

}  // namespace

TEST(GridDialog, OpensWideEnoughForItsColumnsAsFarAsTheScreenAllows) {
  const int Room = QGuiApplication::primaryScreen()->availableGeometry().width();
  enum TWidth { AsDesigned, Wider, TheScreens };
  const struct {
    const char* Name;
    int Columns;  // 100 pixels each
    TWidth Width;
  } Cases[] = {
      {"two columns", 2, AsDesigned},
      {"seven columns", 7, Wider},
      {"forty columns", 40, TheScreens},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TGridDialog Dialog(nullptr);
    Dialog.Grid().SetColumns(std::vector<std::string>(static_cast<std::size_t>(Case.Columns), "C"));
    // So many rows bring a vertical scroll bar, whose width has to be found in addition to that of
    // the columns.
    Dialog.Grid().SetRowCount(200);
    // Read before showing, since the dialog widens when it opens.
    const int Designed = Dialog.Widget()->width();
    // The middle case has to end strictly between the designed width and the screen's, so there
    // must be some room between the two.
    ASSERT_GT(Room, Designed + 60) << "a screen too narrow for the middle case";
    Dialog.ShowModeless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.Widget()));
    auto* View = static_cast<QTableView*>(Dialog.Grid().Widget());
    const int Width = Dialog.Widget()->width();
    switch (Case.Width) {
      case AsDesigned:
        EXPECT_EQ(Width, Designed);
        break;
      case Wider:
        EXPECT_GT(Width, Designed);
        EXPECT_LT(Width, Room);
        break;
      case TheScreens:
        EXPECT_EQ(Width, Room);
        break;
    }
    // Whatever fits shows without scrolling across.
    if (Case.Width != TheScreens) {
      EXPECT_EQ(View->horizontalScrollBar()->maximum(), 0);
      // The viewport excludes the vertical scroll bar and the row headers, so this compares the
      // columns with the space really left for them.
      EXPECT_LE(View->horizontalHeader()->length(), View->viewport()->width());
    }
  }
}

TEST_F(GridTest, TheCurrentRowIsSetWithinTheRowsOnly) {
  // No row is current at first, which reads as -1.
  EXPECT_EQ(Grid.Row(), -1);
  Grid.SetRow(1);
  EXPECT_EQ(Grid.Row(), 1);
  for (const int Outside : {2, -1}) {
    // Set back to a valid row each time, so that the -1 comes from the call that follows and not
    // from the round before.
    Grid.SetRow(1);
    Grid.SetRow(Outside);
    EXPECT_EQ(Grid.Row(), -1) << Outside;
  }
  // Choosing a row is no edit, so it is not reported.
  EXPECT_TRUE(Changes.empty());
}
