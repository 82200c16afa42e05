/*
 * Runs a real mosquitto process and a subscribing client, so that tests work over actual
 * connections. The constructor writes what the broker reads (config, password file, certificates)
 * into the folder; Start then forks the process and polls its port, and Stop ends and reaps it,
 * with FPid above zero while a child is held. The listener's callbacks run on the client library's
 * network thread and share the heard messages and the subscribed flag with the test's thread under
 * FMutex, FChanged waking whoever waits.
 */
#include "TestBroker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

bool Run(const std::string& Command) { return std::system(Command.c_str()) == 0; }

// Probes by a full TCP connect and closes at once: nothing is sent, so this shows only that
// something listens on the port.
bool CanConnect(uint16_t Port) {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool Ok = ::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  ::close(Socket);
  return Ok;
}

}  // namespace

// Binds to port 0, which the zeroed Address holds, so the system picks a free port; getsockname
// then reads back which one. The socket is closed before returning so that the broker can bind the
// port itself.
uint16_t FreeLoopbackPort() {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  socklen_t Size = sizeof Address;
  ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size);
  ::close(Socket);
  return ntohs(Address.sin_port);
}

TTestBroker::TTestBroker(TBrokerSetup Setup) : FSetup(std::move(Setup)), FPort(FreeLoopbackPort()) {
  const std::string Dir = Folder();
  std::ofstream Config(Dir + "/mosquitto.conf");
  Config << "listener " << FPort << " 127.0.0.1\n"
         << "persistence false\n"
         // Run as root, it would become another user who cannot read this folder.
         << "user " << ::getpwuid(::getuid())->pw_name << "\n"
         << "log_dest file " << Dir << "/broker.log\n";
  // Without a user the broker must be told to accept anonymous clients; with one, the password
  // file has to exist before the broker starts, so it is made here.
  if (FSetup.User.empty()) {
    Config << "allow_anonymous true\n";
  } else {
    if (!Run("mosquitto_passwd -b -c '" + Dir + "/passwd' '" + FSetup.User + "' '" +
             FSetup.Password + "'"))
      throw std::runtime_error("mosquitto_passwd failed");
    Config << "allow_anonymous false\npassword_file " << Dir << "/passwd\n";
  }
  if (FSetup.Tls) {
    const std::string Quiet = " >/dev/null 2>&1";
    // Makes a self-signed CA, key and certificate named after Name. The key is left unencrypted
    // (-nodes), so no passphrase is asked for when it signs.
    const auto MakeCa = [&](const std::string& Name) {
      return Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + Name +
                 " test CA' -keyout '" + Dir + "/" + Name + ".key' -out '" + Dir + "/" + Name +
                 ".crt'" + Quiet);
    };
    std::ofstream(Dir + "/san.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    // The order matters: the CA must exist before it can sign the server's request. The second CA
    // signs nothing and serves as the one a client should not accept this broker by.
    if (!MakeCa("ca") || !MakeCa("other-ca") ||
        !Run("openssl req -newkey rsa:2048 -nodes -subj '/CN=localhost' -keyout '" + Dir +
             "/server.key' -out '" + Dir + "/server.csr'" + Quiet) ||
        !Run("openssl x509 -req -in '" + Dir + "/server.csr' -CA '" + Dir + "/ca.crt' -CAkey '" +
             Dir + "/ca.key' -CAcreateserial -days 2 -extfile '" + Dir + "/san.ext' -out '" + Dir +
             "/server.crt'" + Quiet))
      throw std::runtime_error("openssl failed");
    Config << "cafile " << Dir << "/ca.crt\ncertfile " << Dir << "/server.crt\nkeyfile " << Dir
           << "/server.key\n";
  }
}

TTestBroker::~TTestBroker() { Stop(); }

