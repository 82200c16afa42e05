#pragma once
// The broker's own program, run for a test on the loopback at a free port with a config of its
// own in a fresh folder: open to all, behind a password file, or TLS from a CA made here. A
// client in the test hears what is published.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TempFolder.h"

struct mosquitto;

struct TBrokerSetup {
  std::string User, Password;  // a user: anonymous clients are refused
  bool Tls = false;
};

class TTestBroker {
 public:
  explicit TTestBroker(TBrokerSetup Setup = {});
  ~TTestBroker();

  uint16_t Port() const { return FPort; }
  // The CA that signed the broker's certificate, and one that did not.
  std::string CaFile() const { return (FFolder.Path() / "ca.crt").string(); }
  std::string OtherCaFile() const { return (FFolder.Path() / "other-ca.crt").string(); }
  std::string Folder() const { return FFolder.Path().string(); }

  // True once it takes connections.
  bool Start();
  void Stop();

 private:
  TTempFolder FFolder;
  TBrokerSetup FSetup;
  uint16_t FPort = 0;
  pid_t FPid = -1;
};

struct THeard {
  std::string Topic;
  std::string Payload;
  bool Retained = false;
};

// Subscribes to Filter on an open broker and keeps each message heard.
class TListener {
 public:
  TListener(uint16_t Port, const std::string& Filter);
  ~TListener();

  std::vector<THeard> Heard() const;
  // Waits until Done holds of what was heard; false after the timeout.
  bool WaitFor(const std::function<bool(const std::vector<THeard>&)>& Done,
               std::chrono::milliseconds Timeout = std::chrono::seconds(20));
  bool Subscribed() const;

 private:
  static void OnMessage(mosquitto*, void* Object, const struct mosquitto_message* Message);
  static void OnSubscribe(mosquitto*, void* Object, int, int, const int*);

  mosquitto* FClient = nullptr;
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<THeard> FHeard;
  bool FSubscribed = false;
  std::string FFilter;
};

// A free port on the loopback, as the system hands one out.
uint16_t FreeLoopbackPort();
