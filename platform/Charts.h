// The surface a chart is shown on. Other code computes the chart; this control only shows what
// it is given (a pixel image, texts, lines, filled rectangles) and reports the user's input.
#pragma once

#include "Controls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;
class QRect;

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// Modifier keys and mouse buttons held during an input event, as bits.
using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;

// The keys a chart reports, by what they stand for: keyPlus is '+' on the main keyboard or the
// keypad, and '=' (the unshifted '+' key on many layouts); keyEnter either Enter key.
enum TKey : std::uint8_t {
  keyLeft,
  keyRight,
  keyUp,
  keyDown,
  keyHome,
  keyEnd,
  keyPageUp,
  keyPageDown,
  keyPlus,
  keyMinus,
  keySpace,
  keyEscape,
  keyEnter,
  keyDelete
};

// A text at a point: Alignment says whether the point is its left end, middle or right end,
// Layout whether it is its top, middle or bottom. Drawn on one line in the control's font.
struct TChartText {
  int X = 0;
  int Y = 0;
  std::string Text;  // UTF-8
  TColor Color = clBlack;
  TAlignment Alignment = taLeftJustify;
  TTextLayout Layout = tlTop;
  friend bool operator==(const TChartText&, const TChartText&) = default;
};

// A one-pixel line as the canvas's pen draws it: from (X1, Y1) up to but not including
// (X2, Y2).
struct TChartLine {
  int X1 = 0;
  int Y1 = 0;
  int X2 = 0;
  int Y2 = 0;
  TColor Color = clBlack;
  friend bool operator==(const TChartLine&, const TChartLine&) = default;
};

struct TChartFill {
  TRect Rect;
  TColor Color = clBlack;
  friend bool operator==(const TChartFill&, const TChartFill&) = default;
};

// Paints, in this order: its colour, the image, the texts, the lines, the filled rectangles.
// Takes the keyboard focus by a click and by Tab. Input is reported through the events below in
// client coordinates; a mouse event's Shift holds the buttons down after the event.
class TChartBox : public TWinControl {
 public:
  explicit TChartBox(TComponent* AOwner);
  ~TChartBox() override;

  // Pixels 0xffRRGGBB, row after row, Width x Height, shown one to one from Where's top-left
  // pixel and cut at Where's other edges (a device pixel ratio of 1 is assumed). The buffer is
  // not copied: its owner keeps it alive and unchanged until the next SetImage, and
  // SetImage(nullptr, ...) removes the image. A buffer may get new pixels under the same address,
  // so each call with one repaints Where.
  void SetImage(const std::uint32_t* Pixels, int Width, int Height, const TRect& Where);
  // Each repaints only when the list differs from the one shown.
  void SetTexts(std::vector<TChartText> Value);
  void SetLines(std::vector<TChartLine> Value);
  void SetBoxes(std::vector<TChartFill> Value);
  const std::vector<TChartText>& Texts() const { return FTexts; }
  const std::vector<TChartLine>& Lines() const { return FLines; }
  const std::vector<TChartFill>& Boxes() const { return FBoxes; }

  // What a screen reader says for the chart, which it finds as a chart: a short name, and a
  // description of what is shown. Only a change reaches the accessibility layer.
  void SetAccessibleText(const std::string& Name, const std::string& Description);
  // The tooltip shown while the mouse rests on the chart, e.g. what is under it; empty for none,
  // which also takes down one showing.
  void SetHint(const std::string& Value);
  const std::string& Hint() const { return FHint; }

  // The size changed (after the change).
  TNotifyEvent OnResize;
  // Delta in 1/120 of a notch of the vertical wheel, positive away from the user. Reported
  // only while set; otherwise the wheel goes on to the parent (a scrolling form).
  std::function<void(int X, int Y, int Delta, TShiftState Shift)> OnMouseWheel;
  std::function<void(int X, int Y, TMouseButton Button, TShiftState Shift)> OnMouseDown;
  std::function<void(int X, int Y, TMouseButton Button, TShiftState Shift)> OnMouseUp;
  // Also without a button held.
  std::function<void(int X, int Y, TShiftState Shift)> OnMouseMove;
  TNotifyEvent OnMouseLeave;
  // Only the keys of TKey, each repeat too; others go on to the parent. While set, the keys win
  // over the window's shortcuts when pressed without Ctrl or Alt (PageDown moves the chart, not
  // the form); with Ctrl or Alt a shortcut of the same keys comes first.
  std::function<void(TKey Key, TShiftState Shift)> OnKeyDown;
  // The keyboard focus came or went, so the owner can show where it is.
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  bool Focused() const;

 protected:
  void BoundsChanged() override;

 private:
  friend class TChartWidget;
  void Paint(QPainter& Painter, const QRect& Dirty);

  const std::uint32_t* FPixels = nullptr;
  int FImageWidth = 0;
  int FImageHeight = 0;
  TRect FImageWhere;
  std::vector<TChartText> FTexts;
  std::vector<TChartLine> FLines;
  std::vector<TChartFill> FBoxes;
  std::string FHint;
  int FReportedWidth;
  int FReportedHeight;
};
