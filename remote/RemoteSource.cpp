/*
 * Turns broker messages into a station's channel table, scan history and latest readings. The
 * queue collects decoded messages under a mutex, and Apply() works through what Take() returned
 * without a lock: the meta first, so that scans of the same take find their table, then link and
 * state entries in order, then the batches. The meta maps columns to channels; each scan is then
 * stored by column in the history and by channel in the statistics. Input that fails a check
 * leaves the table and the history as they were.
 */
#include "RemoteSource.h"

#include <cmath>
#include <utility>

#include "FileValues.h"
#include "PlaybackSource.h"
#include "RecordingMeta.h"
#include "ScanSink.h"
#include "Sidecar.h"

namespace {

// A few reasons are kept to tell; the count says how many there were.
constexpr std::size_t KeptReasons = 16;
// Only the newest status matters, but order within a take does: a long outage keeps the last.
constexpr std::size_t KeptStatus = 64;

}  // namespace

// ---- The queue ----

void TRemoteQueue::Message(std::string_view Kind, std::string_view Payload) {
  if (Kind == ScansTopic) {
    // Decoded here, so the viewer's thread only adds what is already read.
    TScanBatch Batch;
    std::string Error;
    const bool Read = ReadScanBatch(Payload, Batch, Error);
    // Locked only after decoding, so a large batch doesn't hold up Take().
    const std::lock_guard Lock(FMutex);
    if (!Read) {
      if (FQueued.Malformed.size() < KeptReasons)
        FQueued.Malformed.push_back(std::string(ScansTopic) + ": " + Error);
      return;
    }
    // Read before the batch is moved into the queue, which would leave nothing to count.
    const std::size_t Scans = Batch.Scans.size();
    // One larger than the whole bound goes alone, the queued ones kept.
    if (Scans > FMaxScans) {
      FQueued.Dropped += Scans;
      return;
    }
    // The oldest go first, so the rows keep up with the station.
    while (!FQueued.Batches.empty() && FQueuedScans + Scans > FMaxScans) {
      // FQueuedScans has to equal the sum of the queued batches' sizes, so both change together.
      // With a bound of 20000 and 19990 scans queued, a batch of 20 pushes out whole batches from
      // the front until 10 or more scans are gone. An empty queue ends the loop at the latest, as
      // the new batch fits alone.
      const std::size_t Oldest = FQueued.Batches.front().Scans.size();
      FQueued.Dropped += Oldest;
      FQueuedScans -= Oldest;
      FQueued.Batches.pop_front();
    }
    FQueuedScans += Scans;
    FQueued.Batches.push_back(std::move(Batch));
    return;
  }
  const std::lock_guard Lock(FMutex);
  if (Kind == MetaTopic) {
    // Replaces a meta not yet taken, so Apply() builds one table at most per take.
    FQueued.Meta = std::string(Payload);
  } else if (Kind == StateTopic) {
    TStatus Status;
    Status.Text = std::string(Payload);
    if (FQueued.Status.size() >= KeptStatus) FQueued.Status.erase(FQueued.Status.begin());
    FQueued.Status.push_back(std::move(Status));
  }
  // Events are the recorder's to keep; the viewer shows scans.
}

// Shares one list with the state messages, so Apply() can replay both in the order they came. A
// full list loses its oldest entry.
void TRemoteQueue::Link(TLinkState State, TPublishFault Fault, const std::string& Why) {
  const std::lock_guard Lock(FMutex);
  TStatus Status;
  Status.FromLink = true;
  Status.Link = State;
  Status.Fault = Fault;
  Status.Text = Why;
  if (FQueued.Status.size() >= KeptStatus) FQueued.Status.erase(FQueued.Status.begin());
  FQueued.Status.push_back(std::move(Status));
}

TRemoteQueue::TTaken TRemoteQueue::Take() {
  const std::lock_guard Lock(FMutex);
  // The queue and its scan count are reset under the same lock; a stale count would make the next
  // Message() drop batches needlessly.
  TTaken Taken = std::exchange(FQueued, TTaken());
  FQueuedScans = 0;
  return Taken;
}

// ---- The source ----

TRemoteSource::TRemoteSource(std::string Station, std::size_t Capacity)
    : FStation(std::move(Station)), FCapacity(Capacity) {
  // -1 marks a channel without a column. Scale 1 and offset 0 let ToVolts() pass values through
  // until a meta arrives.
  FColumns.fill(-1);
  FScale.fill(1);
  FOffset.fill(0);
}

