/*
 * Connects the chart control, the slider and the timer to the view, which does the computing.
 * Input handlers change the view and mark it dirty with Changed; the timer then calls ShowFrame,
 * which updates the view, passes its raster, texts, lines and boxes to the control through
 * Present, and moves the slider to match. The slider and ShowTime draw at once instead.
 * OnSettingsChanged tells the owner of a zoom immediately, and of a switch between live and held
 * when the frame is drawn.
 */
#include "ChartPane.h"

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"

#include <algorithm>
#include <cmath>

namespace {

// 0xffRRGGBB as the platform's colour (red in the low byte).
TColor ColorOf(TPixel Pixel) {
  // Swaps red and blue and drops the alpha: 0xff112233 becomes 0x332211.
  return ((Pixel & 0xffu) << 16) | (Pixel & 0xff00u) | ((Pixel >> 16) & 0xffu);
}

// Start and end mean left and right here, top and bottom in LayoutOf; the remaining case is
// centred.
TAlignment AlignmentOf(TChartAlign Align) {
  return Align == caStart ? taLeftJustify : Align == caEnd ? taRightJustify : taCenter;
}

TTextLayout LayoutOf(TChartAlign Align) {
  return Align == caStart ? tlTop : Align == caEnd ? tlBottom : tlCenter;
}

// A wheel notch zooms by a quarter; the keys by half.
constexpr double WheelZoom = 1.25;
// The keys use this factor and its inverse, 2 and 0.5, the same steps as the menu's zoom commands.
constexpr double KeyZoom = 2.0;

}  // namespace

// The controls are created with this component as their owner, so the destructor does not delete
// them. Slider and timer start switched off: SetSource decides on the one, SetShown on the other.
TChartPane::TChartPane(TForm* Form)
    : TComponent(Form),
      FForm(Form),
      FPane(new TPanel(this)),
      FBox(new TChartBox(this)),
      FSlider(new TTrackBar(this)),
      FTimer(new TTimer(this)) {
  FPane->SetBevelOuter(bvNone);
  FPane->SetWidth(DefaultWidth);
  FSlider->SetHeight(24);
  FSlider->SetAlign(alTop);
  FSlider->SetParent(FPane);
  FSlider->SetVisible(false);
  FSlider->SetAccessibleName("Position in the recording");
  FSlider->OnChange = [this](TObject* Sender) { SliderMoved(Sender); };
  FBox->SetAlign(alClient);
  FBox->SetColor(clWindow);
  FBox->SetParent(FPane);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(FrameIntervalMs);
  FTimer->OnTimer = [this](TObject* Sender) { FrameTimer(Sender); };

  FBox->OnResize = [this](TObject*) {
    FView.SetSize(FBox->Width(), FBox->Height());
    Changed();
  };
  FBox->OnMouseWheel = [this](int X, int, int Delta, TShiftState) {
    // A notch is a Delta of 120: forward gives 1.25 to the power -1, or 0.8, and backward 1.25.
    // Two half notches multiply to the same as one whole. The mouse position is passed as a column
    // of the plot, hence the subtraction.
    FView.Zoom(std::pow(WheelZoom, -Delta / 120.0), X - FView.PlotLeft());
    Zoomed();
  };
  FBox->OnMouseDown = [this](int X, int, TMouseButton Button, TShiftState) {
    if (Button != mbLeft) return;
    FDragX = X;
    FDragged = 0;
  };
  FBox->OnMouseMove = [this](int X, int Y, TShiftState Shift) {
    // The button state is tested as well as FDragX, so a release the box did not see does not
    // leave the chart following the mouse.
    if (FDragX && (Shift & ssLeft) != 0) {
      // Dragging right brings earlier times into view.
      const int64_t Columns = *FDragX - X;
      // Columns counts from where the drag began, and only the difference is panned. Pressed at
      // 100 and moved to 90, then 85, it is 10, then 15, and the view pans by 10, then 5.
      if (Columns != FDragged) {
        FView.Pan(Columns - FDragged);
        FDragged = Columns;
      }
    }
    FView.SetCursor(X);
    FBox->SetHint(FView.MarkTextAt(X, Y));
    Changed();
  };
  FBox->OnMouseUp = [this](int, int, TMouseButton Button, TShiftState) {
    if (Button == mbLeft) FDragX.reset();
  };
  FBox->OnMouseLeave = [this](TObject*) {
    FView.SetCursor(std::nullopt);
    FBox->SetHint({});
    Changed();
  };
  FBox->OnKeyDown = [this](TKey Key, TShiftState Shift) { KeyDown(Key, Shift); };
}

