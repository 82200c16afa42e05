// The Channels dialog: edits reach the table only through OK, a cell at fault says why and
// holds OK back, and the table file goes out and comes back unchanged.
#include "ChannelsDialog.h"
#include "Grids.h"
#include "TableFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <fstream>
#include <functional>

namespace {

// What the item view's editor and checkbox do when the user commits a cell.
void Type(TStringGrid& Grid, int Row, int Column, const std::string& Text) {
  // Writes through the model under the default edit role, as a committing editor does. The model
  // must take a faulty text as well: the tests type "0" or "inf" here and then read the fault off
  // the cell.
  QAbstractItemModel* Model = static_cast<QTableView*>(Grid.Widget())->model();
  ASSERT_TRUE(Model->setData(Model->index(Row, Column), QString::fromStdString(Text)));
}

// The tick travels under the check-state role; the default edit role would carry it as text.
void Tick(TStringGrid& Grid, int Row, bool Checked) {
  QAbstractItemModel* Model = static_cast<QTableView*>(Grid.Widget())->model();
  ASSERT_TRUE(Model->setData(Model->index(Row, ccShown), Checked ? Qt::Checked : Qt::Unchecked,
                             Qt::CheckStateRole));
}

// Acts on the modal window open once the loop runs: the dialog, or a file dialog over it.
template <class W>
void OnModal(std::function<void(W*)> Act) {
  // The zero timer fires only once an event loop runs, so this must be called before the call that
  // opens the window. Act is copied because OnModal has returned by then; whatever Act captures by
  // reference must still be alive. Act also has to close the window, or the call that opened it
  // does not return.
  QTimer::singleShot(0, [Act] {
    auto* Window = qobject_cast<W*>(QApplication::activeModalWidget());
    ASSERT_NE(Window, nullptr);
    Act(Window);
  });
}

// Captions are compared whole. Clicking a disabled button does nothing, which
// OkIsRefusedWhileACellIsAtFault relies on.
void Press(QWidget* Dialog, const QString& Caption) {
  for (auto* Button : Dialog->findChildren<QPushButton*>())
    if (Button->text() == Caption) return Button->click();
  ADD_FAILURE() << "no button " << Caption.toStdString();
}

// Reading the boxes also closes them, so a second call tells only what appeared since the first.
// Only visible boxes count.
std::vector<std::string> MessageBoxTexts() {
  std::vector<std::string> Texts;
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Box = qobject_cast<QMessageBox*>(Window); Box != nullptr && Box->isVisible()) {
      Texts.push_back(Box->text().toStdString());
      Box->close();
    }
  return Texts;
}

// Channel 0 has a high limit alone; channel 5 has both limits, non-ASCII texts and a hidden row.
// The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
TChannelTable EditedTable() {
  TChannelTable Table;
  TChannelSetup Inlet{"Inlet", "kPa", 25, 0.1, std::nullopt, 200, true};
  TChannelSetup Heat{"Wärme", "°C", 100, -273.15, -40, 1e-7, false};
  EXPECT_EQ(Table.Set(0, Inlet), "");
  EXPECT_EQ(Table.Set(5, Heat), "");
  return Table;
}

// The edits that make EditedTable out of the identity, as typed.
void TypeEdits(TStringGrid& Grid) {
  Type(Grid, 0, ccName, "Inlet");
  Type(Grid, 0, ccUnit, "kPa");
  Type(Grid, 0, ccScale, "25");
  // The blanks around the number must be dropped: the tables are compared for equality, so the
  // offset has to come out as exactly 0.1.
  Type(Grid, 0, ccOffset, " 0.1 ");
  Type(Grid, 0, ccHigh, "200");
  Type(Grid, 5, ccName, "Wärme");
  Type(Grid, 5, ccUnit, "°C");
  // Typed differently from how it is shown: "1e2" must give the same scale as 100, and "0.0000001"
  // below the same limit as 1e-7.
  Type(Grid, 5, ccScale, "1e2");
  Type(Grid, 5, ccOffset, "-273.15");
  Type(Grid, 5, ccLow, "-40");
  Type(Grid, 5, ccHigh, "0.0000001");
  Tick(Grid, 5, false);
}

