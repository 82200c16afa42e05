#include "TriggerSink.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

using TSteady = std::chrono::steady_clock;

}  // namespace

std::size_t TTriggerSink::RingSizeFor(const TTriggerPlan& Plan) {
  if (Plan.Pre.count() <= 0) return 0;
  if (Plan.Interval.count() <= 0) return MaxPreTriggerFrames;
  // Counted in 64 bits and capped before it is a size, which is 32 bits on 32-bit Windows.
  const int64_t Intervals = (Plan.Pre.count() + Plan.Interval.count() - 1) / Plan.Interval.count();
  return static_cast<std::size_t>(
      std::min<int64_t>(Intervals + 2, static_cast<int64_t>(MaxPreTriggerFrames)));
}

TTriggerSink::TTriggerSink(TTriggerPlan Plan, TRowFormatter Formatter, TTriggerOutput Output,
                           TEventSink* Events)
    : FPlan(std::move(Plan)),
      FFormatter(std::move(Formatter)),
      FOutput(std::move(Output)),
      FEvents(Events),
      FTrigger(FPlan.Trigger),
      FRing(RingSizeFor(FPlan)) {
  for (const int Channel : FFormatter.Channels())
    if (Channel >= 0 && Channel < ChannelCount)
      FRecorded.push_back(static_cast<std::size_t>(Channel));
  FRingReadings.resize(FRing.size() * FRecorded.size());
  if (FPlan.Until) FUntil.emplace(*FPlan.Until);
}

TTriggerSink::~TTriggerSink() { End(); }

void TTriggerSink::AlarmRaised() {
  FTrigger.AlarmRaised();
  if (FUntil) FUntil->AlarmRaised();
}

void TTriggerSink::Scan(const TScanFrame& Frame) {
  // Only the events of this scan and the one before may belong to a file it begins: an alarm
  // weighed after the trigger on its scan fires it on the next.
  std::erase_if(FWaiting, [&Frame](const TEvent& Event) { return Event.Scan + 1 < Frame.Index; });
  if (!Frame.Ok) return;
  // Both conditions see every scan, so a crossing is judged against the scan before it.
  const std::optional<TConditionWatch::THit> Hit = FTrigger.Step(Frame);
  const bool UntilMet = FUntil && FUntil->Step(Frame).has_value();
  if (FPhase == tpHoldoff && Frame.Completed - FStoppedAt >= FPlan.Holdoff)
    FPhase = FPlan.Rearm ? tpArmed : tpDone;
  switch (FPhase) {
    case tpArmed:
      if (Hit)
        StartFile(Frame, *Hit);
      else
        Keep(Frame);
      return;
    case tpRecording:
      if (FPlan.Post && Frame.Completed - FTriggeredAt > *FPlan.Post) {
        StopFile(Frame.Completed);
        Keep(Frame);  // the next file's pre-trigger part may begin with it
        return;
      }
      Write(Frame);
      ++FScansAfter;
      if (FRecording->Rows().Failed())
        Fail(FRecording->Rows().Writer().ErrorText());
      else if ((FPlan.PostScans && FScansAfter >= *FPlan.PostScans) || UntilMet)
        StopFile(Frame.Completed);
      return;
    case tpHoldoff:
      Keep(Frame);
      return;
    case tpDone:
      return;
  }
}

void TTriggerSink::End() {
  if (FPhase == tpRecording) StopFile(TSteady::now());
}

void TTriggerSink::Keep(const TScanFrame& Frame) {
  if (FRing.empty()) return;
  TKept& Kept = FRing[FRingNext];
  Kept.Index = Frame.Index;
  Kept.SlotStart = Frame.SlotStart;
  Kept.Completed = Frame.Completed;
  Kept.CompletedUtc = Frame.CompletedUtc;
  Kept.Written = Frame.Written;
  double* Readings = FRingReadings.data() + FRingNext * FRecorded.size();
  for (const std::size_t Channel : FRecorded) *Readings++ = Frame.Readings[Channel];
  FRingNext = (FRingNext + 1) % FRing.size();
  FRingCount = std::min(FRingCount + 1, FRing.size());
}