TChartPane::~TChartPane() {
  // The form must not be left holding a side pane that is about to go.
  if (FShown) FForm->SetSidePane(nullptr);
}

void TChartPane::SetShown(bool Value) {
  if (FShown == Value) return;
  // Set before ShowFrame below, which returns at once while this is false.
  FShown = Value;
  FForm->SetSidePane(Value ? FPane : nullptr);
  FTimer->SetEnabled(Value);
  if (Value) {
    // Sized from the box here, so the first frame does not depend on a resize event having come.
    FView.SetSize(FBox->Width(), FBox->Height());
    Changed();
    ShowFrame();
  }
}

void TChartPane::SetSource(const TChartSource& Source, bool Slider) {
  FView.SetSource(Source);
  FSlider->SetVisible(Slider);
  // A source with a slider but no scans is treated as live, as there is no range to run over.
  if (Slider && Source.History != nullptr && !Source.History->Empty()) {
    const TScanHistory& History = *Source.History;
    FSlider->SetMin(0);
    FSlider->SetMax(static_cast<int64_t>(History.Size()) - 1);
    // A page is a twentieth of the scans, at least 1: 200 scans give positions 0 to 199 and pages
    // of 10.
    FSlider->SetPageSize(std::max(1, static_cast<int>(History.Size() / 20)));
    FSlider->SetPosition(static_cast<int64_t>(History.Size()) - 1);
    FView.ShowAll();
    // The owner set this view up: holding it is not the user's doing to report.
    FShownLive = false;
  } else {
    FView.GoLive();
  }
  Changed();
}

// Only sets the flag, so a burst of mouse moves costs one drawing at the next tick.
void TChartPane::Changed() { FDirty = true; }

void TChartPane::FrameTimer(TObject* /*Sender*/) {
  const TScanHistory* History = FView.Source().History;
  const uint64_t End = History != nullptr ? History->EndScan() : 0;
  // New scans do not set FDirty; they are noticed by the end scan having moved on from the one
  // last drawn.
  if (FDirty || End != FShownEnd) ShowFrame();
}

// Draws whenever the pane is shown, without testing FDirty; that test is the timer's.
void TChartPane::ShowFrame() {
  if (!FShown) return;
  const TScanHistory* History = FView.Source().History;
  // Noted before the view computes, so a scan added later still differs from it and brings another
  // frame.
  FShownEnd = History != nullptr ? History->EndScan() : 0;
  FDirty = false;
  FView.Update();
  Present();
  // A drag, a key or the slider may have held the view or let it go: the menu follows.
  if (FView.Live() != FShownLive) {
    FShownLive = FView.Live();
    if (OnSettingsChanged) OnSettingsChanged();
  }
  // The slider follows the view's last column.
  if (FSlider->Visible() && History != nullptr && !History->Empty()) {
    // Takes the scan before the view's right edge, but none below the first. With FirstScan 100, a
    // bound of 150 gives scan 149 and position 49, and a bound of 100 gives position 0.
    const uint64_t Last = History->LowerBound(FView.ToUs());
    const uint64_t Scan = Last > History->FirstScan() ? Last - 1 : History->FirstScan();
    FSlider->SetPosition(static_cast<int64_t>(Scan - History->FirstScan()));
  }
}

