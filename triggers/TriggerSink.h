#pragma once
// Triggered recording as a sink of the scan session. Armed, it keeps the newest scans in a
// ring; when the trigger condition crosses, a file of its own is started, named after the
// trigger's time, beginning with the kept scans of the pre-trigger time and then the
// triggering scan. It records until the post time or count of scans has passed or the stop
// condition crosses, then holds off for a while, and arms again or is done. Each scan goes to
// at most one file and at most once: the ring is emptied into a file when it starts and filled
// again only after it stops, so files never overlap. Failed scans fire, stop and keep nothing.
//
// Each file has its sidecar and its event log beside it (StampedFile.h). As an event sink it
// writes each event handed to it (the run's, the alarms') to the log of the file being
// recorded, and those of the scan that begins a file to that file; its own events (the trigger, the
// file's start and stop) go there too, and to the listener given.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Event.h"
#include "OutputFile.h"
#include "RecordTarget.h"
#include "RecordingMeta.h"
#include "RowFormat.h"
#include "StampedFile.h"
#include "TriggerCondition.h"

// Scans the pre-trigger ring holds at most, whatever the pre-trigger time and the interval ask
// for (a scan kept is its times and the readings of the channels recorded).
constexpr std::size_t MaxPreTriggerFrames = 32768;

struct TTriggerPlan {
  TTriggerCondition Trigger;
  std::optional<TTriggerCondition> Until;  // a stop condition, crossing after the trigger
  std::chrono::microseconds Pre{0};
  std::optional<std::chrono::microseconds> Post;  // the scans completed within it are kept
  std::optional<uint64_t> PostScans;              // successful scans after the triggering one
  std::chrono::microseconds Holdoff{0};           // from the stop until it may fire again
  bool Rearm = false;
  std::chrono::microseconds Interval{0};  // the run's, to size the ring; zero: back to back
};

struct TTriggerOutput {
  std::string Path;  // "hit.csv": each file is "hit-<trigger time>.csv" beside it (StampedPath)
  // omReplace replaces a file of that name; otherwise the name's time moves on to the next
  // free millisecond.
  TOutputMode Mode = omCreateNew;
  // Written beside each file with its start; none writes no sidecar.
  std::optional<TRecordingMeta> Meta;
};

enum TTriggerPhase { tpArmed, tpRecording, tpHoldoff, tpDone };

struct TTriggerState {
  TTriggerPhase Phase = tpArmed;
  std::optional<std::chrono::steady_clock::duration> TimeLeft;  // recording by time, hold-off
  std::optional<uint64_t> ScansLeft;                            // recording by count
  std::string File;                                             // the file being recorded
};

class TTriggerSink final : public TRecordTarget, public TEventSink {
 public:
  // Frames the ring keeps for Plan: the pre-trigger time in intervals and two more, capped.
  static std::size_t RingSizeFor(const TTriggerPlan& Plan);

  TTriggerSink(TTriggerPlan Plan, TRowFormatter Formatter, TTriggerOutput Output,
               TEventSink* Events);
  ~TTriggerSink() override;

  void Scan(const TScanFrame& Frame) override;
  // Completes a file being recorded.
  void End() override;
  void Event(const TEvent& Event) override;

  // The alarms' hook: an `alarm` term of either condition fires at the next successful scan.
  void AlarmRaised();

  TTriggerState State(std::chrono::steady_clock::time_point Now) const;
  // The files completed, in order.
  const std::vector<std::string>& Files() const { return FFiles; }
  // A file could not be created or written; the sink is done, and ErrorText says why.
  bool Failed() const override { return !FErrorText.empty(); }
  bool Completed() const override { return !Failed(); }
  std::string ErrorText() const override { return FErrorText; }
  // Over every file.
  uint64_t RowsQueued() const override;
  uint64_t RowsWritten() const override;
  // Events the files' logs could not take, and why the first of them could not.
  uint64_t EventsLost() const { return FEventsLost; }
  const std::string& EventLogError() const { return FEventLogError; }

 private:
  void Keep(const TScanFrame& Frame);
  void StartFile(const TScanFrame& Frame, const TConditionWatch::THit& Hit);
  void Write(const TScanFrame& Frame);
  void StopFile(std::chrono::steady_clock::time_point At);
  void Fail(std::string Text);
  // Lets go of the file, its log closed.
  void Release();
  void Raise(TEventKind Kind, uint64_t Scan, std::chrono::system_clock::time_point Utc,
             std::string Text);

  TTriggerPlan FPlan;
  TRowFormatter FFormatter;
  TTriggerOutput FOutput;
  TEventSink* FEvents;
  TConditionWatch FTrigger;
  std::optional<TConditionWatch> FUntil;

  // The pre-trigger ring: each kept scan's times and written channels, and its readings of
  // the channels the files record only, side by side in one array.
  struct TKept {
    uint64_t Index = 0;
    std::chrono::steady_clock::time_point SlotStart{}, Completed{};
    std::chrono::system_clock::time_point CompletedUtc{};
    TWrittenChannels Written;
  };
  std::vector<TKept> FRing;
  std::vector<double> FRingReadings;   // FRecorded.size() per kept scan
  std::vector<std::size_t> FRecorded;  // the channels the files record
  std::size_t FRingNext = 0;           // where the next scan goes
  std::size_t FRingCount = 0;

  TTriggerPhase FPhase = tpArmed;
  std::unique_ptr<TStampedFile> FRecording;
  std::string FFile;
  uint64_t FRowsQueuedBefore = 0, FRowsWrittenBefore = 0;  // by the files stopped
  uint64_t FEventsLost = 0;
  std::string FEventLogError;
  std::chrono::steady_clock::time_point FTriggeredAt{};
  uint64_t FScansAfter = 0;
  std::chrono::steady_clock::time_point FStoppedAt{};
  struct {
    uint64_t Index = 0;
    std::chrono::system_clock::time_point CompletedUtc{};
  } FLastWritten;  // when the file's stop is raised
  std::vector<std::string> FFiles;
  std::string FErrorText;
  std::vector<TEvent> FWaiting;  // handed in at this scan while armed
};
