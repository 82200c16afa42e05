// The pieces a strip chart stands on: the chart box paints what it is given where it is told and
// reports the input in its own coordinates, the track bar reports only the user's moves, a side
// pane grows the window instead of narrowing the client area and leaves no trace when removed,
// and RunWithProgress shows a long piece of work and asks it to stop, but always waits for it.
#include "Charts.h"
#include "Classes.h"
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FormPtr.h"
#include "Forms.h"
#include "Rendering.h"
#include "StdCtrls.h"
#include "TestColors.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Helpers ----

// The smallest rectangle holding every pixel that is not Background; empty for none.
QRect InkBounds(const QImage& Image, QRgb Background, const QRect& Within) {
  QRect Ink;
  for (int Y = Within.top(); Y <= Within.bottom(); ++Y)
    for (int X = Within.left(); X <= Within.right(); ++X)
      if ((Image.pixel(X, Y) & 0xFFFFFF) != (Background & 0xFFFFFF)) Ink |= QRect(X, Y, 1, 1);
  return Ink;
}

// A form with a tall panel of rows (so the client area scrolls), a label on it, and a button.
const char* const ChartFormText =
    "object ChartForm: TChartForm\n"
    "  Width = 408\n"
    "  Height = 327\n"
    "  object Rows: TPanel\n"
    "    Height = 600\n"
    "    Align = alTop\n"
    "    object Title: TLabel\n"
    "      Left = 8\n"
    "      Top = 4\n"
    "      Caption = 'Ch 5: -9.998'\n"
    "    end\n"
    "    object Button: TButton\n"
    "      Left = 300\n"
    "      Top = 250\n"
    "      Caption = '&Go'\n"
    "    end\n"
    "  end\n"
    "end\n";

class TChartForm : public TForm {
 public:
  using TForm::TForm;
  TPanel* Rows = nullptr;
  TButton* Button = nullptr;

 protected:
  std::string FormDescription() const override { return ChartFormText; }
  void DeclareBindings(TFormBindings& Bindings) override {
    Bindings.Field("Rows", Rows);
    Bindings.Field("Button", Button);
  }
};

// ---- The chart box ----

// A 10 x 6 image whose every pixel differs from the others and from the background.
std::vector<std::uint32_t> TestImage() {
  std::vector<std::uint32_t> Pixels;
  for (std::uint32_t Y = 0; Y < 6; ++Y)
    for (std::uint32_t X = 0; X < 10; ++X)
      Pixels.push_back(0xFF000000u | (20 * X) << 16 | (40 * Y) << 8 | 0x33);
  return Pixels;
}

TEST(ChartBox, PaintsTheImageOneToOneAtItsPlaceCutAtItsEdges) {
  const std::vector<std::uint32_t> Pixels = TestImage();
  const struct {
    const char* Name;
    TRect Where;
  } Cases[] = {
      {"whole", {5, 7, 15, 13}},
      {"cut to 4 x 3", {30, 20, 34, 23}},
      {"at the origin", {0, 0, 10, 6}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TChartBox Chart(nullptr);
    Chart.SetBounds(0, 0, 60, 40);
    Chart.SetColor(clWhite);
    Chart.SetImage(Pixels.data(), 10, 6, Case.Where);
    const QImage Image = GrabControl(Chart);
    ASSERT_EQ(Image.size(), QSize(60, 40));
    int Wrong = 0;
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 60; ++X) {
        const bool Inside = X >= Case.Where.Left && X < Case.Where.Right && Y >= Case.Where.Top &&
                            Y < Case.Where.Bottom;
        const QRgb Expected = Inside ? Pixels[static_cast<std::size_t>((Y - Case.Where.Top) * 10 +
                                                                       (X - Case.Where.Left))]
                                     : qRgb(255, 255, 255);
        if ((Image.pixel(X, Y) & 0xFFFFFF) != (Expected & 0xFFFFFF) && Wrong++ < 5)
          ADD_FAILURE() << "pixel " << X << "," << Y;
      }
    EXPECT_EQ(Wrong, 0);
  }

  // No image: the background alone.
  TChartBox Chart(nullptr);
  Chart.SetBounds(0, 0, 20, 10);
  Chart.SetColor(clWhite);
  Chart.SetImage(Pixels.data(), 10, 6, {0, 0, 10, 6});
  Chart.SetImage(nullptr, 0, 0, {});
  EXPECT_TRUE(InkBounds(GrabControl(Chart), qRgb(255, 255, 255), QRect(0, 0, 20, 10)).isEmpty());
}

