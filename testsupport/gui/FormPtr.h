// A form owned by a test: every way out of the test, a failed assertion included, frees it as
// its owner would (OnDestroy first), so no form outlives its test.
#pragma once

#include "Forms.h"

#include <memory>
#include <utility>

struct TFreeComponent {
  void operator()(TComponent* Component) const { TComponent::Free(Component); }
};

template <class F>
using TFormPtr = std::unique_ptr<F, TFreeComponent>;

// Creates and loads a form of class F with no owner; further arguments go to its constructor.
template <class F, class... TArgs>
TFormPtr<F> MakeForm(TArgs&&... Args) {
  return TFormPtr<F>(CreateForm<F>(nullptr, std::forward<TArgs>(Args)...));
}
