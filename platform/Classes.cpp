#include "Classes.h"

#include "QtSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <deque>
#include <mutex>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner != nullptr) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner != nullptr) std::erase(FOwner->FComponents, this);
}

void TComponent::DestroyComponents() {
  // Each component leaves this list as it is destroyed.
  while (!FComponents.empty()) Free(FComponents.back());
}

void TComponent::Free(TComponent* Component) {
  if (Component == nullptr) return;
  Component->BeforeDestruction();
  delete Component;
}

bool TComponent::SetProperty(const std::string& /*Name*/, const TPropertyValue& /*Value*/,
                             const TFormBindings& /*Bindings*/) {
  return false;
}

// ---- TMainThreadQueue ----

// The calls cross threads under a mutex of our own; the event posted for each only wakes the
// main thread and carries nothing. Qt's event queue locks with futexes that a race checker
// cannot see, so nothing made on the queuing thread is read through it.
class TQueueContext final : public QObject {
 public:
  void Add(std::function<void()> Code) {
    {
      const std::lock_guard Lock(FMutex);
      FCalls.push_back(std::move(Code));
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }

 protected:
  // One call per event, taken before it runs: a call that opens a modal loop lets the next
  // ones run inside it, each once, in order.
  void customEvent(QEvent* /*Event*/) override {
    std::function<void()> Code;
    {
      const std::lock_guard Lock(FMutex);
      if (FCalls.empty()) return;
      Code = std::move(FCalls.front());
      FCalls.pop_front();
    }
    Dispatch(Code);
  }

 private:
  std::mutex FMutex;
  std::deque<std::function<void()>> FCalls;
};

TMainThreadQueue::TMainThreadQueue(TComponent* AOwner)
    : TComponent(AOwner), FContext(std::make_unique<TQueueContext>()) {}

// Qt drops the wake-ups still posted to the context, and the calls go with it.
TMainThreadQueue::~TMainThreadQueue() = default;

void TMainThreadQueue::Queue(std::function<void()> Code) { FContext->Add(std::move(Code)); }