TEST(ChartBox, DrawsLinesOverTheImageAndBoxesOverTheLines) {
  const std::vector<std::uint32_t> Pixels = TestImage();
  TChartBox Chart(nullptr);
  Chart.SetBounds(0, 0, 40, 30);
  Chart.SetColor(clWhite);
  Chart.SetImage(Pixels.data(), 10, 6, {0, 0, 10, 6});
  // A cursor down the whole height through the image, and a swatch over some of it.
  Chart.SetLines({{4, 0, 4, 30, clRed}});
  Chart.SetBoxes({{{2, 20, 8, 24}, clBlue}});
  const QImage Image = GrabControl(Chart);
  for (int Y = 0; Y < 30; ++Y) {
    SCOPED_TRACE(Y);
    const bool InBox = Y >= 20 && Y < 24;
    EXPECT_EQ(PixelRgb(Image, 4, Y), InBox ? clBlue : clRed);
  }
  EXPECT_EQ(PixelRgb(Image, 2, 20), clBlue);
  EXPECT_EQ(PixelRgb(Image, 7, 23), clBlue);
  EXPECT_EQ(PixelRgb(Image, 8, 23), clWhite);
  EXPECT_EQ(Image.pixel(3, 2) & 0xFFFFFF, Pixels[2 * 10 + 3] & 0xFFFFFF);
}

TEST(ChartBox, PutsATextAgainstItsPointAsAlignedInItsColour) {
  const int X = 100, Y = 50;
  const struct {
    const char* Name;
    TAlignment Alignment;
    TTextLayout Layout;
  } Cases[] = {
      {"left, top", taLeftJustify, tlTop},
      {"right, bottom", taRightJustify, tlBottom},
      {"centre, middle", taCenter, tlCenter},
  };
  TFont Font;
  Font.Height = -14;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TChartBox Chart(nullptr);
    Chart.SetBounds(0, 0, 200, 100);
    Chart.SetColor(clWhite);
    Chart.SetFont(Font);
    Chart.SetTexts({{X, Y, "8.25 V", clRed, Case.Alignment, Case.Layout}});
    const QImage Image = GrabControl(Chart);
    const QRect Ink = InkBounds(Image, qRgb(255, 255, 255), Image.rect());
    ASSERT_FALSE(Ink.isEmpty());
    EXPECT_GT(Ink.width(), 15) << "the whole text, not a clipped piece";
    switch (Case.Alignment) {
      case taLeftJustify:
        EXPECT_GE(Ink.left(), X);
        EXPECT_LE(Ink.left(), X + 3);
        break;
      case taRightJustify:
        EXPECT_LT(Ink.right(), X);
        EXPECT_GE(Ink.right(), X - 4);
        break;
      case taCenter:
        EXPECT_LE(std::abs(Ink.left() + Ink.right() - 2 * X), 4);
        break;
    }
    switch (Case.Layout) {
      case tlTop:
        EXPECT_GE(Ink.top(), Y);
        EXPECT_LE(Ink.top(), Y + 5);
        break;
      case tlBottom:
        EXPECT_LT(Ink.bottom(), Y);
        EXPECT_GE(Ink.bottom(), Y - 6);
        break;
      case tlCenter:
        EXPECT_LE(std::abs(Ink.top() + Ink.bottom() - 2 * Y), 5);
        break;
    }
    // Drawn in the text's colour: its most saturated pixel is pure red.
    bool Red = false;
    for (int Yi = Ink.top(); Yi <= Ink.bottom(); ++Yi)
      for (int Xi = Ink.left(); Xi <= Ink.right(); ++Xi)
        Red = Red || PixelRgb(Image, Xi, Yi) == clRed;
    EXPECT_TRUE(Red);
  }
}

// Records what a shown chart's widget paints, as regions.
class TPaintLog : public QObject {
 public:
  explicit TPaintLog(QWidget* Widget) { Widget->installEventFilter(this); }
  QRegion Painted;

 protected:
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(Event)->region();
    return false;
  }
};

