#include "Publisher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "ClientLibrary.h"
#include "ClientSetup.h"
#include "EventLog.h"
#include "ScanMessages.h"

namespace {

// A batch in flight at most: enough to keep the line busy, few enough that a reconnection sends
// little twice.
constexpr std::size_t MaxInFlight = 16;
// An idle link is looked at this often at least, for a broker gone away and for its keep-alive.
constexpr std::chrono::milliseconds IdleWake{1000};
constexpr int KeepAliveSeconds = 30;
constexpr int Qos = 1;

std::string ClientErrorText(int Rc) {
  if (Rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return ClientLibrary().StrError(Rc);
}

// What the client's callbacks tell the thread that runs it; they run inside mosquitto_loop, on
// that thread.
struct TLink {
  mosquitto* Client = nullptr;
  bool Connected = false;
  int ConnAck = -1;              // -1: none yet
  std::map<int, uint64_t> Mids;  // a spooled message's id to its place in the run's order
  std::set<uint64_t> Acked;
  int OfflineMid = -1;
  bool OfflineAcked = false;
  bool MetaDue = false;  // this connection has not published the meta yet
};

void OnConnect(mosquitto*, void* Object, int Rc) {
  auto& Link = *static_cast<TLink*>(Object);
  Link.ConnAck = Rc;
  Link.Connected = Rc == 0;
}

void OnDisconnect(mosquitto*, void* Object, int) { static_cast<TLink*>(Object)->Connected = false; }

void OnPublish(mosquitto*, void* Object, int Mid) {
  auto& Link = *static_cast<TLink*>(Object);
  if (Mid == Link.OfflineMid) Link.OfflineAcked = true;
  const auto At = Link.Mids.find(Mid);
  if (At == Link.Mids.end()) return;
  Link.Acked.insert(At->second);
  Link.Mids.erase(At);
}

}  // namespace

bool LoadBrokerClient(std::string& Error) { return LoadClientLibrary(Error) != nullptr; }

TScanPublisher::TScanPublisher(TPublishOptions Options, TEventSink* Raise)
    : FOptions(std::move(Options)), FRaise(Raise) {
  if (FOptions.ClientId.empty()) FOptions.ClientId = "quillonscan-" + FOptions.Station;
  if (FOptions.BatchScans == 0) FOptions.BatchScans = 1;
  FStationTopic = FOptions.Url.Prefix + "/" + FOptions.Station + "/";
}

TScanPublisher::~TScanPublisher() { End(); }

bool TScanPublisher::Start(std::string& Error) {
  if (FStarted) return true;
  if (LoadClientLibrary(Error) == nullptr) return false;
  if (!FSpool.Open(FOptions.SpoolFolder, FOptions.SpoolBytes, Error)) return false;
  FStarted = true;
  FThread = std::thread([this] { Run(); });
  return true;
}

std::string TScanPublisher::LastError() const {
  const std::lock_guard Lock(FMutex);
  return FLastError;
}

void TScanPublisher::SealLocked() {
  if (FOpenScans == 0) return;
  FSealed.push_back(TSealed{std::string(ScansTopic),
                            BatchText(FOptions.Station, FOpenFirst, FOpenLast, FOpen), FOpenScans});
  FOpen.clear();
  FOpenScans = 0;
}

void TScanPublisher::Scan(const TScanFrame& Frame) {
  RaiseDrops(Frame.Index);
  if (!Frame.Ok) return;
  bool Full = false;
  {
    const std::lock_guard Lock(FMutex);
    if (FStopping) return;
    if (FOpenScans == 0) {
      FOpenFirst = Frame.Index;
      FOpenSince = std::chrono::steady_clock::now();
    } else {
      FOpen += ',';
    }
    AppendPublishedScan(FOpen, Frame.Index, Frame.CompletedUtc, FOptions.Columns, Frame.Readings,
                        Frame.Written);
    FOpenLast = Frame.Index;
    ++FScansWaiting;
    Full = ++FOpenScans >= FOptions.BatchScans;
    if (Full) SealLocked();
  }
  if (Full) FWake.notify_one();
}

void TScanPublisher::Event(const TEvent& Event) {
  std::string Line;
  {
    const std::lock_guard Lock(FMutex);
    if (FStopping) return;
    // Numbered in the order queued, so a receiver keeps each one once.
    TEvent Numbered = Event;
    Numbered.Seq = ++FEventSeq;
    AppendEventLine(Line, Numbered);
    if (!Line.empty() && Line.back() == '\n') Line.pop_back();
    // The open batch goes first, so a receiver sees the scans before the event that follows them.
    SealLocked();
    FSealed.push_back(TSealed{std::string(EventsTopic), std::move(Line), 0});
  }
  FWake.notify_one();
}

void TScanPublisher::SetMeta(std::vector<TRowColumn> Columns, std::string Meta) {
  {
    const std::lock_guard Lock(FMutex);
    SealLocked();
    FOptions.Columns = std::move(Columns);
    FOptions.Meta = Meta;
    // In its place among the batches, so that a receiver reads each batch with the columns it
    // was formatted with, however long the broker is away; a change that finds the last one
    // still queued, with no scan between, takes its place.
    if (!FSealed.empty() && FSealed.back().Topic == MetaTopic)
      FSealed.back().Payload = std::move(Meta);
    else
      FSealed.push_back(TSealed{std::string(MetaTopic), std::move(Meta), 0});
  }
  FWake.notify_one();
}

void TScanPublisher::RaiseDrops(uint64_t ScanIndex) {
  const uint64_t Dropped = FDropped.load();
  if (FRaise == nullptr || Dropped == FDropsRaised) return;
  TEvent Raised;
  Raised.Utc = std::chrono::system_clock::now();
  Raised.Scan = ScanIndex;
  Raised.Kind = TEventKind::PublishDropped;
  Raised.Text = std::to_string(Dropped - FDropsRaised) + " message" +
                (Dropped - FDropsRaised == 1 ? "" : "s") + " not published: the spool is full";
  FDropsRaised = Dropped;
  FRaise->Event(Raised);
}

void TScanPublisher::End() {
  if (!FStarted || FEnded) return;
  FEnded = true;
  {
    const std::lock_guard Lock(FMutex);
    SealLocked();
    FStopping = true;
  }
  FWake.notify_one();
  FThread.join();
}

void TScanPublisher::Run() {
  using Clock = std::chrono::steady_clock;
  const TClientLibrary& Library = ClientLibrary();
  TLink Link;
  auto Retry = FOptions.FirstRetry;
  Clock::time_point NextAttempt = Clock::now();
  std::optional<Clock::time_point> DrainUntil;
  uint64_t FrontOrdinal = 0;  // the oldest spooled message's place in the run's order
  std::size_t Sent = 0;       // spooled messages from the oldest published on this connection
  // What a folder spool kept from an earlier run goes before this run's meta: a receiver files
  // those scans under the run they belong to, whose meta the broker still holds.
  const uint64_t EarlierRun = FSpool.Count();
  const std::string StateTopicText = FStationTopic + std::string(StateTopic);
  // The meta of the oldest message not yet acknowledged: what a new connection publishes first,
  // before sending again from there.
  std::string FrontMeta;
  {
    const std::lock_guard Lock(FMutex);
    FrontMeta = FOptions.Meta;
  }
  // The scans each spooled message holds, oldest first, and whether it is a meta; what an
  // earlier run left holds none of this run's.
  std::deque<std::size_t> SpoolScans(FSpool.Count(), 0);
  std::deque<bool> SpoolMeta(FSpool.Count(), false);

  const auto Fail = [&](const std::string& Text) {
    const std::lock_guard Lock(FMutex);
    FLastError = Text;
  };
  const auto Drop = [&] {
    if (Link.Client != nullptr) Library.Destroy(Link.Client);
    Link = TLink{};
    FConnected = false;
    Sent = 0;
    NextAttempt = Clock::now() + Retry;
    Retry = std::min(Retry * 2, FOptions.LastRetry);
  };
  const auto Connect = [&] {
    Link.Client = Library.New(FOptions.ClientId.c_str(), true, &Link);
    if (Link.Client == nullptr) {
      Fail("cannot make the client: " + ClientErrorText(MOSQ_ERR_ERRNO));
      return Drop();
    }
    Library.ConnectCallbackSet(Link.Client, OnConnect);
    Library.DisconnectCallbackSet(Link.Client, OnDisconnect);
    Library.PublishCallbackSet(Link.Client, OnPublish);
    Library.WillSet(Link.Client, StateTopicText.c_str(), 7, "offline", Qos, true);
    if (std::string Error;
        !SetUpClient(Link.Client, FOptions.Url, FOptions.Login, FOptions.CaFile, Error)) {
      Fail(Error);
      FFault = TPublishFault::TlsRefused;
      return Drop();
    }
    const int Rc = Library.Connect(Link.Client, FOptions.Url.Host.c_str(), FOptions.Url.Port,
                                   KeepAliveSeconds);
    if (Rc != MOSQ_ERR_SUCCESS) {
      Fail(FOptions.Url.Host + ":" + std::to_string(FOptions.Url.Port) + ": " +
           (Rc == MOSQ_ERR_TLS ? CertificateRefusedText(FOptions.CaFile) : ClientErrorText(Rc)));
      if (Rc == MOSQ_ERR_TLS) FFault = TPublishFault::TlsRefused;
      return Drop();
    }
  };
  const auto Publish = [&](const std::string& Topic, const std::string& Payload, bool Retain,
                           int* Mid) {
    return Library.Publish(Link.Client, Mid, Topic.c_str(), static_cast<int>(Payload.size()),
                           Payload.data(), Qos, Retain);
  };
  const auto PublishMeta = [&] {
    if (!Link.MetaDue) return;
    Link.MetaDue = false;
    Publish(FStationTopic + std::string(MetaTopic), FrontMeta, true, nullptr);
  };

  std::deque<TSealed> Taken;
  bool Stopping = false;
  for (;;) {
    // Connected with nothing unsent, the thread sleeps until a batch is sealed or due rather
    // than watching a quiet socket: the acknowledgements and whatever else the broker says wait
    // in the socket until then. With no batch open it looks again after an interval, by when
    // one has opened if scans are coming, and waits for that one's time. Stopping, it drains
    // the spool as fast as the acknowledgements come.
    const bool Idle = Link.Connected && Sent >= FSpool.Count() && !Stopping;
    {
      std::unique_lock Lock(FMutex);
      const auto Woken = [&] { return FStopping || !FSealed.empty(); };
      if (Link.Client == nullptr) {
        FWake.wait_for(Lock, std::chrono::milliseconds(20), Woken);
      } else if (Idle) {
        const Clock::time_point Due =
            FOpenScans > 0
                ? FOpenSince + FOptions.BatchInterval
                : Clock::now() + std::min<Clock::duration>(FOptions.BatchInterval, IdleWake);
        FWake.wait_until(Lock, Due, Woken);
      }
      if (FOpenScans > 0 && Clock::now() - FOpenSince >= FOptions.BatchInterval) SealLocked();
      Taken.swap(FSealed);
      Stopping = FStopping;
    }
    for (const TSealed& Each : Taken) {
      const bool Meta = Each.Topic == MetaTopic;
      // A meta right after one not yet sent replaces it, as SetMeta does while the two wait in
      // the queue: no scan went between them, whenever this thread took each.
      if (Meta && !SpoolMeta.empty() && SpoolMeta.back() && FSpool.Count() > Sent) {
        FSpool.PopBack();
        SpoolMeta.pop_back();
        SpoolScans.pop_back();
      }
      if (FSpool.Push(Each.Topic, Each.Payload)) {
        SpoolScans.push_back(Each.Scans);
        SpoolMeta.push_back(Meta);
      } else {
        ++FDropped;
        FScansWaiting -= Each.Scans;
      }
    }
    Taken.clear();
    if (Stopping && !DrainUntil) DrainUntil = Clock::now() + FOptions.DrainTime;

    if (Link.Client == nullptr && FFault == TPublishFault::None && Clock::now() >= NextAttempt)
      Connect();
    if (Link.Client != nullptr) {
      const bool WasConnected = Link.Connected;
      // Idle, it has slept already: only what has come in and is due.
      const int Rc = Library.Loop(Link.Client, Idle ? 0 : 10, 1);
      if (Link.ConnAck > 0) {
        Fail(ConnAckText(Link.ConnAck));
        if (ConnAckFault(Link.ConnAck) != TPublishFault::None) FFault = ConnAckFault(Link.ConnAck);
        Drop();
      } else if (Rc != MOSQ_ERR_SUCCESS) {
        const bool Refused = Rc == MOSQ_ERR_TLS && !WasConnected;
        Fail(Refused ? CertificateRefusedText(FOptions.CaFile)
                     : "the connection failed: " + ClientErrorText(Rc));
        if (Refused) FFault = TPublishFault::TlsRefused;
        Drop();
      } else if (Link.Connected && !WasConnected) {
        FConnected = true;
        Retry = FOptions.FirstRetry;
        Link.MetaDue = true;
        if (FrontOrdinal + Sent >= EarlierRun) PublishMeta();
        Publish(StateTopicText, "online", true, nullptr);
      }
    }

    // Acknowledged from the oldest on: off the spool.
    while (!Link.Acked.empty() && *Link.Acked.begin() == FrontOrdinal) {
      Link.Acked.erase(Link.Acked.begin());
      if (!SpoolMeta.empty()) {
        std::string Topic;
        if (SpoolMeta.front()) FSpool.Read(0, Topic, FrontMeta);
        SpoolMeta.pop_front();
      }
      FSpool.PopFront();
      if (!SpoolScans.empty()) {
        FScansWaiting -= SpoolScans.front();
        SpoolScans.pop_front();
      }
      ++FrontOrdinal;
      if (Sent > 0) --Sent;
      ++FSent;
    }
    if (Link.Connected) {
      std::string Topic, Payload;
      if (FrontOrdinal + Sent >= EarlierRun) PublishMeta();
      while (Sent < FSpool.Count() && Link.Mids.size() < MaxInFlight) {
        if (FrontOrdinal + Sent >= EarlierRun) PublishMeta();
        if (!FSpool.Read(Sent, Topic, Payload)) {
          // Gone from the folder under us: nothing to send, so it counts as lost.
          Link.Acked.insert(FrontOrdinal + Sent);
          ++FDropped;
          ++Sent;
          continue;
        }
        int Mid = 0;
        if (Publish(FStationTopic + Topic, Payload, Topic == MetaTopic, &Mid) != MOSQ_ERR_SUCCESS)
          break;
        Link.Mids[Mid] = FrontOrdinal + Sent;
        ++Sent;
      }
    }

    if (Stopping) {
      const bool Drained = FSpool.Count() == 0;
      if (Drained || FFault != TPublishFault::None || Clock::now() >= *DrainUntil) break;
    }
  }

  if (Link.Client != nullptr && Link.Connected) {
    // A clean goodbye sends no last will: the station says it is offline itself.
    Publish(StateTopicText, "offline", true, &Link.OfflineMid);
    const auto Until = Clock::now() + std::chrono::seconds(1);
    while (!Link.OfflineAcked && Link.Connected && Clock::now() < Until)
      if (Library.Loop(Link.Client, 10, 1) != MOSQ_ERR_SUCCESS) break;
    Library.Disconnect(Link.Client);
    Library.Loop(Link.Client, 10, 1);
  }
  if (Link.Client != nullptr) Library.Destroy(Link.Client);
  FConnected = false;
  FLeft = FSpool.Count();
}