TEST(ChannelsDialog, ShowsEachNumberInItsShortestExactText) {
  TChannelsDialog Dialog(EditedTable(), "");
  TStringGrid& Grid = Dialog.Grid();
  EXPECT_EQ(Dialog.Dialog().Caption(), "Channels");
  ASSERT_EQ(Grid.RowCount(), 128);
  // Indexed by the column's number, so the texts follow the column order from ccChannel to ccHigh.
  // The limit 1e-7 is expected as "1e-07".
  const std::vector<std::string> Row5 = {"5", "Wärme", "°C", "100", "-273.15", "-40", "1e-07"};
  for (int Column = ccChannel; Column <= ccHigh; ++Column)
    EXPECT_EQ(Grid.Cell(5, Column), Row5[static_cast<std::size_t>(Column)]) << Column;
  EXPECT_EQ(Grid.Cell(0, ccLow), "");  // no limit
  EXPECT_FALSE(Grid.Checked(5, ccShown));
  EXPECT_EQ(Grid.Cell(127, ccChannel), "127");
  EXPECT_EQ(Grid.Cell(127, ccScale), "1");
  EXPECT_TRUE(Grid.Checked(127, ccShown));
}

// The same edits are made in both rounds and only the button differs. Channel 9 is set beforehand
// to show that a row nobody touched survives OK.
TEST(ChannelsDialog, OkTakesTheEditsCancelLeavesTheTable) {
  for (const bool Ok : {true, false}) {
    TChannelTable Table;
    Table.Set(9, {"Kept", "V", 2, 0, std::nullopt, std::nullopt, true});
    // A copy, since the dialog call below is given Table itself to change.
    const TChannelTable Before = Table;
    OnModal<QDialog>([Ok](QDialog* Window) {
      EXPECT_EQ(Window->windowTitle(), "Channels");
      // The grid is found by its widget, as a user finds it on screen.
      auto* View = Window->findChild<QTableView*>();
      ASSERT_NE(View, nullptr);
      QAbstractItemModel* Model = View->model();
      Model->setData(Model->index(0, ccName), "Inlet");
      Model->setData(Model->index(0, ccScale), "25");
      Model->setData(Model->index(5, ccShown), Qt::Unchecked, Qt::CheckStateRole);
      Press(Window, Ok ? "OK" : "Cancel");
    });
    // Blocks until the handler queued above has pressed a button; the result says whether that was
    // OK.
    EXPECT_EQ(EditChannelTable(nullptr, Table, ""), Ok);
    if (!Ok) {
      EXPECT_EQ(Table, Before);
      continue;
    }
    // Only the edited fields differ from Before: channel 0 keeps the default unit "V" and offset
    // 0, and channel 5 changes nothing but its tick.
    TChannelTable Expected = Before;
    Expected.Set(0, {"Inlet", "V", 25, 0, std::nullopt, std::nullopt, true});
    Expected.Set(5, {"", "V", 1, 0, std::nullopt, std::nullopt, false});
    EXPECT_EQ(Table, Expected);
  }
}

TEST(ChannelsDialog, EveryTypedEditReachesTheTable) {
  TChannelsDialog Dialog(TChannelTable(), "");
  TypeEdits(Dialog.Grid());
  EXPECT_FALSE(Dialog.HasFaults());
  EXPECT_EQ(Dialog.Table(), EditedTable());
}

// One faulty edit: Title is the column's name as the dialog's message gives it, Reason the cell's
// own error text.
struct TBadCell {
  const char* What;
  int Row, Column;
  std::string Title, Text, Reason;
  std::string Fix;  // what makes the row stand again as it was
};

