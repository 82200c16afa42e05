// The chart beside the rows: the slider over a recording opened back, the chart control, and
// the view that computes what they show. The pane shows what the view draws at most 30 times a
// second and hands it the mouse and the keys: the wheel and + / - zoom the time axis, a drag
// and the arrow keys pan it, Space pauses, Home returns to live (to the end of a recording).
// The view's marks (a recording's events) tell their texts in the chart's tooltip.
#pragma once

#include "ChartView.h"
#include "Charts.h"
#include "Classes.h"

#include <functional>
#include <optional>

class TForm;
class TPanel;
class TTimer;
class TTrackBar;

class TChartPane : public TComponent {
 public:
  static constexpr int FrameIntervalMs = 33;
  static constexpr int DefaultWidth = 560;

  explicit TChartPane(TForm* Form);
  ~TChartPane() override;

  // Beside the form's client area, or not at all.
  bool Shown() const { return FShown; }
  void SetShown(bool Value);

  TChartView& View() { return FView; }
  const TChartView& View() const { return FView; }
  // What to chart. A source with a slider is a recording: the slider runs over its scans, and
  // the chart opens on all of it.
  void SetSource(const TChartSource& Source, bool Slider);
  // Something the view shows changed other than new scans: the next frame draws afresh.
  void Changed();
  // Draws and shows a frame now if anything changed since the last.
  void ShowFrame();
  // Holds the view with TimeUs in its middle, at the span it has, and shows it.
  void ShowTime(int64_t TimeUs);

  // The view's settings changed through the pane (zoom), or it was held or let go: for the
  // owner to keep and show.
  std::function<void()> OnSettingsChanged;

  TChartBox* Box() const { return FBox; }
  TTrackBar* Slider() const { return FSlider; }
  TPanel* Pane() const { return FPane; }

 private:
  void FrameTimer(TObject* Sender);
  void Present();
  void SliderMoved(TObject* Sender);
  void KeyDown(TKey Key, TShiftState Shift);
  void Zoomed();

  TForm* FForm;
  TPanel* FPane;
  TChartBox* FBox;
  TTrackBar* FSlider;
  TTimer* FTimer;
  TChartView FView;
  bool FShown = false;
  bool FDirty = true;
  uint64_t FShownEnd = 0;  // the history's end scan the frame shows
  bool FShownLive = true;  // whether that frame was live
  std::optional<int> FDragX;
  int64_t FDragged = 0;  // columns panned by the drag so far
};