TEST(ChartBox, RepaintsOnlyWhatChanged) {
  const std::vector<std::uint32_t> Pixels = TestImage();
  TChartBox Chart(nullptr);
  Chart.SetBounds(0, 0, 120, 80);
  Chart.Widget()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Chart.Widget()));
  TPaintLog Log(Chart.Widget());
  const QRegion Whole(0, 0, 120, 80);
  const TChartText Text{10, 10, "1 s", clBlack, taLeftJustify, tlTop};
  const TChartLine Line{50, 0, 50, 80, clRed};
  const TChartFill Swatch{{2, 2, 8, 8}, clBlue};
  const struct {
    const char* Name;
    std::function<void()> Change;
    QRegion Painted;
  } Steps[] = {
      {"no image to remove", [&] { Chart.SetImage(nullptr, 0, 0, {}); }, {}},
      {"an image",
       [&] {
         Chart.SetImage(Pixels.data(), 10, 6, {20, 30, 30, 36});
       },
       QRegion(20, 30, 10, 6)},
      {"the same buffer again: new pixels",
       [&] {
         Chart.SetImage(Pixels.data(), 10, 6, {20, 30, 30, 36});
       },
       QRegion(20, 30, 10, 6)},
      {"moved",
       [&] {
         Chart.SetImage(Pixels.data(), 10, 6, {40, 30, 50, 36});
       },
       QRegion(20, 30, 10, 6) + QRegion(40, 30, 10, 6)},
      {"removed", [&] { Chart.SetImage(nullptr, 0, 0, {}); }, QRegion(40, 30, 10, 6)},
      {"texts", [&] { Chart.SetTexts({Text}); }, Whole},
      {"the same texts", [&] { Chart.SetTexts({Text}); }, {}},
      {"lines", [&] { Chart.SetLines({Line}); }, Whole},
      {"the same lines", [&] { Chart.SetLines({Line}); }, {}},
      {"boxes", [&] { Chart.SetBoxes({Swatch}); }, Whole},
      {"the same boxes", [&] { Chart.SetBoxes({Swatch}); }, {}},
  };
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Log.Painted = QRegion();
    Step.Change();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Log.Painted, Step.Painted);
  }
}

TEST(ChartBox, ScreenReadersFindAChartWithItsNameAndDescription) {
  TChartBox Chart(nullptr);
  Chart.SetAccessibleText("Strip chart", "Channels 1 to 4, last 10 seconds");
  QAccessibleInterface* Accessible = QAccessible::queryAccessibleInterface(Chart.Widget());
  ASSERT_NE(Accessible, nullptr);
  EXPECT_EQ(Accessible->role(), QAccessible::Chart);
  EXPECT_EQ(Accessible->text(QAccessible::Name), "Strip chart");
  EXPECT_EQ(Accessible->text(QAccessible::Description), "Channels 1 to 4, last 10 seconds");
  EXPECT_TRUE(Accessible->state().focusable);
}

TEST(ChartBox, ReportsASizeChangeOnceAfterIt) {
  TChartBox Chart(nullptr);
  Chart.SetBounds(0, 0, 300, 120);
  std::vector<std::string> Log;
  Chart.OnResize = [&](TObject* Sender) {
    Log.push_back(std::to_string(static_cast<TChartBox*>(Sender)->Width()) + "x" +
                  std::to_string(Chart.Height()));
  };
  Chart.SetBounds(5, 5, 300, 120);  // moved only
  Chart.SetWidth(301);
  Chart.SetBounds(5, 5, 301, 119);
  Chart.SetHeight(119);
  EXPECT_EQ(Log, (std::vector<std::string>{"301x120", "301x119"}));
}

// A chart at (30, 40) in a shown form whose client area scrolls, logging its events.
class ChartInputTest : public testing::Test {
 protected:
  void SetUp() override {
    Form = MakeForm<TChartForm>();
    Chart = new TChartBox(Form.get());
    Chart->SetBounds(30, 40, 200, 100);
    Chart->SetParent(Form->Rows);
    Chart->OnMouseDown = [this](int X, int Y, TMouseButton Button, TShiftState Shift) {
      Note("down", X, Y, Shift, Button);
    };
    Chart->OnMouseUp = [this](int X, int Y, TMouseButton Button, TShiftState Shift) {
      Note("up", X, Y, Shift, Button);
    };
    Chart->OnMouseMove = [this](int X, int Y, TShiftState Shift) { Note("move", X, Y, Shift); };
    Chart->OnMouseLeave = [this](TObject*) { Log.push_back("leave"); };
    Chart->OnMouseWheel = [this](int X, int Y, int Delta, TShiftState Shift) {
      Note("wheel " + std::to_string(Delta), X, Y, Shift);
    };
    Chart->OnKeyDown = [this](TKey Key, TShiftState Shift) {
      Log.push_back("key " + std::to_string(Key) + " " + std::to_string(Shift));
    };
    Chart->OnEnter = [this](TObject*) { Log.push_back("enter"); };
    Chart->OnExit = [this](TObject*) { Log.push_back("exit"); };
    Form->Show();
    Window = Form->Widget()->window();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
  }
  void Note(const std::string& What, int X, int Y, TShiftState Shift, int Button = -1) {
    Log.push_back(What + " " + std::to_string(X) + "," + std::to_string(Y) + " " +
                  (Button >= 0 ? std::to_string(Button) + " " : "") + std::to_string(Shift));
  }
  // A point of the chart in the top-level window's coordinates.
  QPoint InWindow(int X, int Y) const { return Chart->Widget()->mapTo(Window, QPoint(X, Y)); }

