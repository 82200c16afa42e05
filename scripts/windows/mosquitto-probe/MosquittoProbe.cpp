// Proves the Windows builds' MQTT client library end to end: connects to a broker, optionally
// over TLS with a given CA, publishes one message at QoS 1 from the library's own network
// thread and waits for the broker's acknowledgement.
//   mosquitto_probe <host> <port> <topic> <message> [<CA file>]
// Exits 0 once the broker acknowledged the message, 1 on any failure, 2 on wrong arguments.
#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct TProbeState {
  std::mutex Mutex;
  std::condition_variable Changed;
  int ConnectResult = -1;  // -1 until the broker answers
  int PublishedMid = -1;
};

void OnConnect(mosquitto*, void* obj, int rc) {
  auto* state = static_cast<TProbeState*>(obj);
  std::lock_guard lock(state->Mutex);
  state->ConnectResult = rc;
  state->Changed.notify_all();
}

void OnPublish(mosquitto*, void* obj, int mid) {
  auto* state = static_cast<TProbeState*>(obj);
  std::lock_guard lock(state->Mutex);
  state->PublishedMid = mid;
  state->Changed.notify_all();
}

int Fail(const char* what, int rc) {
  std::fprintf(stderr, "%s: %s\n", what, mosquitto_strerror(rc));
  return 1;
}

// Runs the network loop on this thread until the broker answers the connection: a failed TLS
// handshake comes back from here at once, where the library's own thread would retry it.
int AwaitConnection(mosquitto* client, TProbeState& state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const int rc = mosquitto_loop(client, 100, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      return rc;
    }
    std::lock_guard lock(state.Mutex);
    if (state.ConnectResult >= 0) {
      return MOSQ_ERR_SUCCESS;
    }
  }
  return MOSQ_ERR_TIMEOUT;
}

// Runs with the library initialised; the caller cleans it up.
int Probe(const char* host, int port, const char* topic, const std::string& message,
          const char* caFile) {
  TProbeState state;
  mosquitto* client = mosquitto_new("quillonscan-probe", true, &state);
  if (client == nullptr) {
    std::fprintf(stderr, "mosquitto_new failed\n");
    return 1;
  }
  mosquitto_connect_callback_set(client, OnConnect);
  mosquitto_publish_callback_set(client, OnPublish);
  int result = 1;
  int rc = MOSQ_ERR_SUCCESS;
  if (caFile != nullptr && (rc = mosquitto_tls_set(client, caFile, nullptr, nullptr, nullptr,
                                                   nullptr)) != MOSQ_ERR_SUCCESS) {
    result = Fail("mosquitto_tls_set", rc);
  } else if ((rc = mosquitto_connect(client, host, port, 30)) != MOSQ_ERR_SUCCESS) {
    result = Fail("mosquitto_connect", rc);
  } else if ((rc = AwaitConnection(client, state)) != MOSQ_ERR_SUCCESS) {
    result = Fail("no connection", rc);
  } else if (state.ConnectResult != 0) {
    std::fprintf(stderr, "connection refused: %s\n", mosquitto_connack_string(state.ConnectResult));
  } else if ((rc = mosquitto_loop_start(client)) != MOSQ_ERR_SUCCESS) {
    result = Fail("mosquitto_loop_start", rc);
  } else {
    // From here the library's own thread runs the connection.
    int mid = -1;
    rc = mosquitto_publish(client, &mid, topic, static_cast<int>(message.size()), message.data(), 1,
                           false);
    if (rc != MOSQ_ERR_SUCCESS) {
      result = Fail("mosquitto_publish", rc);
    } else {
      std::unique_lock lock(state.Mutex);
      if (state.Changed.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return state.PublishedMid == mid; })) {
        result = 0;
      } else {
        std::fprintf(stderr, "the broker never acknowledged message %d\n", mid);
      }
    }
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
  }
  mosquitto_destroy(client);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s <host> <port> <topic> <message> [<CA file>]\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[2]);
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "not a port: %s\n", argv[2]);
    return 2;
  }
  int major = 0;
  int minor = 0;
  int revision = 0;
  mosquitto_lib_version(&major, &minor, &revision);
  std::printf("libmosquitto %d.%d.%d\n", major, minor, revision);
  int rc = mosquitto_lib_init();
  if (rc != MOSQ_ERR_SUCCESS) {
    return Fail("mosquitto_lib_init", rc);
  }
  const int result = Probe(argv[1], port, argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
  mosquitto_lib_cleanup();
  return result;
}
