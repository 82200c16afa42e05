#include "Classes.h"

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