  // Before the form: its teardown takes the focus from the chart, which still reports it.
  std::vector<std::string> Log;
  TFormPtr<TChartForm> Form;
  TChartBox* Chart = nullptr;
  QWidget* Window = nullptr;
};

TEST_F(ChartInputTest, TheMouseIsReportedInTheChartsCoordinatesAndAClickFocusesIt) {
  QWindow* Handle = Window->windowHandle();
  ASSERT_NE(Handle, nullptr);
  // Through the window, as the window system delivers them.
  QTest::mouseMove(Handle, InWindow(5, 6));
  QTest::mouseMove(Handle, InWindow(12, 34));
  QTest::mousePress(Handle, Qt::LeftButton, Qt::ShiftModifier, InWindow(12, 34));
  EXPECT_TRUE(Chart->Focused());
  QTest::mouseMove(Handle, InWindow(20, 30));
  QTest::mouseRelease(Handle, Qt::LeftButton, Qt::ShiftModifier, InWindow(20, 30));
  QTest::mouseMove(Handle, InWindow(0, 99));
  QTest::mousePress(Handle, Qt::RightButton, Qt::ControlModifier, InWindow(0, 99));
  QTest::mouseRelease(Handle, Qt::RightButton, Qt::ControlModifier, InWindow(0, 99));
  // Onto the form beside it, and a click there, which the chart does not hear.
  QTest::mouseMove(Handle, InWindow(-5, 50));
  QTest::mouseClick(Handle, Qt::LeftButton, Qt::NoModifier, InWindow(-5, 50));
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "move 5,6 0", "move 12,34 0", "enter",
                     "down 12,34 0 9",  // left, Shift and the left button held
                     "move 20,30 8", "up 20,30 0 1", "move 0,99 0",
                     "down 0,99 1 20",  // right, Ctrl and the right button held
                     "up 0,99 1 4", "leave",
                     "exit",  // the form's window took the focus
                 }));
}

TEST_F(ChartInputTest, TheWheelIsReportedWhileHandledAndElseScrollsTheForm) {
  const auto Wheel = [this](int Delta, Qt::KeyboardModifiers Modifiers) {
    const QPointF Place(15, 25);
    QWheelEvent Event(Place, Chart->Widget()->mapToGlobal(Place), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, Modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Chart->Widget(), &Event);
    return Event.isAccepted();
  };
  EXPECT_TRUE(Wheel(-240, Qt::ControlModifier));
  EXPECT_TRUE(Wheel(120, Qt::NoModifier));
  EXPECT_EQ(Log, (std::vector<std::string>{"wheel -240 15,25 4", "wheel 120 15,25 0"}));
  Chart->OnMouseWheel = nullptr;
  EXPECT_FALSE(Wheel(-120, Qt::NoModifier)) << "left to the form";
}

TEST_F(ChartInputTest, KeysReachTheFocusedChartBeforeTheFormsScrollKeys) {
  Chart->Widget()->setFocus();
  Log.clear();
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    TKey Expected;
    TShiftState Shift;
  } Cases[] = {
      {Qt::Key_Left, Qt::NoModifier, keyLeft, 0},
      {Qt::Key_Right, Qt::ShiftModifier, keyRight, ssShift},
      {Qt::Key_Up, Qt::NoModifier, keyUp, 0},
      {Qt::Key_Down, Qt::NoModifier, keyDown, 0},
      {Qt::Key_Home, Qt::NoModifier, keyHome, 0},
      {Qt::Key_End, Qt::NoModifier, keyEnd, 0},
      {Qt::Key_PageUp, Qt::NoModifier, keyPageUp, 0},
      {Qt::Key_PageDown, Qt::NoModifier, keyPageDown, 0},
      {Qt::Key_PageDown, Qt::ControlModifier, keyPageDown, ssCtrl},
      {Qt::Key_Plus, Qt::KeypadModifier, keyPlus, 0},
      {Qt::Key_Equal, Qt::NoModifier, keyPlus, 0},
      {Qt::Key_Minus, Qt::NoModifier, keyMinus, 0},
      {Qt::Key_Space, Qt::NoModifier, keySpace, 0},
      {Qt::Key_Escape, Qt::NoModifier, keyEscape, 0},
      {Qt::Key_Return, Qt::NoModifier, keyEnter, 0},
      {Qt::Key_Delete, Qt::AltModifier, keyDelete, ssAlt},
  };
  std::vector<std::string> Expected;
  for (const auto& Case : Cases) {
    QTest::keyClick(Chart->Widget(), Case.Key, Case.Modifiers);
    Expected.push_back("key " + std::to_string(Case.Expected) + " " + std::to_string(Case.Shift));
  }
  QTest::keyClick(Chart->Widget(), Qt::Key_A);  // not one of the chart's
  EXPECT_EQ(Log, Expected);
  EXPECT_EQ(Form->VertScrollPosition(), 0) << "the form scrolled";

  // Without a handler the form's keys work as before.
  Chart->OnKeyDown = nullptr;
  QTest::keyClick(Chart->Widget(), Qt::Key_PageDown);
  EXPECT_GT(Form->VertScrollPosition(), 0);
}

