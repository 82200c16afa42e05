/*
 * Drives the main window through a scripted library and checks layout, status line, row texts and
 * bars, keyboard, wheel, repainting and a dark palette. The script belongs to the fixture and the
 * window's library forwards to it, so a test can change readings and status codes between scans
 * and still read the recorded calls after the window is destroyed. Opening the window already
 * brings the board up, so answers for that step must be set before Open. Tests that open several
 * windows close each one before they replace the script.
 */
#include "DeviceLibrary.h"
#include "FormPtr.h"
#include "MainUnit.h"
#include "Rendering.h"
#include "ScopedPalette.h"
#include "ScriptedLibrary.h"

#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <memory>

namespace {

// Counts the paints of the widgets it watches.
class TPaintCounter final : public QObject {
 public:
  int Paints = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    // The base class returns false, so the paint still reaches the widget and counting does not
    // change what is drawn.
    return QObject::eventFilter(Watched, Event);
  }
};

class MainWindow : public testing::Test {
 protected:
  TForm1* Open(TAcquisition Acquisition) {
    Form = MakeForm<TForm1>(std::move(Acquisition));
    Form->Show();
    return Form.get();
  }
  TForm1* Open() {
    // The library holds a reference to Script, not a copy: later changes to Script take effect on
    // the next call, and Script must outlive the form.
    return Open(
        TAcquisition(std::make_unique<TForwardingDeviceLibrary<TScriptedLibrary&>>(Script)));
  }
  void Close() { Form.reset(); }
  // Gives an empty string when nothing was called, since back() on an empty list is undefined.
  std::string LastCall() const { return Script.Calls.empty() ? "" : Script.Calls.back(); }

  TScriptedLibrary Script;
  TFormPtr<TForm1> Form;  // after Script: the form's OnDestroy still calls it
};

}  // namespace

TEST_F(MainWindow, LaysOutTheStripAndTheRowsUnderIt) {
  Open();
  const int W = Form->ClientWidth();
  EXPECT_EQ(W, 300 - GetSystemMetrics(SM_CXVSCROLL));  // the rows reach below: scroll bar shown
  EXPECT_EQ(Form->ClientHeight(), 400);
  EXPECT_EQ(Form->MasterPanel->BoundsRect(), (TRect{0, 0, W, 25}));
  EXPECT_EQ(Form->ScanButton->BoundsRect(), (TRect{0, 0, 73, 25}));
  EXPECT_EQ(Form->ErrLabel->BoundsRect(), (TRect{73, 0, W, 25}));
  for (int C : {0, 1, 64, 127}) {
    SCOPED_TRACE(C);
    // Rows are 16 pixels high under the 25-pixel strip, so row 127 runs from 25 + 16 * 127 = 2057
    // to 2073.
    EXPECT_EQ(Form->RowPanels[C]->BoundsRect(), (TRect{0, 25 + 16 * C, W, 41 + 16 * C}));
    EXPECT_EQ(Form->RowLabels[C]->BoundsRect(), (TRect{0, 0, 80, 16}));
    EXPECT_EQ(Form->RowBars[C]->BoundsRect(), (TRect{80, 0, W, 16}));
    EXPECT_EQ(Form->RowBars[C]->Owner(), Form.get());
  }
  // The strip and 128 rows: 25 + 128 * 16 = 2073, the bottom edge of the last row.
  EXPECT_EQ(Form->VertScrollRange(), 2073);
  QScrollBar* Vertical = nullptr;
  for (QScrollBar* Bar : Form->Widget()->findChildren<QScrollBar*>()) {
    if (Bar->orientation() == Qt::Vertical)
      Vertical = Bar;
    else
      EXPECT_FALSE(Bar->isVisible());
  }
  ASSERT_NE(Vertical, nullptr);
  // The furthest scroll position leaves one full client height in view: 2073 - 400 = 1673.
  EXPECT_EQ(Vertical->maximum(), 2073 - 400);
  EXPECT_EQ(Vertical->singleStep(), 8);
  EXPECT_EQ(Vertical->pageStep(), 400);
  EXPECT_TRUE(Vertical->hasTracking());
}

