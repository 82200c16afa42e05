// The Alarms window: each alarm not normal, the latest raised first, in a read-only list beside
// the main window, with Acknowledge (the selected one) and Acknowledge all. Worked from the
// keyboard alone: the list takes the arrows, Alt+A and Alt+L press the buttons.
#pragma once

#include "Alarms.h"
#include "Classes.h"

#include <functional>
#include <string>
#include <vector>

class TGridDialog;
class TStringGrid;

enum TAlarmsColumn { acTime, acChannel, acName, acLimit, acValue, acState, acColumnCount };

class TAlarmsView : public TComponent {
 public:
  explicit TAlarmsView(TComponent* AOwner);
  ~TAlarmsView() override;

  // Opens the window, or raises it when open.
  void Show();
  bool Showing() const;

  // The alarms as TAlarms lists them. The selection stays on the alarm it was on while that one
  // is listed, so a new alarm coming in does not move it; else it goes to the first row.
  void Update(const std::vector<TAlarmEntry>& Entries);

  // The alarm of the selected row; false with none selected.
  bool Selected(int& Channel, TAlarmSide& Side) const;

  std::function<void(int Channel, TAlarmSide Side)> OnAcknowledge;
  std::function<void()> OnAcknowledgeAll;

  TStringGrid* Grid() const;
  TGridDialog* Dialog() const { return FDialog; }
  static constexpr int AcknowledgeButton = 0;
  static constexpr int AcknowledgeAllButton = 1;

 private:
  void EnableButtons();

  TGridDialog* FDialog;
  std::vector<TAlarmEntry> FEntries;  // as the rows show them
  std::string FDecimalSeparator;
};