// Reports what changed by comparing before and after. State follows the whole caption, so a newer
// last scan time or a higher loss count sets it too, not just a change of link or station state.
TRemoteSource::TChanges TRemoteSource::Apply(TRemoteQueue::TTaken Taken) {
  TChanges Changes;
  const std::string Before = Caption();
  for (const std::string& Why : Taken.Malformed) {
    ++FMalformed;
    FLastMalformed = Why;
  }
  FDropped += Taken.Dropped;
  if (Taken.Meta && ApplyMeta(*Taken.Meta)) Changes.Table = true;
  for (const TRemoteQueue::TStatus& Status : Taken.Status) {
    if (Status.FromLink) {
      FFault = Status.Fault;
      if (Status.Link == TLinkState::Refused) {
        FState = ssRefused;
        FLinkWhy = Status.Text;
      } else if (Status.Link == TLinkState::Connecting) {
        // The broker sends the retained state again once connected.
        FState = ssConnecting;
        // Forgets the earlier word, so a restored link still shows "connecting" until the
        // station's state is heard again.
        FHeardState = false;
        FLinkWhy = Status.Text;
      } else {
        FLinkWhy.clear();
        if (FHeardState) FState = FStationOnline ? ssOnline : ssOffline;
      }
    } else if (Status.Text == "online" || Status.Text == "offline") {
      // Noted even during a refusal, where it isn't shown; a later link entry that is neither a
      // refusal nor a connection attempt brings it up.
      FHeardState = true;
      FStationOnline = Status.Text == "online";
      if (FState != ssRefused) FState = FStationOnline ? ssOnline : ssOffline;
    } else {
      ++FMalformed;
      FLastMalformed = std::string(StateTopic) + ": neither \"online\" nor \"offline\"";
    }
  }
  // Scans heard before don't raise FScans, so a batch made up of them reports no change.
  const uint64_t Had = FScans;
  for (const TScanBatch& Batch : Taken.Batches) AddBatch(Batch);
  Changes.Scans = FScans != Had;
  Changes.State = Caption() != Before;
  return Changes;
}

// Returns true only when a new table has replaced the old one. Everything is read into locals
// first, so a meta that fails leaves the running table and history in use.
bool TRemoteSource::ApplyMeta(const std::string& Text) {
  // The same run heard again (a reconnection): nothing is lost.
  if (Text == FMetaText && FHistory) return false;
  std::vector<TColumnMeta> Meta;
  std::string Error;
  if (!ReadMetaColumns(Text, Meta, Error) || Meta.empty()) {
    ++FMalformed;
    FLastMalformed =
        std::string(MetaTopic) + ": " + (Meta.empty() && Error.empty() ? "no columns" : Error);
    return false;
  }
  std::vector<std::string> Names;
  Names.reserve(Meta.size());
  for (const TColumnMeta& Column : Meta) Names.push_back(Column.Name);
  bool Used = false;
  std::string Note;
  const std::vector<TPlaybackColumn> Columns =
      PlaybackColumns(Names, Text, std::string(MetaTopic), Used, Note);
  if (!Used) {
    ++FMalformed;
    FLastMalformed = Note;
    return false;
  }
  // A new run of the station: its scans are counted from its own start again.
  FMetaText = Text;
  // Fills FColumns with each channel's column number, which the scale loop below reads, so this
  // has to come first.
  FTable = ColumnTable(Columns, FColumns);
  FScale.fill(1);
  FOffset.fill(0);
  for (int C = 0; C < ChannelCount; ++C)
    if (const int K = FColumns[static_cast<std::size_t>(C)]; K >= 0) {
      FScale[static_cast<std::size_t>(C)] = Meta[static_cast<std::size_t>(K)].Scale;
      FOffset[static_cast<std::size_t>(C)] = Meta[static_cast<std::size_t>(K)].Offset;
    }
  FWidth = Meta.size();
  // Frees the previous history, so a pointer got from History() is no longer valid; Changes.Table
  // tells the views to fetch it again.
  FHistory = std::make_unique<TScanHistory>(static_cast<int>(FWidth), FCapacity);
  FStatistics.Reset();
  FOriginUs = 0;
  // Without this, a new run starting from a low index would be left out as already heard.
  FLastIndex.reset();
  FLastUtc = {};
  FLatest.fill(0);
  FLatestWritten.Clear();
  return true;
}