TEST(ChannelsDialog, ACellAtFaultSaysWhyAndHoldsOkBack) {
  // A blank scale is a fault, while a blank limit just means no limit, so the last case is mended
  // with an empty text. "1.0" mends the scale because the number is compared, not its spelling.
  const TBadCell Cases[] = {
      {"zero scale", 3, ccScale, "Scale", "0", "0 is not allowed (a zero scale)", "1"},
      {"decimal comma", 3, ccOffset, "Offset", "1,5",
       "\"1,5\" is not a number (the decimal point is \".\")", "0"},
      {"no scale", 3, ccScale, "Scale", " ", "a number is needed", "1.0"},
      {"a channel number for a name", 3, ccName, "Name", "12",
       "\"12\" would read as a channel number or range", ""},
      {"a duplicate name", 3, ccName, "Name", "Inlet", "\"Inlet\" is the name of channel 0", ""},
      {"another channel's column", 3, ccName, "Name", "ch4", "\"ch4\" is the column of channel 4",
       ""},
      {"a unit with a control character", 3, ccUnit, "Unit", "k\tPa", "holds a control character",
       "V"},
      {"high below low", 0, ccHigh, "High", "-1", "-1 is below the low limit 0", "200"},
      {"not finite", 3, ccLow, "Low", "inf", "inf is not a finite number", ""},
  };
  for (const TBadCell& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // Channel 0 serves two cases: its name is the one the duplicate collides with, and its low
    // limit 0 is what a high of -1 falls below.
    TChannelTable Start;
    Start.Set(0, {"Inlet", "kPa", 25, 0, 0, 200, true});
    TChannelsDialog Dialog(Start, "");
    TStringGrid& Grid = Dialog.Grid();
    TGridDialog& Window = Dialog.Dialog();
    Type(Grid, Case.Row, Case.Column, Case.Text);
    EXPECT_EQ(Grid.CellError(Case.Row, Case.Column), Case.Reason);
    EXPECT_TRUE(Dialog.HasFaults());
    EXPECT_FALSE(Window.ButtonEnabled(cbOk));
    // Export waits for the fault to be mended just as OK does.
    EXPECT_FALSE(Window.ButtonEnabled(cbExport));
    EXPECT_EQ(Window.Message(),
              "Channel " + std::to_string(Case.Row) + ", " + Case.Title + ": " + Case.Reason);
    // The blame stays on the edited cell: with high below low, the Low cell carries no error.
    for (int Column = ccName; Column <= ccHigh; ++Column)
      if (Column != Case.Column) {
        EXPECT_EQ(Grid.CellError(Case.Row, Column), "") << Column;
      }

    Type(Grid, Case.Row, Case.Column, Case.Fix);
    EXPECT_EQ(Grid.CellError(Case.Row, Case.Column), "");
    EXPECT_TRUE(Window.ButtonEnabled(cbOk));
    EXPECT_EQ(Window.Message(), "");
    // Once mended, the row equals the one it started from, so the refused text leaves nothing
    // behind.
    EXPECT_EQ(Dialog.Table(), Start);
  }
}

// Row 7 is not touched after its refusal: renaming row 2 must recheck the other rows' names for
// the error to go.
TEST(ChannelsDialog, RenamingFreesANameAnotherRowWasRefused) {
  TChannelsDialog Dialog(TChannelTable(), "");
  TStringGrid& Grid = Dialog.Grid();
  Type(Grid, 2, ccName, "Inlet");
  Type(Grid, 7, ccName, "Inlet");
  EXPECT_EQ(Grid.CellError(7, ccName), "\"Inlet\" is the name of channel 2");
  Type(Grid, 2, ccName, "Outlet");
  EXPECT_EQ(Grid.CellError(7, ccName), "");
  EXPECT_FALSE(Dialog.HasFaults());
  EXPECT_EQ(Dialog.Table().Find("Inlet"), 7);
  EXPECT_EQ(Dialog.Table().Find("Outlet"), 2);
}

TEST(ChannelsDialog, OkIsRefusedWhileACellIsAtFault) {
  TChannelTable Table;
  OnModal<QDialog>([](QDialog* Window) {
    QAbstractItemModel* Model = Window->findChild<QTableView*>()->model();
    // A valid edit beside the faulty one, so the comparison at the end shows that Cancel drops
    // good edits too.
    Model->setData(Model->index(1, ccName), "Inlet");
    Model->setData(Model->index(4, ccScale), "0");
    Press(Window, "OK");  // disabled: the dialog stays
    EXPECT_TRUE(Window->isVisible());
    Press(Window, "Cancel");
  });
  EXPECT_FALSE(EditChannelTable(nullptr, Table, ""));
  EXPECT_EQ(Table, TChannelTable());
}

TEST(ChannelsDialog, ABadFileChangesNothingAndSaysWhy) {
  const TTempFolder Folder;
  const std::string Path = (Folder.Path() / "bad.csv").string();
  // The fault is on the file's third line, where "1,Outlet," takes nine characters and the zero
  // scale stands at the tenth; hence ":3:10" in the message. The good row before it must not be
  // applied either.
  std::ofstream(Path) << "channel,name,scale\n0,Inlet,25\n1,Outlet,0\n";
  TChannelsDialog Dialog(EditedTable(), "");
  // An edit not yet confirmed by OK, which a failed import must leave standing.
  Type(Dialog.Grid(), 9, ccName, "Typed");
  const TChannelTable Before = Dialog.Table();
  // Clears away boxes still open from before, so that the next call sees only this import's.
  MessageBoxTexts();

  EXPECT_FALSE(Dialog.Import(Path));
  EXPECT_EQ(Dialog.Table(), Before);
  EXPECT_EQ(Dialog.Grid().Cell(9, ccName), "Typed");
  EXPECT_EQ(Dialog.Grid().Cell(0, ccName), "Inlet");
  EXPECT_EQ(MessageBoxTexts(),
            std::vector<std::string>{Path + ":3:10: scale: 0 is not allowed (a zero scale)"});

  EXPECT_FALSE(Dialog.Import((Folder.Path() / "missing.csv").string()));
  EXPECT_EQ(Dialog.Table(), Before);
  EXPECT_EQ(MessageBoxTexts().size(), 1u);
}

