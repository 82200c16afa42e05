#pragma once
// What happened during a run, as the event log keeps it: alarms raised, cleared and
// acknowledged, runs and recordings started and stopped, a recording's new file, a trigger, a
// streak of failed scans. Raised by the alarms, the triggers and the recorders, handed to every
// listener, written beside a recording and shown by the window. No GUI library.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TEventKind {
  AlarmRaised,
  AlarmCleared,
  AlarmAcknowledged,
  RunStarted,
  RunStopped,
  RecordingStarted,
  RecordingStopped,
  RecordingNewFile,
  FileRemoved,
  Triggered,
  ScansFailing,
  // A publishing station's batches lost to a full spool; a recorder's stations coming and going.
  PublishDropped,
  StationOnline,
  StationOffline,
};

struct TEvent {
  std::chrono::system_clock::time_point Utc{};  // to the millisecond in the log
  uint64_t Scan = 0;                            // the session's scan index
  TEventKind Kind = TEventKind::RunStarted;
  int Channel = -1;             // -1: not about one channel
  std::string ChannelName;      // its column name ("Inlet", "ch5"), empty when none
  std::optional<double> Value;  // the reading in its unit, where there is one
  std::string Text;             // one line for a person
  // A published event's place in its station's run, from 1 (publish/ScanMessages.h): how a
  // recorder that hears it twice knows it; none for an event of the run's own.
  std::optional<uint64_t> Seq;
};

// "alarm-raised", "run-started"...: the kind as the log names it.
std::string_view EventKindName(TEventKind Kind);
// The kind a log's name stands for; nullopt for a name it does not know.
std::optional<TEventKind> EventKindOf(std::string_view Name);

class TEventSink {
 public:
  virtual ~TEventSink() = default;
  virtual void Event(const TEvent& Event) = 0;
};

// Hands each event to every listener added, in the order added. A listener is the caller's and
// must be removed before it goes.
class TEventHub final : public TEventSink {
 public:
  void Add(TEventSink& Listener);
  void Remove(TEventSink& Listener);
  void Event(const TEvent& Event) override;

 private:
  std::vector<TEventSink*> FListeners;
};