void TChartPane::Present() {
  const TChartRaster& Raster = FView.Raster();
  const TRect Where{FView.PlotLeft(), FView.PlotTop(), FView.PlotLeft() + Raster.Width(),
                    FView.PlotTop() + Raster.Height()};
  // A plot with no area hands over no image instead of a pointer to empty bits.
  FBox->SetImage(Raster.Width() > 0 && Raster.Height() > 0 ? Raster.Bits() : nullptr,
                 Raster.Width(), Raster.Height(), Where);
  std::vector<TChartText> Texts;
  for (const TChartLabel& Label : FView.Labels())
    Texts.push_back({Label.X, Label.Y, Label.Text, ColorOf(Label.Colour),
                     AlignmentOf(Label.Horizontal), LayoutOf(Label.Vertical)});
  FBox->SetTexts(std::move(Texts));
  // A level segment from X 5 to 9 ends at 10 as a line, and one from 9 to 5 ends at 4; upright
  // ones gain a pixel in Y the same way, and slanted ones keep their end.
  std::vector<TChartLine> Lines;
  // The view's segments include their last pixel; the control's lines stop before it.
  for (const TChartSegment& S : FView.Segments())
    Lines.push_back({S.X1, S.Y1, S.X2 + (S.X2 >= S.X1 ? 1 : -1) * (S.Y1 == S.Y2 ? 1 : 0),
                     S.Y2 + (S.Y2 >= S.Y1 ? 1 : -1) * (S.X1 == S.X2 ? 1 : 0), ColorOf(S.Colour)});
  FBox->SetLines(std::move(Lines));
  std::vector<TChartFill> Boxes;
  // Width and height become right and bottom edges: X 10 with a width of 8 gives 18.
  for (const TChartRect& R : FView.Swatches())
    Boxes.push_back({{R.X, R.Y, R.X + R.Width, R.Y + R.Height}, ColorOf(R.Colour)});
  for (const TChartRect& R : FView.MarkBoxes())
    Boxes.push_back({{R.X, R.Y, R.X + R.Width, R.Y + R.Height}, ColorOf(R.Colour)});
  FBox->SetBoxes(std::move(Boxes));
  FBox->SetAccessibleText("Chart", FView.Description());
}

// While the pane is hidden ShowFrame does nothing, and the dirty flag stays set.
void TChartPane::ShowTime(int64_t TimeUs) {
  FView.CentreOn(TimeUs);
  Changed();
  ShowFrame();
}

// The reverse of the slider step in ShowFrame: the position counts from the first scan the history
// holds. One at or past the end is ignored.
void TChartPane::SliderMoved(TObject* /*Sender*/) {
  const TScanHistory* History = FView.Source().History;
  if (History == nullptr || History->Empty()) return;
  const uint64_t Scan =
      History->FirstScan() + static_cast<uint64_t>(std::max<int64_t>(0, FSlider->Position()));
  if (Scan >= History->EndScan()) return;
  FView.ShowUntil(History->TimeUs(Scan));
  Changed();
  ShowFrame();
}

// Reports at once because ShowFrame reports only a change between live and held, and the owner
// would miss the new span.
void TChartPane::Zoomed() {
  Changed();
  if (OnSettingsChanged) OnSettingsChanged();
}

void TChartPane::KeyDown(TKey Key, TShiftState Shift) {
  const int64_t Width = std::max(1, FView.PlotWidth());
  // A tenth of the plot for each press, or one column with Shift: 80 columns on a plot 800 wide.
  // The lower limit of 1 keeps the arrows working on a very narrow plot.
  const int64_t Step = (Shift & ssShift) != 0 ? 1 : std::max<int64_t>(1, Width / 10);
  switch (Key) {
    case keyLeft:
      FView.Pan(-Step);
      break;
    case keyRight:
      FView.Pan(Step);
      break;
    case keyPageUp:
      FView.Pan(-Width);
      break;
    case keyPageDown:
      FView.Pan(Width);
      break;
    case keyPlus:
    case keyUp:
      FView.Zoom(1 / KeyZoom);
      Zoomed();
      // Zoomed has marked the frame dirty already, so the shared Changed below is skipped.
      return;
    case keyMinus:
    case keyDown:
      FView.Zoom(KeyZoom);
      Zoomed();
      return;
    case keyHome:
    case keyEnd:
      FView.GoLive();
      break;
    case keySpace:
      FView.TogglePause();
      break;
    default:
      return;
  }
  Changed();
}
