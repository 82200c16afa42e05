/*
 * Shows a list of alarms in a grid dialog and lets the user acknowledge one or all of them. Update
 * replaces the stored entries and fills one grid row from each, so a row number is also an index
 * into the entries. The buttons only call the two callbacks; the owner does the acknowledging and
 * brings the result back through another Update.
 */
#include "AlarmsView.h"

#include "FileValues.h"
#include "Grids.h"
#include "ScanReadout.h"
#include "SysUtils.h"

#include <algorithm>

namespace {

const char* const ColumnTitles[acColumnCount] = {"Time (UTC)", "Channel", "Name",
                                                 "Limit",      "Value",   "State"};

bool Unacknowledged(TAlarmState State) {
  // An alarm that has cleared by itself still counts until someone acknowledges it.
  return State == TAlarmState::ActiveUnacknowledged || State == TAlarmState::ClearedUnacknowledged;
}

}  // namespace

TAlarmsView::TAlarmsView(TComponent* AOwner)
    : TComponent(AOwner),
      FDialog(new TGridDialog(this)),
      FDecimalSeparator(LocaleDecimalSeparator()) {
  FDialog->SetCaption("Alarms");
  TStringGrid& Cells = FDialog->Grid();
  Cells.SetColumns({std::begin(ColumnTitles), std::end(ColumnTitles)});
  for (int Column = 0; Column < acColumnCount; ++Column) Cells.SetColumnKind(Column, gcReadOnly);
  Cells.SetRowSelect(true);
  FDialog->AddButton("&Acknowledge", [this](TObject*) {
    int Channel = 0;
    TAlarmSide Side = TAlarmSide::High;
    if (Selected(Channel, Side) && OnAcknowledge) OnAcknowledge(Channel, Side);
  });
  FDialog->AddButton("Acknowledge a&ll", [this](TObject*) {
    if (OnAcknowledgeAll) OnAcknowledgeAll();
  });
  Cells.OnCurrentRowChanged = [this] { EnableButtons(); };
  // With no entries yet, both buttons start disabled.
  EnableButtons();
}

TAlarmsView::~TAlarmsView() = default;

void TAlarmsView::Show() { FDialog->ShowModeless(); }

bool TAlarmsView::Showing() const { return FDialog->Showing(); }

TStringGrid* TAlarmsView::Grid() const { return &FDialog->Grid(); }

// On false, Channel and Side keep the values the caller gave them.
bool TAlarmsView::Selected(int& Channel, TAlarmSide& Side) const {
  const int Row = FDialog->Grid().Row();
  if (Row < 0 || Row >= static_cast<int>(FEntries.size())) return false;
  const TAlarmEntry& Entry = FEntries[static_cast<std::size_t>(Row)];
  Channel = Entry.Channel;
  Side = Entry.Side;
  return true;
}

void TAlarmsView::Update(const std::vector<TAlarmEntry>& Entries) {
  int Channel = 0;
  TAlarmSide Side = TAlarmSide::High;
  // The selection is remembered by channel and side before the entries are replaced, because the
  // same alarm may sit in another row of the new list.
  const bool Had = Selected(Channel, Side);
  // Replaced before the grid is resized, so a row change reported meanwhile is checked against the
  // new entries.
  FEntries = Entries;
  TStringGrid& Cells = FDialog->Grid();
  Cells.SetRowCount(static_cast<int>(FEntries.size()));
  std::string Text;
  // Without a match the first row is selected, and -1 means no row in an empty list. If channel
  // 3's high alarm moves from row 2 to row 1, Keep becomes 1 and the selection follows it.
  int Keep = FEntries.empty() ? -1 : 0;
  for (std::size_t Row = 0; Row < FEntries.size(); ++Row) {
    const TAlarmEntry& Entry = FEntries[Row];
    const int R = static_cast<int>(Row);
    if (Had && Entry.Channel == Channel && Entry.Side == Side) Keep = R;
    Text.clear();
    AppendUtcTime(Text, Entry.RaisedUtc);
    Cells.SetCell(R, acTime, Text);
    Cells.SetCell(R, acChannel, std::to_string(Entry.Channel));
    Cells.SetCell(R, acName, Entry.Name);
    Text = Entry.Side == TAlarmSide::High ? "high " : "low ";
    AppendReading(Text, Entry.Limit, FDecimalSeparator);
    Cells.SetCell(R, acLimit, Text);
    Text.clear();
    AppendReading(Text, Entry.Value, FDecimalSeparator);
    Cells.SetCell(R, acValue, Text);
    Cells.SetCell(R, acState, std::string(AlarmStateName(Entry.State)));
  }
  if (Cells.Row() != Keep) Cells.SetRow(Keep);
  // Needed even when the row stays the same, since the state of the alarm in it may have changed.
  EnableButtons();
}

void TAlarmsView::EnableButtons() {
  const int Row = FDialog->Grid().Row();
  // The bounds are tested first because the grid's row can be -1 or lie past the entries.
  const bool One = Row >= 0 && Row < static_cast<int>(FEntries.size()) &&
                   Unacknowledged(FEntries[static_cast<std::size_t>(Row)].State);
  const bool Any = std::any_of(FEntries.begin(), FEntries.end(), [](const TAlarmEntry& Entry) {
    return Unacknowledged(Entry.State);
  });
  FDialog->SetButtonEnabled(AcknowledgeButton, One);
  FDialog->SetButtonEnabled(AcknowledgeAllButton, Any);
}