TEST(ChannelsDialog, ExportThenImportThroughTheFileDialogsGivesTheTableBack) {
  const TTempFolder Folder;
  const std::string Path = (Folder.Path() / "channels.csv").string();
  {
    TChannelsDialog Dialog(TChannelTable(), Folder.Path().string());
    TypeEdits(Dialog.Grid());
    OnModal<QFileDialog>([&](QFileDialog* Chooser) {
      // The chooser names folders with '/' on every system.
      EXPECT_EQ(Chooser->directory().absolutePath(),
                QDir::fromNativeSeparators(QString::fromStdString(Folder.Path().string())));
      Chooser->selectFile(QString::fromStdString(Path));
      // QFileDialog makes accept protected, so the call goes through the public one of QDialog and
      // still reaches the override.
      static_cast<QDialog*>(Chooser)->accept();  // as its Open or Save button
    });
    // Returns only after the chooser is accepted, so the handler's references to Folder and Path
    // are still good.
    Dialog.Dialog().ClickButton(cbExport);
  }
  TChannelTable Written;
  std::string Error;
  // The file is read without the dialog, so an error that export and import had in common would
  // still show.
  ASSERT_TRUE(ReadTableFile(Path, Written, Error)) << Error;
  EXPECT_EQ(Written, EditedTable());

  TChannelsDialog Dialog(TChannelTable(), Folder.Path().string());
  Type(Dialog.Grid(), 3, ccScale, "0");  // a fault the import replaces
  OnModal<QFileDialog>([&](QFileDialog* Chooser) {
    Chooser->selectFile(QString::fromStdString(Path));
    static_cast<QDialog*>(Chooser)->accept();  // as its Open or Save button
  });
  Dialog.Dialog().ClickButton(cbImport);
  EXPECT_FALSE(Dialog.HasFaults());
  EXPECT_EQ(Dialog.Table(), EditedTable());
  EXPECT_EQ(Dialog.Grid().Cell(5, ccHigh), "1e-07");
  EXPECT_EQ(Dialog.Grid().CellError(3, ccScale), "");
  EXPECT_TRUE(Dialog.Dialog().ButtonEnabled(cbOk));
}

TEST(ChannelsDialog, ResetGivesTheIdentity) {
  TChannelsDialog Dialog(EditedTable(), "");
  // Reset has to clear a refused text and its error as well as the accepted values.
  Type(Dialog.Grid(), 7, ccName, "12");  // at fault
  Dialog.Dialog().ClickButton(cbReset);
  EXPECT_EQ(Dialog.Table(), TChannelTable());
  EXPECT_FALSE(Dialog.HasFaults());
  EXPECT_EQ(Dialog.Grid().Cell(0, ccName), "");
  EXPECT_EQ(Dialog.Grid().Cell(5, ccUnit), "V");
  EXPECT_EQ(Dialog.Grid().Cell(5, ccLow), "");
  EXPECT_TRUE(Dialog.Grid().Checked(5, ccShown));
  EXPECT_EQ(Dialog.Grid().CellError(7, ccName), "");
  EXPECT_TRUE(Dialog.Dialog().ButtonEnabled(cbOk));
}

TEST(ChannelsDialog, OpensWideEnoughForEveryColumn) {
  TChannelsDialog Dialog(EditedTable(), "");
  // Set at the end of the handler: without it the test would pass even if the handler stopped
  // before its checks.
  bool Checked = false;
  OnModal<QDialog>([&Checked](QDialog* Window) {
    auto* View = Window->findChild<QTableView*>();
    ASSERT_NE(View, nullptr);
    // Every column lies within the grid's viewport: nothing to scroll across to.
    EXPECT_EQ(View->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(View->horizontalScrollBar()->isVisible());
    // The header's length is the sum of the column widths, which must fit the viewport without the
    // window outgrowing the screen.
    EXPECT_LE(View->horizontalHeader()->length(), View->viewport()->width());
    EXPECT_LE(Window->width(), Window->screen()->availableGeometry().width());
    Checked = true;
    Window->reject();
  });
  EXPECT_FALSE(Dialog.Execute(nullptr));
  EXPECT_TRUE(Checked);
}

}  // namespace