// Adds a batch's new scans to the history, the statistics and the latest readings. A batch of
// another station or of the wrong width counts as one malformed message; one that comes before any
// meta adds its scans to FUnplaced.
void TRemoteSource::AddBatch(const TScanBatch& Batch) {
  if (Batch.Station != FStation) {
    ++FMalformed;
    FLastMalformed = std::string(ScansTopic) + ": a batch of another station";
    return;
  }
  if (!FHistory) {
    FUnplaced += Batch.Scans.size();
    return;
  }
  if (!Batch.Scans.empty() && Batch.Scans.front().Values.size() != FWidth) {
    ++FMalformed;
    FLastMalformed = std::string(ScansTopic) + ": " +
                     std::to_string(Batch.Scans.front().Values.size()) + " values, the meta has " +
                     std::to_string(FWidth) + " columns";
    return;
  }
  std::vector<double> Values(FWidth);
  std::vector<unsigned char> Unwritten(FWidth);
  TScanFrame Frame;
  Frame.Ok = true;
  for (const TPublishedScan& Scan : Batch.Scans) {
    // Each index once: a batch sent again after a lost acknowledgement adds nothing.
    if (FLastIndex && Scan.Index <= *FLastIndex) {
      ++FAgain;
      continue;
    }
    // A gap in the index marks a break: 12 after 10 does, 11 after 10 does not. The first scan of
    // a run has nothing before it and is no break.
    const bool Break = FLastIndex && Scan.Index != *FLastIndex + 1;
    const int64_t UtcMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Scan.Utc.time_since_epoch()).count();
    // A missing value is stored as NaN, with its flag set to tell it from a reading.
    for (std::size_t K = 0; K < FWidth; ++K) {
      Values[K] = Scan.Values[K].value_or(std::nan(""));
      Unwritten[K] = Scan.Values[K] ? 0 : 1;
    }
    if (FHistory->Empty() && FScans == 0) FOriginUs = UtcMs * 1000;
    FHistory->Append(UtcMs * 1000, UtcMs, Values, Unwritten, Break);
    // Cleared for each scan, so a channel without a column or a value keeps NaN and a clear bit
    // instead of the previous scan's reading.
    Frame.Readings.fill(std::nan(""));
    Frame.Written.Clear();
    for (int C = 0; C < ChannelCount; ++C)
      if (const int K = FColumns[static_cast<std::size_t>(C)];
          K >= 0 && !Unwritten[static_cast<std::size_t>(K)]) {
        Frame.Readings[static_cast<std::size_t>(C)] = Values[static_cast<std::size_t>(K)];
        Frame.Written.Set(C);
      }
    FStatistics.Scan(Frame);
    FLatest = Frame.Readings;
    FLatestWritten = Frame.Written;
    FLastIndex = Scan.Index;
    FLastUtc = Scan.Utc;
    ++FScans;
  }
}

double TRemoteSource::ToVolts(int Channel, double Value) const {
  if (Channel < 0 || Channel >= ChannelCount) return Value;
  const auto C = static_cast<std::size_t>(Channel);
  if (FScale[C] == 1 && FOffset[C] == 0) return Value;
  return (Value - FOffset[C]) / FScale[C];
}

std::string TRemoteSource::StateText() const {
  switch (FState) {
    case ssOnline:
      return "online";
    case ssOffline:
      return "offline";
    case ssRefused:
      // Falls back to a plain word when the refusal came without a reason.
      return FLinkWhy.empty() ? "refused" : FLinkWhy;
    default:
      return "connecting";
  }
}

// Apply() compares this text before and after, so whatever is added here also decides when
// Changes.State is set.
std::string TRemoteSource::Caption() const {
  std::string Text = "Station " + FStation + ": " + StateText();
  if (FLastIndex) {
    Text += ", last scan ";
    AppendUtcTime(Text, FLastUtc);
  }
  if (FDropped > 0) Text += ", " + std::to_string(FDropped) + " scans dropped";
  if (FMalformed > 0) Text += ", " + std::to_string(FMalformed) + " malformed";
  return Text;
}