void TTriggerSink::StartFile(const TScanFrame& Frame, const TConditionWatch::THit& Hit) {
  const TConditionTerm& Term = *Hit.Term;
  TEvent Triggered;
  Triggered.Utc = Frame.CompletedUtc;
  Triggered.Scan = Frame.Index;
  Triggered.Kind = TEventKind::Triggered;
  if (Term.Kind != tkAlarm) {
    Triggered.Channel = Term.Column.Channel;
    Triggered.ChannelName = Term.ChannelName;
  }
  Triggered.Value = Hit.Value;
  Triggered.Text = Term.Text;
  if (FEvents) FEvents->Event(Triggered);

  // The kept scans of the pre-trigger time, oldest first, by their place in the ring; the ring
  // is empty after.
  std::vector<std::size_t> Before;
  const std::size_t Oldest =
      (FRingNext + FRing.size() - FRingCount) % std::max<std::size_t>(FRing.size(), 1);
  for (std::size_t Each = 0; Each < FRingCount; ++Each) {
    const std::size_t Slot = (Oldest + Each) % FRing.size();
    if (Frame.Completed - FRing[Slot].Completed <= FPlan.Pre) Before.push_back(Slot);
  }
  FRingCount = 0;

  // The sidecar's start is the file's first scan's; its name is the trigger's time.
  const auto Started = Before.empty() ? Frame.CompletedUtc : FRing[Before.front()].CompletedUtc;
  TMetaFor MetaFor;
  if (FOutput.Meta)
    MetaFor = [&](std::chrono::system_clock::time_point) {
      TRecordingMeta Meta = *FOutput.Meta;
      Meta.Started = Started;
      return Meta;
    };
  auto File = std::make_unique<TStampedFile>();
  std::string Error;
  // Replacing a file never replaces one of this run's own, begun in the same millisecond.
  const bool Replace =
      FOutput.Mode == omReplace &&
      (FFiles.empty() || FFiles.back() != StampedPath(FOutput.Path, Frame.CompletedUtc));
  if (!File->Open(FOutput.Path, Frame.CompletedUtc, Replace, FFormatter, MetaFor, Error)) {
    Fail(Error);
    return;
  }
  FRecording = std::move(File);
  FFile = FRecording->Name();
  // The file's first events: what was raised at the triggering scan (an alarm it fired on),
  // then the trigger.
  for (const TEvent& Waiting : FWaiting) FRecording->Event(Waiting);
  FWaiting.clear();
  FRecording->Event(Triggered);
  // Rows carry the session's scan index, so files line up with each other.
  FRecording->Rows().Begin(0);
  FPhase = tpRecording;
  FTriggeredAt = Frame.Completed;
  FScansAfter = 0;
  Raise(TEventKind::RecordingStarted, Frame.Index, Frame.CompletedUtc, FFile);
  // Each kept scan as the frame it was, the channels not recorded left unwritten.
  TScanFrame Again;
  Again.Ok = true;
  Again.Readings.fill(std::numeric_limits<double>::quiet_NaN());
  for (const std::size_t Slot : Before) {
    const TKept& Kept = FRing[Slot];
    Again.Index = Kept.Index;
    Again.SlotStart = Kept.SlotStart;
    Again.Completed = Kept.Completed;
    Again.CompletedUtc = Kept.CompletedUtc;
    const double* Readings = FRingReadings.data() + Slot * FRecorded.size();
    for (const std::size_t Channel : FRecorded) {
      Again.Readings[Channel] = *Readings++;
      Again.Written.Set(static_cast<int>(Channel), Kept.Written.Test(static_cast<int>(Channel)));
    }
    FRecording->Rows().Scan(Again);
  }
  Write(Frame);
  if (FRecording->Rows().Failed())
    Fail(FRecording->Rows().Writer().ErrorText());
  else if (FPlan.PostScans && *FPlan.PostScans == 0)
    StopFile(Frame.Completed);
}

void TTriggerSink::Write(const TScanFrame& Frame) {
  FRecording->Rows().Scan(Frame);
  FLastWritten.Index = Frame.Index;
  FLastWritten.CompletedUtc = Frame.CompletedUtc;
}

void TTriggerSink::StopFile(TSteady::time_point At) {
  const bool Completed = FRecording->EndRows();
  const TRecordingSink& Rows = FRecording->Rows();
  const uint64_t Written = Rows.Writer().RowsWritten();
  const std::string Error = Rows.Writer().ErrorText();
  Raise(TEventKind::RecordingStopped, FLastWritten.Index, FLastWritten.CompletedUtc,
        FFile + ": " + std::to_string(Written) + (Written == 1 ? " row" : " rows"));
  Release();
  FFiles.push_back(FFile);
  FFile.clear();
  FPhase = tpHoldoff;
  FStoppedAt = At;
  if (!Completed) Fail(Error);
}

void TTriggerSink::Release() {
  if (!FRecording) return;
  FRecording->EndRows();
  FRowsQueuedBefore += FRecording->Rows().RowsQueued();
  FRowsWrittenBefore += FRecording->Rows().Writer().RowsWritten();
  FRecording->CloseLog();
  FEventsLost += FRecording->EventsLost();
  if (FEventLogError.empty()) FEventLogError = FRecording->LogError();
  FRecording.reset();
}

void TTriggerSink::Fail(std::string Text) {
  Release();
  FErrorText = Text.empty() ? "the triggered recording failed" : std::move(Text);
  FPhase = tpDone;
}

void TTriggerSink::Event(const TEvent& Event) {
  if (FRecording)
    FRecording->Event(Event);
  else if (FPhase == tpArmed)
    FWaiting.push_back(Event);  // it may be what fires the trigger at this scan
}

uint64_t TTriggerSink::RowsQueued() const {
  return FRowsQueuedBefore + (FRecording ? FRecording->Rows().RowsQueued() : 0);
}

uint64_t TTriggerSink::RowsWritten() const {
  return FRowsWrittenBefore + (FRecording ? FRecording->Rows().Writer().RowsWritten() : 0);
}

void TTriggerSink::Raise(TEventKind Kind, uint64_t Scan, std::chrono::system_clock::time_point Utc,
                         std::string Text) {
  TEvent Event;
  Event.Utc = Utc;
  Event.Scan = Scan;
  Event.Kind = Kind;
  Event.Text = std::move(Text);
  if (FRecording) FRecording->Event(Event);
  if (FEvents) FEvents->Event(Event);
}

TTriggerState TTriggerSink::State(TSteady::time_point Now) const {
  TTriggerState State;
  State.Phase = FPhase;
  if (FPhase == tpRecording) {
    State.File = FFile;
    if (FPlan.Post)
      State.TimeLeft = std::max<TSteady::duration>(FTriggeredAt + *FPlan.Post - Now, {});
    if (FPlan.PostScans)
      State.ScansLeft = *FPlan.PostScans - std::min(FScansAfter, *FPlan.PostScans);
  } else if (FPhase == tpHoldoff) {
    State.TimeLeft = std::max<TSteady::duration>(FStoppedAt + FPlan.Holdoff - Now, {});
  }
  return State;
}
