#include "Classes.h"

#include "QtSupport.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>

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

TMainThreadQueue::TMainThreadQueue(TComponent* AOwner)
    : TComponent(AOwner), FContext(std::make_unique<QObject>()) {}

TMainThreadQueue::~TMainThreadQueue() = default;

void TMainThreadQueue::Queue(std::function<void()> Code) {
  // A queued call to a context object: Qt drops it if the context is deleted first.
  QMetaObject::invokeMethod(
      FContext.get(), [Code = std::move(Code)] { Dispatch(Code); }, Qt::QueuedConnection);
}
