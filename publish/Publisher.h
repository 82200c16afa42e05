#pragma once
// A station's scans and events to a broker. The session's thread only formats each scan into
// the open batch and queues sealed ones: it never waits on the network, so a station's own
// recording is never held up by it. A thread of the publisher's own runs the broker's client:
// it seals a batch every BatchInterval or BatchScans scans, passes each through the spool and
// sends the oldest ones (QoS 1) while connected, dropping each once the broker acknowledges it.
// While the broker is away it tries again with growing waits, and the spool keeps what comes
// meanwhile; a batch that would overflow it is dropped and counted. On connecting it publishes
// the station's meta and "online" (both retained); the broker's last will for it is "offline".
// What a folder spool kept from an earlier run is sent before this run's meta, so that a
// receiver files it under the earlier run's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BrokerUrl.h"
#include "Credentials.h"
#include "Event.h"
#include "RowFormat.h"
#include "ScanSink.h"
#include "Spool.h"

struct TPublishOptions {
  TBrokerUrl Url;
  std::optional<TCredentials> Login;
  std::string Station;
  std::string ClientId;  // empty: "quillonscan-STATION"
  std::string CaFile;    // mqtts: the CA to trust; empty: the system's
  std::vector<TRowColumn> Columns;
  std::string Meta;  // the sidecar's text, published retained under meta
  std::chrono::milliseconds BatchInterval{100};
  std::size_t BatchScans = 50;
  std::string SpoolFolder;  // empty: in memory
  uint64_t SpoolBytes = 64ull << 20;
  std::chrono::milliseconds DrainTime{5000};  // End waits this long at most for the spool to go
  std::chrono::milliseconds FirstRetry{200};
  std::chrono::milliseconds LastRetry{10000};
};

enum class TPublishFault {
  None,
  LoginRefused,  // the broker refused the user or the password
  TlsRefused,    // the broker's certificate did not verify (an unknown CA, a wrong name)
};

// The broker's client library loaded for every client here, if it is not yet; false with the
// reason, one line naming the library, when it cannot be.
bool LoadBrokerClient(std::string& Error);

class TScanPublisher final : public TScanSink, public TEventSink {
 public:
  // Raise, when given, hears of batches dropped, on the session's thread (during Scan).
  explicit TScanPublisher(TPublishOptions Options, TEventSink* Raise = nullptr);
  ~TScanPublisher() override;
  TScanPublisher(const TScanPublisher&) = delete;
  TScanPublisher& operator=(const TScanPublisher&) = delete;

  // Opens the spool and starts the thread; false with Error when the broker's client library
  // cannot be loaded or the spool cannot be opened.
  bool Start(std::string& Error);

  void Scan(const TScanFrame& Frame) override;
  void Event(const TEvent& Event) override;
  // Seals the open batch, gives the thread DrainTime to send what is left, publishes "offline"
  // and disconnects. What a folder spool still holds stays there for the next run.
  void End() override;
  // The channel table changed: the scans from the next one on are formatted with Columns, and
  // Meta is published (retained) in its place among them: after every batch sealed before it,
  // before every one after, also when the broker is away meanwhile.
  void SetMeta(std::vector<TRowColumn> Columns, std::string Meta);

  bool Connected() const { return FConnected.load(); }
  TPublishFault Fault() const { return FFault.load(); }
  // The client's last word on a failed connection or send ("connection refused"...).
  std::string LastError() const;
  uint64_t SentBatches() const { return FSent.load(); }
  uint64_t DroppedBatches() const { return FDropped.load(); }
  // What the spool held when the thread ended.
  uint64_t LeftInSpool() const { return FLeft.load(); }
  // The scans of this run not yet acknowledged: in the open batch, sealed or in the spool.
  uint64_t ScansWaiting() const { return FScansWaiting.load(); }

 private:
  struct TSealed {
    std::string Topic;
    std::string Payload;
    std::size_t Scans = 0;
  };
  void SealLocked();
  void Run();
  void RaiseDrops(uint64_t ScanIndex);

  TPublishOptions FOptions;
  TEventSink* FRaise;
  std::string FStationTopic;

  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::string FOpen;  // scan objects of the open batch
  std::size_t FOpenScans = 0;
  uint64_t FOpenFirst = 0, FOpenLast = 0;
  std::chrono::steady_clock::time_point FOpenSince{};
  std::deque<TSealed> FSealed;
  uint64_t FEventSeq = 0;  // the last event's seq
  bool FStopping = false;
  std::string FLastError;

  std::thread FThread;
  bool FStarted = false;
  bool FEnded = false;
  std::atomic<bool> FConnected{false};
  std::atomic<TPublishFault> FFault{TPublishFault::None};
  std::atomic<uint64_t> FSent{0}, FDropped{0}, FLeft{0}, FScansWaiting{0};
  uint64_t FDropsRaised = 0;  // the session's thread's own
  TSpool FSpool;              // the thread's own once started
};
