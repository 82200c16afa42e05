#include "EndRequests.h"

#include <QCoreApplication>

#ifdef _WIN32

#include <windows.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>

namespace {

// Windows sends WM_ENDSESSION to each top-level window and may end the process once it is
// answered, so the handler runs within it. Asking whether the session may end
// (WM_QUERYENDSESSION) is left to the default answer, yes.
class TSessionEndFilter final : public QAbstractNativeEventFilter {
 public:
  explicit TSessionEndFilter(TEndRequests::THandler Handler) : FHandler(std::move(Handler)) {}

  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr* Result) override {
    if (Type != "windows_generic_MSG") return false;
    const auto* Msg = static_cast<const MSG*>(Message);
    if (Msg->message != WM_ENDSESSION || Msg->wParam == FALSE) return false;
    FHandler(0, true);
    *Result = 0;
    return true;
  }

 private:
  TEndRequests::THandler FHandler;
};

}  // namespace

struct TEndRequests::TState {
  std::unique_ptr<TSessionEndFilter> Filter;
};

TEndRequests::TEndRequests(THandler Handler) : FState(std::make_unique<TState>()) {
  FState->Filter = std::make_unique<TSessionEndFilter>(std::move(Handler));
  QCoreApplication::instance()->installNativeEventFilter(FState->Filter.get());
}

TEndRequests::~TEndRequests() { Stop(false); }

void TEndRequests::Stop(bool /*Ending*/) {
  if (!FState->Filter) return;
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(FState->Filter.get());
  FState->Filter.reset();
}

#else

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace {

constexpr std::array<int, 3> EndSignals = {SIGINT, SIGTERM, SIGHUP};

// The pipe's write end while the handler is installed, -1 otherwise.
volatile std::sig_atomic_t SignalPipe = -1;

extern "C" void OnEndSignal(int Signal) {
  // The event loop does the rest; a full pipe already holds a request.
  const int SavedErrno = errno;
  const auto Byte = static_cast<unsigned char>(Signal);
  [[maybe_unused]] const ssize_t Written = ::write(SignalPipe, &Byte, 1);
  errno = SavedErrno;
}

}  // namespace

struct TEndRequests::TState {
  std::array<int, 2> Pipe = {-1, -1};
  std::array<struct sigaction, EndSignals.size()> Previous{};
  std::array<bool, EndSignals.size()> Caught{};
  std::unique_ptr<QSocketNotifier> Notifier;
};

TEndRequests::TEndRequests(THandler Handler) : FState(std::make_unique<TState>()) {
  TState& State = *FState;
  if (::pipe2(State.Pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot watch for signals");
  State.Notifier = std::make_unique<QSocketNotifier>(State.Pipe[0], QSocketNotifier::Read);
  QObject::connect(State.Notifier.get(), &QSocketNotifier::activated,
                   [&State, Handler = std::move(Handler)] {
                     std::array<unsigned char, 16> Bytes{};
                     int First = 0;
                     ssize_t Count = 0;
                     while ((Count = ::read(State.Pipe[0], Bytes.data(), Bytes.size())) > 0)
                       if (First == 0) First = Bytes[0];
                     if (First != 0) Handler(128 + First, false);
                   });
  SignalPipe = State.Pipe[1];
  struct sigaction Action {};
  Action.sa_handler = OnEndSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (std::size_t I = 0; I < EndSignals.size(); ++I) {
    ::sigaction(EndSignals[I], nullptr, &State.Previous[I]);
    // A hang-up ignored by whoever started the program (nohup) stays ignored.
    if (EndSignals[I] == SIGHUP && State.Previous[I].sa_handler == SIG_IGN) continue;
    State.Caught[I] = ::sigaction(EndSignals[I], &Action, nullptr) == 0;
  }
}

TEndRequests::~TEndRequests() { Stop(false); }

void TEndRequests::Stop(bool Ending) {
  TState& State = *FState;
  if (State.Pipe[0] < 0) return;
  State.Notifier.reset();
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  for (std::size_t I = 0; I < EndSignals.size(); ++I)
    if (State.Caught[I]) ::sigaction(EndSignals[I], Ending ? &Ignore : &State.Previous[I], nullptr);
  // The handler no longer runs, so its descriptor cannot outlive the pipe.
  SignalPipe = -1;
  ::close(State.Pipe[0]);
  ::close(State.Pipe[1]);
  State.Pipe = {-1, -1};
}

#endif