TEST_F(MainWindow, ShowsTheBringUpOutcomeAndAppliesRangesOnlyOnSuccess) {
  const struct {
    const char* Name;
    void (*Script)(TScriptedLibrary&);
    const char* Status;
    bool Ranges;
  } Cases[] = {
      {"ok", [](TScriptedLibrary&) {}, "OK: Found PID 8059 at index 0.", true},
      {"no board", [](TScriptedLibrary& S) { S.ResolvedIndex = 0xFFFFFFFF; },
       "Error: Failed to resolve diOnly.", false},
      {"query", [](TScriptedLibrary& S) { S.QueryStatus = 0xFFFFFFFF; },
       "Error: QueryDeviceInfo returned error 4294967295.", false},
      {"family", [](TScriptedLibrary& S) { S.ProductId = 0x805E; },
       "Error: Device found(PID 805E) is not a QUILLON.", false},
      {"init", [](TScriptedLibrary& S) { S.InitStatus = 4; },
       "Error: ADC_InitFastITScanV returned error 4.", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Assigning keeps the same object, so the fixture's Script stays the one the next library
    // refers to, with the previous case's settings gone.
    Script = TScriptedLibrary();
    Case.Script(Script);
    Open();
    EXPECT_EQ(Form->ErrLabel->Caption(), Case.Status);
    for (int C : {0, 7, 8, 127}) {
      const TTintProgress* Bar = Form->RowBars[C];
      // Bars count in thousandths of a volt: channels 0 to 7 span 0 V to 2 V, the others -10 V to
      // 10 V. When bring-up fails the bars keep the range 0 to 100 they had before.
      const int Min = !Case.Ranges ? 0 : C < 8 ? 0 : -10000;
      const int Max = !Case.Ranges ? 100 : C < 8 ? 2000 : 10000;
      EXPECT_EQ(Bar->Min(), Min);
      EXPECT_EQ(Bar->Max(), Max);
      EXPECT_EQ(Bar->Position(), 0);
      EXPECT_EQ(Form->RowLabels[C]->Caption(), "");
    }
    // Closed before the next case replaces Script, so this form's closing call is recorded with
    // its own case.
    Close();
  }
}

TEST_F(MainWindow, ALibraryThatCannotBeBoundIsReportedAtStartAndOnEveryScan) {
  Open(TAcquisition(std::string("libORVANE.so not found in /opt/viewer")));
  const std::string Expected =
      "Error: Cannot load the device library: libORVANE.so not found in /opt/viewer.";
  EXPECT_EQ(Form->ErrLabel->Caption(), Expected);
  Form->ScanButton->Click();
  EXPECT_EQ(Form->ErrLabel->Caption(), Expected);
  // Channel 8 would reach 10000 after a successful bring-up; 100 shows that no range was applied.
  EXPECT_EQ(Form->RowBars[8]->Max(), 100);
}

TEST_F(MainWindow, ScanWritesEveryRowAndAFailureOnlyTheStatus) {
  Script.Readings = {1.5, -9.998, 42.0, 12.5};  // the rest stays unread
  Open();
  Form->ScanButton->Click();
  EXPECT_EQ(LastCall(), "ADC_GetFastITScanV(0, ptr)");
  EXPECT_EQ(Form->RowLabels[0]->Caption(), "Ch 0: 1.5");
  EXPECT_EQ(Form->RowBars[0]->Position(), 1500);
  EXPECT_EQ(Form->RowLabels[1]->Caption(), "Ch 1: -9.998");
  EXPECT_EQ(Form->RowBars[1]->Position(), 0);  // clamped to the unipolar range
  EXPECT_EQ(Form->RowLabels[2]->Caption(), "Ch 2: ???");
  EXPECT_EQ(Form->RowLabels[3]->Caption(), "Ch 3: 12.5");
  // 12.5 V would be 12500, past the end of the bar, so the position stops at 2000 while the text
  // keeps the true reading.
  EXPECT_EQ(Form->RowBars[3]->Position(), 2000);
  EXPECT_EQ(Form->RowLabels[127]->Caption(), "Ch 127: ???");
  const std::string Status = Form->ErrLabel->Caption();

  // A new reading comes together with the failure, so a row changed in spite of the error would
  // show 0.25 instead of 1.5.
  Script.ScanStatus = 7;
  Script.Readings = {0.25};
  Form->ScanButton->Click();
  EXPECT_EQ(Form->ErrLabel->Caption(), "Error: ADC_GetFastITScanV returned error 7.");
  EXPECT_EQ(Form->RowLabels[0]->Caption(), "Ch 0: 1.5");
  EXPECT_EQ(Form->RowBars[0]->Position(), 1500);

  Script.ScanStatus = 0;
  Form->ScanButton->Click();
  EXPECT_EQ(Form->RowLabels[0]->Caption(), "Ch 0: 0.25");
  // A good scan updates the rows but does not clear the status line: the last error stays until
  // something else is written there.
  EXPECT_EQ(Form->ErrLabel->Caption(), "Error: ADC_GetFastITScanV returned error 7.");
  EXPECT_NE(Status, Form->ErrLabel->Caption());
}

TEST_F(MainWindow, IdenticalReadingsRepaintNoRow) {
  Script.Readings.assign(ChannelCount, 0.5);
  Open();
  TPaintCounter Counter;
  // The filter sits on the row panels alone, so paints of the strip are not counted. Counter is
  // destroyed before the form, and Qt then drops it from the panels by itself.
  for (TPanel* Panel : Form->RowPanels) Panel->Widget()->installEventFilter(&Counter);
  Form->ScanButton->Click();
  QApplication::processEvents();
  // Proves that the counter sees paints at all; without this the zero below would mean nothing.
  EXPECT_GT(Counter.Paints, 0);
  Counter.Paints = 0;
  Form->ScanButton->Click();
  // Repaints are queued, so they must be delivered before the count is read.
  QApplication::processEvents();
  EXPECT_EQ(Counter.Paints, 0);
}

TEST_F(MainWindow, ClosingAlwaysReleasesTheFastScanWithTheDeviceIndex) {
  // The largest value stands for a board that was not found; the release is expected even then,
  // with the index passed on unchanged.
  for (const uint32_t Index : {0u, 5u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(Index);
    Script = TScriptedLibrary();
    Script.ResolvedIndex = Index;
    Open();
    Close();
    EXPECT_EQ(LastCall(), "ADC_ResetFastITScanV(" + std::to_string(Index) + ")");
  }
}

TEST_F(MainWindow, KeyboardScansAndScrollsAndRowsAreReadable) {
  // Too small for the digits shown, so it must read as plain 0 without a minus sign.
  Script.Readings = {-0.0004};
  Open();
  QWidget* Window = Form->Widget();
  Window->activateWindow();
  // The Alt+S shortcut needs an active window, and activation arrives through the event loop, so
  // the test waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
  QTest::keyClick(Window, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(Form->RowLabels[0]->Caption(), "Ch 0: 0");
  QTest::keyClick(Window, Qt::Key_PageDown);
  EXPECT_EQ(Form->VertScrollPosition(), 400);
  QTest::keyClick(Window, Qt::Key_End);
  EXPECT_EQ(Form->VertScrollPosition(), 2073 - 400);

  QAccessibleInterface* Row = QAccessible::queryAccessibleInterface(Form->RowPanels[0]->Widget());
  ASSERT_NE(Row, nullptr);
  // The panel itself carries the row's text as its accessible name, so a screen reader can read
  // the row from the panel.
  EXPECT_EQ(Row->text(QAccessible::Name), "Ch 0: 0");
  QAccessibleInterface* Button = QAccessible::queryAccessibleInterface(Form->ScanButton->Widget());
  EXPECT_EQ(Button->text(QAccessible::Name), "Scan");
}

TEST_F(MainWindow, TheMouseWheelScrollsTheRows) {
  Open();
  // Wheel events over the rows rise to the scrolling area, as unhandled wheel events do.
  QWidget* Area = static_cast<QAbstractScrollArea*>(Form->Widget())->viewport();
  const QPointF Inside(10, 60);
  // An angle delta of -120 is one notch towards the user, which scrolls down.
  QWheelEvent Down(Inside, Area->mapToGlobal(Inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Area, &Down);
  // One notch moves the rows by the desktop's lines per notch, 8 pixels each.
  EXPECT_EQ(Form->VertScrollPosition(), 8 * QApplication::wheelScrollLines());
}

TEST_F(MainWindow, FollowsADarkPalette) {
  QPalette Dark;
  Dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
  Dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
  // Must be in force before the form is created, and lasts until the end of the test.
  const TScopedPalette Desktop(Dark);
  Script.Readings = {1.0};
  Open();
  Form->ScanButton->Click();
  const QImage Row = GrabControl(*Form->RowPanels[0]);
  // The bottom right pixel of the 80 by 16 label, clear of the short text, so it shows the bare
  // background.
  EXPECT_EQ(Row.pixelColor(79, 15), QColor(0x30, 0x30, 0x30));  // label background
  bool LightText = false;
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 80; ++X) LightText |= Row.pixelColor(X, Y).lightness() > 0xA0;
  EXPECT_TRUE(LightText);
  // Closes the form while the dark palette still applies; otherwise the form, a fixture member,
  // would outlive Desktop.
  Close();
}
