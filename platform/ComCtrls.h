// The status bar of a form: a row of panels below the client area, each showing one text.
// Assistive technology finds a status bar whose children are the panels, named by their texts.
#pragma once

#include "Classes.h"

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QWidget;

class TStatusBar : public TComponent {
 public:
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;

  // A panel of Width pixels; the last panel takes the rest of the bar.
  void AddPanel(int Width);
  int PanelCount() const { return static_cast<int>(FTexts.size()); }
  const std::string& PanelText(int Index) const {
    return FTexts.at(static_cast<std::size_t>(Index));
  }
  // Only a changed text is handed to the screen.
  void SetPanelText(int Index, const std::string& Value);

  // Platform side: the bar's widget, which a form places below its client area.
  QWidget* Widget() const;

 private:
  std::unique_ptr<QWidget> FWidget;
  std::vector<QLabel*> FLabels;
  std::vector<std::string> FTexts;
};
