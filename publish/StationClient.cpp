/*
 * Keeps one station's subscription alive on a thread of its own. Start checks the station's name
 * and launches Run, which sets the client up, then connects and turns the library's network loop
 * until Stop is called or the broker or its certificate is refused. The library calls back from
 * inside that loop, so messages and link changes reach the receiver on the same thread. TContext
 * carries the broker's answer from the connect callback to the loop, which decides by it whether
 * to go on, try again or give up. FStop is how the other side ends it.
 */
#include "StationClient.h"

#include <algorithm>
#include <atomic>

#include "ClientLibrary.h"
#include "ClientSetup.h"
#include "HostName.h"

#if defined(_WIN32)
#include <process.h>
#define QSCAN_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define QSCAN_PROCESS_ID ::getpid()
#endif

namespace {

// What the library's callbacks can reach: they are plain functions that capture nothing, and get
// this as their object pointer. It lives on Run's stack and points to members of the client, so it
// must outlast the library's client made with it.
struct TContext {
  TStationClient::TOnMessage* OnMessage;
  const std::string* TopicStart;
  std::string Filter;
  // -1 while the broker has not answered on this connection, 0 once it has accepted, otherwise its
  // refusal code.
  int ConnAck = -1;
};

}  // namespace

std::string ViewerClientId() {
  // Brokers drop a client when another comes with the same id, so two viewers in one process need
  // different ones. On host "lab7", process 4210, the first id ends in "lab7-4210-1". Atomic, as
  // clients may be made on several threads.
  static std::atomic<unsigned> Made{0};
  std::string Host = HostName();
  // The broker takes at most 23 characters from an old client; a newer one takes more, but a
  // short id is kept short.
  if (Host.size() > 24) Host.resize(24);
  return "quillonscan-view-" + Host + "-" + std::to_string(QSCAN_PROCESS_ID) + "-" +
         std::to_string(Made.fetch_add(1) + 1);
}

TStationClient::TStationClient(TStationClientOptions Options, TOnMessage OnMessage, TOnLink OnLink)
    : FOptions(std::move(Options)), FOnMessage(std::move(OnMessage)), FOnLink(std::move(OnLink)) {
  // Chosen once, so reconnecting, or starting again after Stop, keeps the same id.
  if (FOptions.ClientId.empty()) FOptions.ClientId = ViewerClientId();
}

TStationClient::~TStationClient() { Stop(); }

bool TStationClient::Start(std::string& Error) {
  const std::string& Station = FOptions.Station;
  // '+' and '#' are wildcards in a subscription and would bring in other stations' messages; '/'
  // would add a level.
  if (Station.empty() || Station.find_first_of("+#/") != std::string::npos) {
    Error = "a station name is one topic level, with no '+', '#' or '/'";
    return false;
  }
  // A thread that ended by itself after a refusal is still joinable, so another try needs Stop
  // first.
  if (FThread.joinable()) return true;
  // Set before the thread begins, which reads it without a lock: prefix "lab" and station "s1"
  // give "lab/s1/".
  FTopicStart = FOptions.Url.Prefix + "/" + Station + "/";
  FStop = false;
  FThread = std::thread([this] { Run(); });
  return true;
}

void TStationClient::Stop() {
  FStop = true;
  // Must not be called from a callback: the thread would be joining itself.
  if (FThread.joinable()) FThread.join();
}