TEST_F(ChartInputTest, TabReachesTheChart) {
  Form->Button->Widget()->setFocus();
  Log.clear();
  QTest::keyClick(Form->Button->Widget(), Qt::Key_Tab);
  EXPECT_TRUE(Chart->Focused());
  QTest::keyClick(Chart->Widget(), Qt::Key_Tab);
  EXPECT_FALSE(Chart->Focused()) << "Tab is not the chart's";
  EXPECT_EQ(Log, (std::vector<std::string>{"enter", "exit"}));
}

// ---- The track bar ----

TEST(TrackBar, ValuesAreClampedIntoIntAndIntoTheRangeSilently) {
  TTrackBar Bar(nullptr);
  int Changes = 0;
  Bar.OnChange = [&](TObject*) { ++Changes; };
  const struct {
    const char* Name;
    std::function<void()> Set;
    std::int64_t Min, Max, Position;
  } Steps[] = {
      {"a range", [&] { Bar.SetMax(100); }, 0, 100, 0},
      {"a position", [&] { Bar.SetPosition(42); }, 0, 100, 42},
      {"beyond the maximum", [&] { Bar.SetPosition(150); }, 0, 100, 100},
      {"below the minimum", [&] { Bar.SetPosition(-3); }, 0, 100, 0},
      {"a minimum above the position", [&] { Bar.SetMin(50); }, 50, 100, 50},
      {"a maximum below the minimum", [&] { Bar.SetMax(10); }, 10, 10, 10},
      {"beyond int", [&] { Bar.SetMax(5'000'000'000); }, 10, INT_MAX, 10},
      {"below int", [&] { Bar.SetMin(-5'000'000'000); }, INT_MIN, INT_MAX, 10},
      {"far beyond", [&] { Bar.SetPosition(INT64_MAX); }, INT_MIN, INT_MAX, INT_MAX},
  };
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Step.Set();
    EXPECT_EQ(Bar.Min(), Step.Min);
    EXPECT_EQ(Bar.Max(), Step.Max);
    EXPECT_EQ(Bar.Position(), Step.Position);
  }
  EXPECT_EQ(Changes, 0);
}

TEST(TrackBar, ReportsTheUsersMovesOnly) {
  TTrackBar Bar(nullptr);
  Bar.SetMax(1000);
  Bar.SetLineSize(5);
  Bar.SetPageSize(100);
  Bar.SetAccessibleName("Time");
  std::vector<std::int64_t> Seen;
  Bar.OnChange = [&](TObject*) {
    Seen.push_back(Bar.Position());
    // A handler that snaps the position reports nothing more.
    if (Bar.Position() == 1000) Bar.SetPosition(990);
  };
  QWidget* Slider = Bar.Widget();
  Slider->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Slider));
  QTest::keyClick(Slider, Qt::Key_Right);
  QTest::keyClick(Slider, Qt::Key_PageUp);
  QTest::keyClick(Slider, Qt::Key_End);
  Bar.SetPosition(500);
  EXPECT_EQ(Seen, (std::vector<std::int64_t>{5, 105, 1000}));
  EXPECT_EQ(Bar.Position(), 500);
  QAccessibleInterface* Accessible = QAccessible::queryAccessibleInterface(Slider);
  ASSERT_NE(Accessible, nullptr);
  EXPECT_EQ(Accessible->text(QAccessible::Name), "Time");
}

// ---- The side pane ----

// A shown form and a pane of 120 pixels holding a strip on top and a filling label.
class SidePaneTest : public testing::Test {
 protected:
  void SetUp() override {
    Form = MakeForm<TChartForm>();
    Pane = new TPanel(Form.get());
    Pane->SetWidth(120);
    Strip = new TPanel(Form.get());
    Strip->SetHeight(30);
    Strip->SetAlign(alTop);
    Strip->SetParent(Pane);
    Fill = new TPanel(Form.get());
    Fill->SetAlign(alClient);
    Fill->SetParent(Pane);
  }
  void ShowForm() {
    Form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()->window()));
  }
  int OuterWidth() const { return Form->ScreenBounds().Width(); }
  int Handle() const {
    auto* Splitter = qobject_cast<QSplitter*>(Form->Widget()->parentWidget());
    return Splitter != nullptr ? Splitter->handleWidth() : -1;
  }

  TFormPtr<TChartForm> Form;
  TPanel* Pane = nullptr;
  TPanel* Strip = nullptr;
  TPanel* Fill = nullptr;
};

TEST_F(SidePaneTest, AttachingGrowsTheWindowAndRemovingLeavesNoTrace) {
  ShowForm();
  QWidget* Frame = Form->Widget()->window();
  const QWidget* ClientParent = Form->Widget()->parentWidget();
  const QRect ClientGeometry = Form->Widget()->geometry();
  const int Width = OuterWidth();
  const int ClientWidth = Form->ClientWidth();
  const int ClientHeight = Form->ClientHeight();
  const QImage Before = Form->Widget()->grab().toImage();

  Form->SetSidePane(Pane);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->SidePane(), Pane);
  ASSERT_GT(Handle(), 0);
  EXPECT_EQ(OuterWidth(), Width + 120 + Handle());
  EXPECT_EQ(Form->ClientWidth(), ClientWidth);
  EXPECT_EQ(Form->ClientHeight(), ClientHeight);
  EXPECT_EQ(Form->SidePaneWidth(), 120);
  EXPECT_EQ(Form->Rows->Width(), ClientWidth);
  // The pane's controls are laid out as in a panel, on screen beside the client area.
  EXPECT_EQ(Pane->BoundsRect(), (TRect{0, 0, 120, Form->Widget()->height()}));
  EXPECT_EQ(Strip->BoundsRect(), (TRect{0, 0, 120, 30}));
  EXPECT_EQ(Fill->BoundsRect(), (TRect{0, 30, 120, Form->Widget()->height()}));
  EXPECT_TRUE(Fill->Widget()->isVisible());
  EXPECT_EQ(Pane->Widget()->mapTo(Frame, QPoint(0, 0)).x(),
            Form->Widget()->mapTo(Frame, QPoint(0, 0)).x() + ClientGeometry.width() + Handle());

  Form->SetSidePane(nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->SidePane(), nullptr);
  EXPECT_EQ(Form->SidePaneWidth(), 0);
  EXPECT_EQ(OuterWidth(), Width);
  EXPECT_EQ(Form->ClientWidth(), ClientWidth);
  EXPECT_EQ(Form->Widget()->parentWidget(), ClientParent);
  EXPECT_EQ(Form->Widget()->geometry(), ClientGeometry);
  EXPECT_TRUE(Frame->findChildren<QSplitter*>().isEmpty());
  EXPECT_FALSE(Pane->Widget()->isVisible());
  EXPECT_EQ(Form->Widget()->grab().toImage(), Before);
}

