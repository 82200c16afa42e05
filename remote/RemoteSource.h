#pragma once
// A remote station's scans, heard from the broker, as a source: the channel table its meta
// gives, a history of its newest scans by their UTC times, every channel's figures since the
// connection, and its latest readings for the rows. No GUI library.
//
// The broker's client runs on a thread of its own: all it does is decode what it hears and
// queue it (TRemoteQueue). The viewer's thread takes the queue in one piece (Take) and applies
// it, so every read of the source stays on that one thread. The queue is bounded: a station
// faster than the viewer loses its oldest queued scans, counted in Dropped().

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelStatistics.h"
#include "ChannelTable.h"
#include "ScanHistory.h"
#include "ScanMessages.h"
#include "ScanSource.h"
#include "StationClient.h"
#include "WrittenChannels.h"

// What the client's thread hands the viewer's: filled there, taken here.
class TRemoteQueue {
 public:
  static constexpr std::size_t DefaultMaxScans = 20000;
  explicit TRemoteQueue(std::size_t MaxScans = DefaultMaxScans) : FMaxScans(MaxScans) {}

  // A message under the station: a batch is decoded here, on the caller's thread.
  void Message(std::string_view Kind, std::string_view Payload);
  void Link(TLinkState State, TPublishFault Fault, const std::string& Why);

  // The link's changes and the station's state, in the order heard.
  struct TStatus {
    bool FromLink = false;
    TLinkState Link = TLinkState::Connecting;
    TPublishFault Fault = TPublishFault::None;
    std::string Text;  // the link's words, or the state message
  };
  struct TTaken {
    std::optional<std::string> Meta;  // the newest meta heard
    std::vector<TStatus> Status;
    std::deque<TScanBatch> Batches;      // oldest first
    std::vector<std::string> Malformed;  // "scans: not JSON"...
    uint64_t Dropped = 0;                // scans lost to the bound since the last take
  };
  // Everything queued since the last call, the queue left empty.
  TTaken Take();

 private:
  std::size_t FMaxScans;
  std::mutex FMutex;
  TTaken FQueued;
  std::size_t FQueuedScans = 0;
};

class TRemoteSource final : public TScanSource {
 public:
  // Capacity: the scans the history keeps, the oldest dropped first.
  explicit TRemoteSource(std::string Station, std::size_t Capacity = TScanHistory::LiveScans);

  const std::string& Station() const { return FStation; }

  struct TChanges {
    bool Table = false;  // a new table, history and figures: the views take the source again
    bool Scans = false;  // scans added
    bool State = false;  // the caption changed
  };
  // Applies what was taken from the queue, on the viewer's thread.
  TChanges Apply(TRemoteQueue::TTaken Taken);

  // The station's word and the link's.
  enum TStationState { ssConnecting, ssOnline, ssOffline, ssRefused };
  TStationState State() const { return FState; }
  // The refusal's or the last failed connection's reason; empty when none.
  const std::string& LinkWhy() const { return FLinkWhy; }
  TPublishFault Fault() const { return FFault; }
  // "online", "offline", "connecting" or the refusal's reason.
  std::string StateText() const;

  // Whether a meta has given the columns; scans heard before it are counted and left out.
  bool HasMeta() const { return FHistory != nullptr; }
  // The newest scan's index and time; none before the first.
  std::optional<uint64_t> LastIndex() const { return FLastIndex; }
  std::chrono::system_clock::time_point LastUtc() const { return FLastUtc; }
  // The newest scan's value of each channel, in its unit (the station converted it), and which
  // of them the station's board wrote.
  const std::array<double, ChannelCount>& Latest() const { return FLatest; }
  const TWrittenChannels& LatestWritten() const { return FLatestWritten; }
  // A value of a channel in its unit back to volts, as the station's table scaled it (its bar).
  double ToVolts(int Channel, double Value) const;

  uint64_t Scans() const { return FScans; }        // taken into the history
  uint64_t Again() const { return FAgain; }        // an index heard before: left out
  uint64_t Dropped() const { return FDropped; }    // lost to the queue's bound
  uint64_t Unplaced() const { return FUnplaced; }  // heard before any meta
  uint64_t Malformed() const { return FMalformed; }
  // The newest malformed message's topic and reason.
  const std::string& LastMalformed() const { return FLastMalformed; }

  const TScanHistory* History() const override { return FHistory.get(); }
  const TChannelTable& Table() const override { return FTable; }
  const std::array<int, ChannelCount>& Columns() const override { return FColumns; }
  int64_t OriginUs() const override { return FOriginUs; }
  const TChannelStatistics& Statistics() const override { return FStatistics; }
  bool Complete() const override { return false; }
  // "Station NAME: online, last scan 2026-12-15T04:12:00.123Z", with what was lost.
  std::string Caption() const override;

 private:
  bool ApplyMeta(const std::string& Text);
  void AddBatch(const TScanBatch& Batch);

  std::string FStation;
  std::size_t FCapacity;
  std::string FMetaText;
  TChannelTable FTable;
  std::array<int, ChannelCount> FColumns{};
  std::array<double, ChannelCount> FScale{}, FOffset{};
  std::size_t FWidth = 0;  // the meta's columns
  std::unique_ptr<TScanHistory> FHistory;
  TChannelStatistics FStatistics;
  int64_t FOriginUs = 0;

  TStationState FState = ssConnecting;
  bool FHeardState = false;  // the station's own word, as against the link's
  bool FStationOnline = false;
  TPublishFault FFault = TPublishFault::None;
  std::string FLinkWhy;

  std::optional<uint64_t> FLastIndex;
  std::chrono::system_clock::time_point FLastUtc{};
  std::array<double, ChannelCount> FLatest{};
  TWrittenChannels FLatestWritten;
  uint64_t FScans = 0, FAgain = 0, FDropped = 0, FUnplaced = 0, FMalformed = 0;
  std::string FLastMalformed;
};
