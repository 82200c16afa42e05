#pragma once
// The live board's alarms: a TAlarms for the channel table, attached to the scan session only
// while the table has a limit (a table without one costs a scan nothing), the Alarms window,
// and what the status bar and the rows say of them.
//
// Raises and clears come on the session's thread, acknowledgements on the thread that
// acknowledges (the window's; its session scans on that thread too). Each is handed as it is to
// the forward sink given at construction, on that thread, and a refresh of the window and
// OnChanged are posted to the window's thread, one at a time however many events come.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Alarms.h"
#include "ScanSession.h"

class TAlarmsView;
class TChannelTable;
class TForm;
class TMainThreadQueue;

class TAlarmController final : private TEventSink {
 public:
  // Forward, when given, must outlive the controller, and must neither acknowledge nor set the
  // table from its Event.
  TAlarmController(TForm& Form, TScanSession& Session, TMainThreadQueue& MainThread,
                   TEventSink* Forward = nullptr);
  ~TAlarmController() override;
  TAlarmController(const TAlarmController&) = delete;
  TAlarmController& operator=(const TAlarmController&) = delete;

  // The form's new table: watched from the next scan on, or no longer watched at all once it
  // has no limit (its alarms cleared first, each an event).
  void SetTable(const TChannelTable& Table);
  // Attached to the session: the table has a limit.
  bool Watching() const { return FAlarms != nullptr; }

  // As TAlarms has them; all normal while not watching.
  std::vector<TAlarmEntry> List() const;
  TAlarmState State(int Channel, TAlarmSide Side) const;
  int Unacknowledged() const;
  bool Acknowledge(int Channel, TAlarmSide Side);
  int AcknowledgeAll();

  // The status bar's text: "" when none is unacknowledged, else "2 alarms unacknowledged".
  std::string PanelText() const;

  // Opens the Alarms window, or raises it.
  void ShowView();
  // Null until first shown.
  TAlarmsView* View() const { return FView; }

  // Posted after alarms changed (and at once after an acknowledgement from here): for the
  // status bar and the rows.
  std::function<void()> OnChanged;

 private:
  void Event(const TEvent& Event) override;
  void Refresh();

  TForm& FForm;
  TScanSession& FSession;
  TMainThreadQueue& FMainThread;
  TEventSink* FForward;
  std::unique_ptr<TAlarms> FAlarms;
  TAlarmsView* FView = nullptr;  // owned by the form
  std::atomic<bool> FRefreshQueued{false};
  const std::shared_ptr<const int> FAlive = std::make_shared<const int>(0);
};
