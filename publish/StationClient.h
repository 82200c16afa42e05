#pragma once
// One station's messages for a viewer: PREFIX/STATION/{meta,state,scans,events} heard at QoS 1
// in a clean session (a viewer wants nothing kept for it while away) under a client id of its
// own. A thread of the client's own runs the broker's client and hands each message on as it
// comes, so the receiver must take it from that thread; it connects again with growing waits
// until Stop, and gives up only on a refused login or certificate.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "BrokerUrl.h"
#include "Credentials.h"
#include "Publisher.h"

struct TStationClientOptions {
  TBrokerUrl Url;  // Prefix: the levels above the station
  std::optional<TCredentials> Login;
  std::string Station;
  std::string ClientId;  // empty: ViewerClientId()
  std::string CaFile;    // mqtts: the CA to trust; empty: the system's
  std::chrono::milliseconds FirstRetry{200};
  std::chrono::milliseconds LastRetry{5000};
};

enum class TLinkState {
  Connecting,  // no broker yet, or lost and trying again
  Connected,
  Refused,  // the fault says why; no more tries
};

// "quillonscan-view-<host>-<process>-<n>": one per client made, never a recorder's.
std::string ViewerClientId();

class TStationClient {
 public:
  // On the client's thread: a message under the station (Kind: its topic's last level), and the
  // link's changes with the client's words on them.
  using TOnMessage = std::function<void(std::string_view Kind, std::string_view Payload)>;
  using TOnLink =
      std::function<void(TLinkState State, TPublishFault Fault, const std::string& Why)>;

  TStationClient(TStationClientOptions Options, TOnMessage OnMessage, TOnLink OnLink);
  // Stops.
  ~TStationClient();
  TStationClient(const TStationClient&) = delete;
  TStationClient& operator=(const TStationClient&) = delete;

  // False with Error when the client cannot be made (a station name with a wildcard...).
  bool Start(std::string& Error);
  // Disconnects and joins the thread; no callback comes after it returns.
  void Stop();

  const TStationClientOptions& Options() const { return FOptions; }

 private:
  void Run();

  TStationClientOptions FOptions;
  TOnMessage FOnMessage;
  TOnLink FOnLink;
  std::string FTopicStart;  // "PREFIX/STATION/"
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
