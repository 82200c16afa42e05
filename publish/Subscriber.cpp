/*
 * Runs an MQTT client on the caller's thread and feeds what it hears to a TStationRecorder.
 * Connect only opens the link: the broker's answer and the messages arrive in callbacks run from
 * inside Loop, which share a TContext with the code around it. After each Loop that code reads the
 * stored answer and goes on, reconnects or ends with a fault. ClientIdForFolder derives the id
 * under which a later run finds its session again.
 */
#include "Subscriber.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "ClientLibrary.h"
#include "ClientSetup.h"

namespace {

struct TContext {
  TStationRecorder* Recorder;
  std::string Filter;
  // -1 until the broker answers on the present connection, 0 once it accepts.
  int ConnAck = -1;
};

}  // namespace

std::string ClientIdForFolder(const std::string& Folder) {
  std::error_code Ec;
  // Relative and absolute spellings of one folder come to the same text, hence the same id; a
  // folder not yet made resolves too.
  const std::string Path = std::filesystem::weakly_canonical(Folder, Ec).string();
  uint64_t Hash = 14695981039346656037ull;  // FNV-1a: the same on every build
  for (const char C : Ec ? Folder : Path) {
    Hash ^= static_cast<unsigned char>(C);
    Hash *= 1099511628211ull;
  }
  // Sixteen hex digits for 64 bits, and the ending zero.
  char Text[17];
  std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Hash));
  return std::string("quillonscan-rec-") + Text;
}

TPublishFault RunSubscriber(const TSubscribeOptions& Options, TStationRecorder& Recorder,
                            const std::function<bool()>& Stop, std::string& Error) {
  const TClientLibrary* Loaded = LoadClientLibrary(Error);
  if (Loaded == nullptr) return TPublishFault::None;
  const TClientLibrary& Library = *Loaded;
  // Prefix plant gives plant/+/+, which matches plant/STATION/KIND and nothing shallower or
  // deeper. The context must outlive the client, which keeps its address.
  TContext Context{&Recorder, Options.Url.Prefix + "/+/+", -1};
  mosquitto* Client = Library.New(Options.ClientId.c_str(), false, &Context);
  if (Client == nullptr) {
    Error = "cannot make the client";
    return TPublishFault::None;
  }
  Library.ConnectCallbackSet(Client, [](mosquitto* Self, void* Object, int Rc) {
    auto& Ctx = *static_cast<TContext*>(Object);
    Ctx.ConnAck = Rc;
    // Done on each accepted connection, so a reconnection subscribes again.
    if (Rc == 0) ClientLibrary().Subscribe(Self, nullptr, Ctx.Filter.c_str(), 1);
  });
  Library.MessageCallbackSet(
      Client, [](mosquitto*, void* Object, const mosquitto_message* Message) {
        static_cast<TContext*>(Object)->Recorder->Message(
            Message->topic, std::string_view(static_cast<const char*>(Message->payload),
                                             static_cast<std::size_t>(Message->payloadlen)));
      });
  if (!SetUpClient(Client, Options.Url, Options.Login, Options.CaFile, Error)) {
    Library.Destroy(Client);
    return TPublishFault::TlsRefused;
  }
  TPublishFault Fault = TPublishFault::None;
  auto Wait = std::chrono::milliseconds(200);
  bool Connected = false;
  while (!Stop()) {
    if (!Connected) {
      const int Rc = Library.Connect(Client, Options.Url.Host.c_str(), Options.Url.Port, 30);
      if (Rc == MOSQ_ERR_TLS) {
        Fault = TPublishFault::TlsRefused;
        Error = CertificateRefusedText(Options.CaFile);
        break;
      }
      if (Rc != MOSQ_ERR_SUCCESS) {
        std::this_thread::sleep_for(Wait);
        // Failed connections wait 200 ms, 400, 800 and so on to 6400, then 10000 each time.
        Wait = std::min(Wait * 2, std::chrono::milliseconds(10000));
        continue;
      }
      Connected = true;
    }
    const int Rc = Library.Loop(Client, 100, 1);
    if (ConnAckFault(Context.ConnAck) != TPublishFault::None) {
      Fault = ConnAckFault(Context.ConnAck);
      Error = ConnAckText(Context.ConnAck);
      break;
    }
    // Before the broker has accepted, a TLS error ends the run; afterwards it counts as a lost
    // link and is retried below.
    if (Rc == MOSQ_ERR_TLS && Context.ConnAck != 0) {
      Fault = TPublishFault::TlsRefused;
      Error = CertificateRefusedText(Options.CaFile);
      break;
    }
    if (Rc != MOSQ_ERR_SUCCESS) {
      Connected = false;
      // Forgets the old answer, or a 0 from the lost connection would pass for the next one's.
      Context.ConnAck = -1;
    } else if (Context.ConnAck == 0) {
      Wait = std::chrono::milliseconds(200);
    }
  }
  if (Connected) {
    Library.Disconnect(Client);
    Library.Loop(Client, 10, 1);
  }
  Library.Destroy(Client);
  return Fault;
}