bool TTestBroker::Start() {
  if (FPid > 0) return true;
  const std::string Config = Folder() + "/mosquitto.conf";
  FPid = ::fork();
  if (FPid == 0) {
    // What it says before its log opens goes beside the log, not into the test's output.
    const std::string Out = Folder() + "/broker.out";
    const int Fd = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (Fd >= 0) {
      ::dup2(Fd, 1);
      ::dup2(Fd, 2);
    }
    ::execlp("mosquitto", "mosquitto", "-c", Config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Polls every 10 ms for up to 10 seconds, as the broker needs a moment between the fork and
  // listening.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < Until) {
    if (CanConnect(FPort)) return true;
    int Status = 0;
    // A child that has already exited, on a bad config or with 127 when mosquitto could not be
    // run, ends the wait early. This call reaps it, so FPid is reset to keep Stop from signalling
    // a process id no longer ours.
    if (::waitpid(FPid, &Status, WNOHANG) == FPid) {
      FPid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Blocks until the broker has exited. The config and port stay as they were, so Start can bring it
// up again; a second Stop does nothing.
void TTestBroker::Stop() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  int Status = 0;
  ::waitpid(FPid, &Status, 0);
  FPid = -1;
}

// Returns once the broker has confirmed the subscription or 10 seconds have passed; Subscribed
// tells which. A test that publishes after a confirmed subscription cannot be too early for it.
TListener::TListener(uint16_t Port, const std::string& Filter) : FFilter(Filter) {
  mosquitto_lib_init();
  FClient = mosquitto_new(nullptr, true, this);
  mosquitto_message_callback_set(FClient, OnMessage);
  mosquitto_subscribe_callback_set(FClient, OnSubscribe);
  // Subscribing from the connect callback, not after the connect call, waits for the broker's
  // acceptance and also renews the subscription after a reconnect.
  mosquitto_connect_callback_set(FClient, [](mosquitto* Client, void* Object, int Rc) {
    if (Rc == 0)
      mosquitto_subscribe(Client, nullptr, static_cast<TListener*>(Object)->FFilter.c_str(), 1);
  });
  mosquitto_connect(FClient, "127.0.0.1", Port, 30);
  mosquitto_loop_start(FClient);
  std::unique_lock Lock(FMutex);
  FChanged.wait_for(Lock, std::chrono::seconds(10), [&] { return FSubscribed; });
}

TListener::~TListener() {
  // Disconnecting lets the network thread finish, and the unforced loop stop joins it. Only then
  // may the client be destroyed, since callbacks use both it and this object.
  mosquitto_disconnect(FClient);
  mosquitto_loop_stop(FClient, false);
  mosquitto_destroy(FClient);
}

bool TListener::Subscribed() const {
  const std::lock_guard Lock(FMutex);
  return FSubscribed;
}

void TListener::OnSubscribe(mosquitto*, void* Object, int, int, const int*) {
  auto& Self = *static_cast<TListener*>(Object);
  {
    const std::lock_guard Lock(Self.FMutex);
    Self.FSubscribed = true;
  }
  Self.FChanged.notify_all();
}

void TListener::OnMessage(mosquitto*, void* Object, const mosquitto_message* Message) {
  auto& Self = *static_cast<TListener*>(Object);
  {
    const std::lock_guard Lock(Self.FMutex);
    // Topic and payload are copied because the library frees the message after the callback. The
    // payload is taken by its length, as it has no terminating null.
    Self.FHeard.push_back(THeard{Message->topic,
                                 std::string(static_cast<const char*>(Message->payload),
                                             static_cast<std::size_t>(Message->payloadlen)),
                                 Message->retain});
  }
  Self.FChanged.notify_all();
}

std::vector<THeard> TListener::Heard() const {
  const std::lock_guard Lock(FMutex);
  return FHeard;
}

// Done is tested at once and again at each wake-up, so messages heard before the call count too.
// It runs with FMutex held and must not call Heard or Subscribed on this listener, which would
// deadlock.
bool TListener::WaitFor(const std::function<bool(const std::vector<THeard>&)>& Done,
                        std::chrono::milliseconds Timeout) {
  std::unique_lock Lock(FMutex);
  return FChanged.wait_for(Lock, Timeout, [&] { return Done(FHeard); });
}