TEST_F(SidePaneTest, AWiderWindowWidensThePaneAndTheHandleMovesBothWays) {
  Form->SetSidePane(Pane);
  ShowForm();
  const int ClientWidth = Form->ClientWidth();
  EXPECT_EQ(Form->ClientWidth(), 408 - TForm::FrameWidth - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(Form->SidePaneWidth(), 120);

  // The user widens the window by 50 pixels: the pane takes them.
  QWidget* Frame = Form->Widget()->window();
  Frame->resize(Frame->width() + 50, Frame->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->ClientWidth(), ClientWidth);
  EXPECT_EQ(Form->SidePaneWidth(), 170);
  EXPECT_EQ(Strip->Width(), 170);

  // The handle kept in the settings and given back; the outer width stays.
  const int Outer = OuterWidth();
  Form->SetSidePaneWidth(90);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->SidePaneWidth(), 90);
  EXPECT_EQ(Form->ClientWidth(), ClientWidth + 80);
  EXPECT_EQ(OuterWidth(), Outer);
  Form->SetSidePaneWidth(Form->SidePaneWidth());
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->SidePaneWidth(), 90);

  // Removed after all that: the client area is as wide as the window holds it now.
  const int ClientNow = Form->ClientWidth();
  const int HandleWidth = Handle();
  Form->SetSidePane(nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->ClientWidth(), ClientNow);
  EXPECT_EQ(OuterWidth(), Outer - 90 - HandleWidth);
}

