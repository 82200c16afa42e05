/*
 * Keeps an alarm watch attached to the scan session while the channel table has limits, and links
 * it to the alarms window. Events from the watch come in through Event, which forwards them and
 * queues a refresh on the main thread; Refresh then updates the window and calls OnChanged.
 * Without a watch the queries answer as if nothing were in alarm.
 */
#include "AlarmController.h"

#include "AlarmsView.h"
#include "ChannelTable.h"
#include "Classes.h"
#include "Forms.h"

TAlarmController::TAlarmController(TForm& Form, TScanSession& Session, TMainThreadQueue& MainThread,
                                   TEventSink* Forward)
    : FForm(Form), FSession(Session), FMainThread(MainThread), FForward(Forward) {}

TAlarmController::~TAlarmController() {
  // Detached before the member is destroyed, or the session would keep a sink that no longer
  // exists.
  if (FAlarms) FSession.Detach(*FAlarms);
}

void TAlarmController::SetTable(const TChannelTable& Table) {
  if (Table.HasLimits()) {
    if (FAlarms) {
      // The existing watch takes the new table and stays attached, so it must not be attached a
      // second time.
      FAlarms->SetTable(Table);
    } else {
      FAlarms = std::make_unique<TAlarms>(Table, static_cast<TEventSink&>(*this));
      FSession.Attach(*FAlarms);
    }
  } else if (FAlarms) {
    // The limits removed clear their alarms, each an event, before the watch goes.
    FAlarms->SetTable(Table);
    FSession.Detach(*FAlarms);
    FAlarms.reset();
  }
  // Names may have changed, if nothing else.
  Refresh();
}

std::vector<TAlarmEntry> TAlarmController::List() const {
  return FAlarms ? FAlarms->List() : std::vector<TAlarmEntry>{};
}

TAlarmState TAlarmController::State(int Channel, TAlarmSide Side) const {
  return FAlarms ? FAlarms->State(Channel, Side) : TAlarmState::Normal;
}

int TAlarmController::Unacknowledged() const { return FAlarms ? FAlarms->Unacknowledged() : 0; }

bool TAlarmController::Acknowledge(int Channel, TAlarmSide Side) {
  // False means that nothing was acknowledged, either for want of a watch or because the watch
  // declined, and nothing is redrawn.
  if (!FAlarms || !FAlarms->Acknowledge(Channel, Side)) return false;
  Refresh();
  return true;
}

int TAlarmController::AcknowledgeAll() {
  const int Count = FAlarms ? FAlarms->AcknowledgeAll() : 0;
  if (Count > 0) Refresh();
  return Count;
}

std::string TAlarmController::PanelText() const {
  const int Count = Unacknowledged();
  if (Count == 0) return {};
  return std::to_string(Count) + (Count == 1 ? " alarm" : " alarms") + " unacknowledged";
}

void TAlarmController::ShowView() {
  if (!FView) {
    FView = new TAlarmsView(&FForm);
    // The window's buttons go through the controller's own methods, so they refresh the list like
    // any other caller.
    FView->OnAcknowledge = [this](int Channel, TAlarmSide Side) { Acknowledge(Channel, Side); };
    FView->OnAcknowledgeAll = [this] { AcknowledgeAll(); };
  }
  FView->Update(List());
  FView->Show();
}

void TAlarmController::Event(const TEvent& Event) {
  if (FForward) FForward->Event(Event);
  // One refresh waits at a time: a burst of events repaints once.
  if (!FRefreshQueued.exchange(true))
    FMainThread.Queue([this, Alive = std::weak_ptr<const int>(FAlive)] {
      // A refresh still queued when the controller went does nothing.
      if (Alive.expired()) return;
      // Lowered before the refresh, so an event that comes while it runs queues another one and
      // its change is still shown.
      FRefreshQueued = false;
      Refresh();
    });
}

void TAlarmController::Refresh() {
  if (FView) FView->Update(List());
  if (OnChanged) OnChanged();
}
