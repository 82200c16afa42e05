// The status bar of a form: a row of panels below the client area, each showing one text.
// Assistive technology finds a status bar whose children are the panels, named by their texts.
// The track bar: a horizontal slider.
#pragma once

#include "Classes.h"
#include "Controls.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QWidget;

class TStatusBar : public TComponent {
 public:
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;

  // A panel of Width pixels; the last panel takes the rest of the bar. A panel before the last
  // widens past Width when its text needs it, as far as the last one keeps the room its own
  // text needs; it is never narrower than Width.
  void AddPanel(int Width);
  // A panel that takes no room, and is no panel to a screen reader, while its text is empty;
  // the panels shown share the bar as above.
  void AddPanelHiddenWhenEmpty(int Width);
  int PanelCount() const { return static_cast<int>(FTexts.size()); }
  const std::string& PanelText(int Index) const {
    return FTexts.at(static_cast<std::size_t>(Index));
  }
  // Only a changed text is handed to the screen.
  void SetPanelText(int Index, const std::string& Value);
  // The panel's width on the screen, and the width it needs to show its text whole in its font
  // (its frame and margins included).
  int PanelWidth(int Index) const;
  int PanelTextWidth(int Index) const;

  // Platform side: the bar's widget, which a form places below its client area.
  QWidget* Widget() const;

 private:
  // Gives the panels their widths for their texts and the bar's width.
  void FitPanels();

  std::unique_ptr<QWidget> FWidget;
  std::vector<QLabel*> FLabels;
  std::vector<int> FWidths;  // as added
  std::vector<bool> FHiddenWhenEmpty;
  std::vector<std::string> FTexts;
};

// A horizontal slider over a range of whole numbers. The values are 64-bit for callers that count
// samples, but the slider holds int: a value beyond int's range is clamped into it, so a longer
// range is the caller's to scale. A minimum above the maximum moves the maximum up to it, and a
// maximum below the minimum the minimum down; the position stays within both.
class TTrackBar : public TWinControl {
 public:
  explicit TTrackBar(TComponent* AOwner);

  std::int64_t Min() const;
  std::int64_t Max() const;
  std::int64_t Position() const;
  void SetMin(std::int64_t Value);
  void SetMax(std::int64_t Value);
  void SetPosition(std::int64_t Value);
  // The step of the arrow keys, and of Page Up, Page Down and a click beside the handle.
  int LineSize() const;
  void SetLineSize(int Value);
  int PageSize() const;
  void SetPageSize(int Value);

  // What a screen reader calls the slider; it reads the position itself.
  void SetAccessibleName(const std::string& Value);

  // The user moved the position (dragging, clicking, keys, wheel), each step while dragging.
  // What the program sets raises nothing, nor does a position clamped by a new range.
  TNotifyEvent OnChange;

 private:
  bool FUpdating = false;  // the program is setting values: no OnChange
};