TEST_F(SidePaneTest, APaneAttachedBeforeTheFirstShowAndItsWidthGivenBack) {
  Form->SetSidePane(Pane);
  Form->SetSidePaneWidth(150);
  EXPECT_EQ(Form->SidePaneWidth(), 150);
  ShowForm();
  EXPECT_EQ(Form->SidePaneWidth(), 150);
  EXPECT_EQ(Fill->Width(), 150);
  EXPECT_EQ(OuterWidth(), 408 + 120 + Handle());
}

TEST_F(SidePaneTest, TheGrownWindowStaysOnItsScreen) {
  const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
  const int Right = Area.left() + Area.width();
  enum TFit { Stays, AgainstTheRight, TheScreensWidth };
  const struct {
    const char* Name;
    int Left, Width;  // the window's before the pane comes
    bool BeforeShow;
    TFit Fit;
  } Cases[] = {
      {"room on the right", Area.left() + 20, 308, false, Stays},
      {"near the right edge", Right - 330, 308, false, AgainstTheRight},
      {"wider than the screen then", Area.left() + 10, Area.width() - 40, false, TheScreensWidth},
      {"restored near the edge, attached before the show", Right - 330, 308, true, AgainstTheRight},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetUp();
    Form->RestoreBounds(Case.Left, Area.top() + 30, Case.Width, 327);
    if (!Case.BeforeShow) ShowForm();
    Form->SetSidePane(Pane);
    if (Case.BeforeShow) ShowForm();
    QCoreApplication::processEvents();
    const int Grown = Case.Width + 120 + Handle();
    const int Width = Case.Fit == TheScreensWidth ? Area.width() : Grown;
    const int Left = Case.Fit == Stays ? Case.Left : Right - Width;
    EXPECT_EQ(Form->ScreenBounds(), (TRect{Left, Area.top() + 30, Left + Width, Area.top() + 357}));
    // The pane gives up what the screen lacks.
    EXPECT_EQ(Form->SidePaneExtent(), Width - Case.Width);
    Form.reset();
  }
}

// ---- TMainThreadQueue ----

// Calls queued from two threads at once run on the main thread, each once, each thread's in the
// order it queued them; under ThreadSanitizer, the hand-off itself is checked too.
TEST(MainThreadQueue, CallsFromOtherThreadsRunOnTheMainThreadInOrder) {
  constexpr int PerThread = 200;
  TMainThreadQueue Queue(nullptr);
  const std::thread::id Main = std::this_thread::get_id();
  std::vector<int> Ran[2];
  int OffMain = 0;
  std::vector<std::thread> Threads;
  for (int T = 0; T < 2; ++T) {
    Threads.emplace_back([&, T] {
      // Each call owns a vector made on this thread, read and freed on the main one.
      for (int I = 0; I < PerThread; ++I)
        Queue.Queue([&, T, Made = std::vector<int>(8, I)] {
          if (std::this_thread::get_id() != Main) ++OffMain;
          Ran[T].push_back(Made.back());
        });
    });
  }
  // Run while the threads still queue, so the hand-off is raced.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Ran[0].size() + Ran[1].size() < 2 * PerThread &&
         std::chrono::steady_clock::now() < Deadline)
    QApplication::processEvents();
  for (std::thread& Thread : Threads) Thread.join();
  std::vector<int> Expected(PerThread);
  for (int I = 0; I < PerThread; ++I) Expected[I] = I;
  EXPECT_EQ(Ran[0], Expected);
  EXPECT_EQ(Ran[1], Expected);
  EXPECT_EQ(OffMain, 0);
}

TEST(MainThreadQueue, CallsStillWaitingWhenItGoesAreDropped) {
  int Ran = 0;
  {
    TMainThreadQueue Queue(nullptr);
    std::thread([&] {
      for (int I = 0; I < 3; ++I) Queue.Queue([&] { ++Ran; });
    }).join();
  }
  QApplication::processEvents();
  QApplication::sendPostedEvents();
  EXPECT_EQ(Ran, 0);
}

// ---- RunWithProgress ----

// Counts the dialogs shown while it exists.
class TDialogShows : public QObject {
 public:
  TDialogShows() { QApplication::instance()->installEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show && qobject_cast<QDialog*>(Watched) != nullptr) ++Count;
    return false;
  }
};