void TStationClient::Run() {
  std::string Missing;
  const TClientLibrary* Loaded = LoadClientLibrary(Missing);
  if (Loaded == nullptr) {
    FOnLink(TLinkState::Refused, TPublishFault::None, Missing);
    return;
  }
  const TClientLibrary& Library = *Loaded;
  TContext Context{&FOnMessage, &FTopicStart, FTopicStart + "+", -1};
  // Clean session: nothing is queued for a viewer that is away.
  mosquitto* Client = Library.New(FOptions.ClientId.c_str(), true, &Context);
  if (Client == nullptr) {
    FOnLink(TLinkState::Refused, TPublishFault::None, "the client cannot be made");
    return;
  }
  Library.ConnectCallbackSet(Client, [](mosquitto* Self, void* Object, int Rc) {
    auto& Ctx = *static_cast<TContext*>(Object);
    Ctx.ConnAck = Rc;
    // Subscribed in this callback because a clean session forgets its subscriptions with the
    // connection, so each new one has to ask again.
    if (Rc == 0) ClientLibrary().Subscribe(Self, nullptr, Ctx.Filter.c_str(), 1);
  });
  Library.MessageCallbackSet(
      Client, [](mosquitto*, void* Object, const mosquitto_message* Message) {
        auto& Ctx = *static_cast<TContext*>(Object);
        // A view into the library's message, which is freed once the callback returns: a receiver
        // that keeps the kind or the payload must copy it.
        const std::string_view Topic(Message->topic);
        if (!Topic.starts_with(*Ctx.TopicStart)) return;
        (*Ctx.OnMessage)(Topic.substr(Ctx.TopicStart->size()),
                         std::string_view(static_cast<const char*>(Message->payload),
                                          static_cast<std::size_t>(Message->payloadlen)));
      });
  if (std::string Error;
      !SetUpClient(Client, FOptions.Url, FOptions.Login, FOptions.CaFile, Error)) {
    FOnLink(TLinkState::Refused, TPublishFault::TlsRefused, Error);
    Library.Destroy(Client);
    return;
  }
  // Only tells the receiver; the loop goes on unless the caller breaks out of it.
  const auto Refuse = [&](TPublishFault Fault, const std::string& Why) {
    FOnLink(TLinkState::Refused, Fault, Why);
  };
  auto Wait = FOptions.FirstRetry;
  // Waits in short steps, so Stop is heard at once.
  const auto Pause = [&] {
    const auto Until = std::chrono::steady_clock::now() + Wait;
    while (!FStop && std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // With the default options the waits are 200, 400, 800, 1600, 3200 and then 5000 ms each time.
    Wait = std::min(Wait * 2, FOptions.LastRetry);
  };
  bool Socket = false;     // a connection made, its answer awaited or heard
  bool Announced = false;  // Connected told
  FOnLink(TLinkState::Connecting, TPublishFault::None, "");
  while (!FStop) {
    if (!Socket) {
      const int Rc = Library.Connect(Client, FOptions.Url.Host.c_str(), FOptions.Url.Port, 30);
      if (Rc == MOSQ_ERR_TLS) {
        Refuse(TPublishFault::TlsRefused, CertificateRefusedText(FOptions.CaFile));
        break;
      }
      if (Rc != MOSQ_ERR_SUCCESS) {
        FOnLink(TLinkState::Connecting, TPublishFault::None, Library.StrError(Rc));
        Pause();
        continue;
      }
      Socket = true;
    }
    // Waits up to 100 ms for traffic and runs the callbacks, so Stop is noticed about that soon.
    const int Rc = Library.Loop(Client, 100, 1);
    // Looked at before Rc: a broker closes the connection after refusing a login, and Rc alone
    // would look like a lost link to be tried again.
    if (ConnAckFault(Context.ConnAck) != TPublishFault::None) {
      Refuse(ConnAckFault(Context.ConnAck), ConnAckText(Context.ConnAck));
      break;
    }
    // Final only before the broker has accepted. On a connection already accepted, a TLS error
    // counts as a lost link and is tried again below.
    if (Rc == MOSQ_ERR_TLS && Context.ConnAck != 0) {
      Refuse(TPublishFault::TlsRefused, CertificateRefusedText(FOptions.CaFile));
      break;
    }
    if (Rc != MOSQ_ERR_SUCCESS) {
      Socket = false;
      // Forgets the old answer; a 0 left here would announce the next connection before its broker
      // had spoken.
      Context.ConnAck = -1;
      // Told only if Connected was, so a broker that keeps failing before its answer does not
      // repeat the message.
      if (Announced) FOnLink(TLinkState::Connecting, TPublishFault::None, Library.StrError(Rc));
      Announced = false;
      Pause();
    } else if (Context.ConnAck == 0 && !Announced) {
      Announced = true;
      Wait = FOptions.FirstRetry;
      FOnLink(TLinkState::Connected, TPublishFault::None, "");
    }
  }
  if (Socket) {
    Library.Disconnect(Client);
    // One more short turn lets the disconnect go out before the client is destroyed.
    Library.Loop(Client, 10, 1);
  }
  Library.Destroy(Client);
}
