#pragma once
// Triggered recording as a sink of the scan session. Armed, it keeps the newest scans in a
// ring; when the trigger condition crosses, a file of its own is started, named after the
// trigger's time, beginning with the kept scans of the pre-trigger time and then the
// triggering scan. It records until the post time or count of scans has passed or the stop
// condition crosses, then holds off for a while, and arms again or is done. Each scan goes to
// at most one file and at most once: the ring is emptied into a file when it starts and filled
// again only after it stops, so files never overlap. Failed scans fire, stop and keep nothing.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Event.h"
#include "OutputFile.h"
#include "RecordingMeta.h"
#include "RecordingSink.h"
#include "RowFormat.h"
#include "ScanSink.h"
#include "TriggerCondition.h"

// Frames the pre-trigger ring holds at most, whatever the pre-trigger time and the interval
// ask for (a frame is about 1 KiB).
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
  std::string Path;  // "hit.csv": each file is "hit-<trigger time>.csv" beside it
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

// "hit.csv" and 2026-12-15 04:12:00.123 UTC: "hit-20261215T041200.123Z.csv".
std::string TriggeredPath(const std::string& Path, std::chrono::system_clock::time_point Utc);

class TTriggerSink final : public TScanSink {
 public:
  // Frames the ring keeps for Plan: the pre-trigger time in intervals and two more, capped.
  static std::size_t RingSizeFor(const TTriggerPlan& Plan);

  TTriggerSink(TTriggerPlan Plan, TRowFormatter Formatter, TTriggerOutput Output,
               TEventSink* Events);
  ~TTriggerSink() override;

  void Scan(const TScanFrame& Frame) override;
  // Completes a file being recorded.
  void End() override;

  // The alarms' hook: an `alarm` term of either condition fires at the next successful scan.
  void AlarmRaised();

  TTriggerState State(std::chrono::steady_clock::time_point Now) const;
  // The files completed, in order.
  const std::vector<std::string>& Files() const { return FFiles; }
  // A file could not be created or written; the sink is done, and ErrorText says why.
  bool Failed() const { return !FErrorText.empty(); }
  const std::string& ErrorText() const { return FErrorText; }

 private:
  void Keep(const TScanFrame& Frame);
  void StartFile(const TScanFrame& Frame, const TConditionWatch::THit& Hit);
  void Write(const TScanFrame& Frame);
  void StopFile(std::chrono::steady_clock::time_point At);
  void Fail(std::string Text);
  void Raise(TEventKind Kind, uint64_t Scan, std::chrono::system_clock::time_point Utc,
             std::string Text);

  TTriggerPlan FPlan;
  TRowFormatter FFormatter;
  TTriggerOutput FOutput;
  TEventSink* FEvents;
  TConditionWatch FTrigger;
  std::optional<TConditionWatch> FUntil;

  std::vector<TScanFrame> FRing;
  std::size_t FRingNext = 0;  // where the next frame goes
  std::size_t FRingCount = 0;

  TTriggerPhase FPhase = tpArmed;
  std::unique_ptr<TRecordingSink> FRecording;
  std::string FFile;
  std::chrono::steady_clock::time_point FTriggeredAt{};
  uint64_t FScansAfter = 0;
  std::chrono::steady_clock::time_point FStoppedAt{};
  struct {
    uint64_t Index = 0;
    std::chrono::system_clock::time_point CompletedUtc{};
  } FLastWritten;  // when the file's stop is raised
  std::vector<std::string> FFiles;
  std::string FErrorText;
};
