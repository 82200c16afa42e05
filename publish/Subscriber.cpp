#include "Subscriber.h"

#include <mosquitto.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

struct TContext {
  TStationRecorder* Recorder;
  std::string Filter;
  int ConnAck = -1;
};

}  // namespace

std::string ClientIdForFolder(const std::string& Folder) {
  std::error_code Ec;
  const std::string Path = std::filesystem::weakly_canonical(Folder, Ec).string();
  uint64_t Hash = 14695981039346656037ull;  // FNV-1a: the same on every build
  for (const char C : Ec ? Folder : Path) {
    Hash ^= static_cast<unsigned char>(C);
    Hash *= 1099511628211ull;
  }
  char Text[17];
  std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Hash));
  return std::string("quillonscan-rec-") + Text;
}

TPublishFault RunSubscriber(const TSubscribeOptions& Options, TStationRecorder& Recorder,
                            const std::function<bool()>& Stop, std::string& Error) {
  mosquitto_lib_init();
  TContext Context{&Recorder, Options.Url.Prefix + "/+/+", -1};
  mosquitto* Client = mosquitto_new(Options.ClientId.c_str(), false, &Context);
  if (Client == nullptr) {
    Error = "cannot make the client";
    return TPublishFault::None;
  }
  mosquitto_connect_callback_set(Client, [](mosquitto* Self, void* Object, int Rc) {
    auto& Ctx = *static_cast<TContext*>(Object);
    Ctx.ConnAck = Rc;
    if (Rc == 0) mosquitto_subscribe(Self, nullptr, Ctx.Filter.c_str(), 1);
  });
  mosquitto_message_callback_set(
      Client, [](mosquitto*, void* Object, const mosquitto_message* Message) {
        static_cast<TContext*>(Object)->Recorder->Message(
            Message->topic, std::string_view(static_cast<const char*>(Message->payload),
                                             static_cast<std::size_t>(Message->payloadlen)));
      });
  if (Options.Login)
    mosquitto_username_pw_set(
        Client, Options.Login->User.c_str(),
        Options.Login->Password.empty() ? nullptr : Options.Login->Password.c_str());
  if (Options.Url.Tls)
    mosquitto_tls_set(Client, Options.CaFile.empty() ? nullptr : Options.CaFile.c_str(),
                      Options.CaFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr,
                      nullptr);
  TPublishFault Fault = TPublishFault::None;
  auto Wait = std::chrono::milliseconds(200);
  bool Connected = false;
  while (!Stop()) {
    if (!Connected) {
      const int Rc = mosquitto_connect(Client, Options.Url.Host.c_str(), Options.Url.Port, 30);
      if (Rc == MOSQ_ERR_TLS) {
        Fault = TPublishFault::TlsRefused;
        Error = "the broker's certificate did not verify";
        break;
      }
      if (Rc != MOSQ_ERR_SUCCESS) {
        std::this_thread::sleep_for(Wait);
        Wait = std::min(Wait * 2, std::chrono::milliseconds(10000));
        continue;
      }
      Connected = true;
    }
    const int Rc = mosquitto_loop(Client, 100, 1);
    if (Context.ConnAck == 4 || Context.ConnAck == 5) {
      Fault = TPublishFault::LoginRefused;
      Error =
          std::string("the broker refused the login: ") + mosquitto_connack_string(Context.ConnAck);
      break;
    }
    if (Rc == MOSQ_ERR_TLS && Context.ConnAck != 0) {
      Fault = TPublishFault::TlsRefused;
      Error = "the broker's certificate did not verify";
      break;
    }
    if (Rc != MOSQ_ERR_SUCCESS) {
      Connected = false;
      Context.ConnAck = -1;
    } else if (Context.ConnAck == 0) {
      Wait = std::chrono::milliseconds(200);
    }
  }
  if (Connected) {
    mosquitto_disconnect(Client);
    mosquitto_loop(Client, 10, 1);
  }
  mosquitto_destroy(Client);
  return Fault;
}