// Waits on the work's thread for Flag, at most ten seconds, so a fault fails instead of hanging.
bool WaitFor(const std::atomic<bool>& Flag) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Flag && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return Flag;
}

// The open progress dialog, from a timer on the main thread.
QDialog* ProgressDialog() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

TEST(Progress, AShortWorkReturnsItsResultAndShowsNothing) {
  const TDialogShows Shows;
  for (const bool Result : {true, false}) {
    EXPECT_EQ(RunWithProgress(nullptr, "Loading", "Reading",
                              [&](TProgressReport& Report) {
                                Report.Progress(1);
                                return Result;
                              }),
              Result);
  }
  EXPECT_THROW(RunWithProgress(nullptr, "Loading", "Reading",
                               [](TProgressReport&) -> bool { throw std::runtime_error("gone"); }),
               std::runtime_error);
  EXPECT_EQ(Shows.Count, 0);
}

TEST(Progress, ALongWorkShowsItsProgress) {
  std::atomic<bool> Seen{false};
  std::vector<std::string> Shown;
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    QDialog* Dialog = ProgressDialog();
    if (Dialog == nullptr || Seen) return;
    auto* Bar = Dialog->findChild<QProgressBar*>();
    if (Bar == nullptr || Bar->value() != 250) return;
    Shown.push_back(Dialog->windowTitle().toStdString());
    for (const QLabel* Label : Dialog->findChildren<QLabel*>())
      Shown.push_back(Label->text().toStdString());
    Seen = true;
  });
  Watch.start(10);
  const bool Result =
      RunWithProgress(nullptr, "Loading", "Reading the recording", [&](TProgressReport& Report) {
        Report.Progress(0.25, "Block 1 of 4");
        return WaitFor(Seen) && !Report.Cancelled();
      });
  EXPECT_TRUE(Result);
  EXPECT_EQ(Shown, (std::vector<std::string>{"Loading", "Reading the recording", "Block 1 of 4"}));
  EXPECT_EQ(ProgressDialog(), nullptr) << "closed once the work returned";
}

TEST(Progress, CancellingAsksTheWorkToStopAndWaitsForIt) {
  const struct {
    const char* Name;
    std::function<void(QDialog*)> Cancel;
  } Ways[] = {
      {"the Cancel button", [](QDialog* Dialog) { Dialog->findChild<QPushButton*>()->click(); }},
      {"Esc", [](QDialog* Dialog) { QTest::keyClick(Dialog, Qt::Key_Escape); }},
      {"the window's close button", [](QDialog* Dialog) { Dialog->close(); }},
  };
  for (const auto& Way : Ways) {
    SCOPED_TRACE(Way.Name);
    std::atomic<bool> SawCancel{false}, Release{false};
    bool StayedOpen = false;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
      QDialog* Dialog = ProgressDialog();
      if (Dialog == nullptr || Release) return;
      if (!SawCancel) {
        Way.Cancel(Dialog);
        return;
      }
      StayedOpen = Dialog->isVisible();
      Release = true;
    });
    Watch.start(10);
    const bool Result = RunWithProgress(nullptr, "Loading", "Reading", [&](TProgressReport& R) {
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!R.Cancelled() && std::chrono::steady_clock::now() < Deadline) {
        R.Progress(0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      SawCancel = R.Cancelled();
      WaitFor(Release);
      return !R.Cancelled();
    });
    EXPECT_FALSE(Result);
    EXPECT_TRUE(SawCancel);
    EXPECT_TRUE(StayedOpen) << "the dialog went before the work returned";
    EXPECT_EQ(ProgressDialog(), nullptr);
  }
}

TEST(Progress, ReportsAreClampedAndTextsPassedOnceEach) {
  TProgressReport Report;
  EXPECT_EQ(Report.Thousandths(), -1);
  const struct {
    double Fraction;
    int Thousandths;
  } Cases[] = {{0.4567, 457}, {1.7, 1000}, {-0.2, 0}, {std::nan(""), 0}, {0.0005, 1}};
  for (const auto& Case : Cases) {
    Report.Progress(Case.Fraction);
    EXPECT_EQ(Report.Thousandths(), Case.Thousandths) << Case.Fraction;
  }
  std::string Text;
  EXPECT_FALSE(Report.TakeText(Text));
  Report.Progress(0.5, "Block 2");
  Report.Progress(0.6, "Block 3");
  EXPECT_TRUE(Report.TakeText(Text));
  EXPECT_EQ(Text, "Block 3");
  Report.Progress(0.7, "Block 3");
  EXPECT_FALSE(Report.TakeText(Text));
}

}  // namespace
