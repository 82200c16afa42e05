// Components with an owner: an owner destroys every component it owns, the last created first.
#pragma once

#include "Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFormBindings;
class TQueueContext;
struct TPropertyValue;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const {
    return FComponents.at(static_cast<std::size_t>(Index));
  }

  // Gives the component its last word (BeforeDestruction), then deletes it. Owners destroy what
  // they own this way.
  static void Free(TComponent* Component);

  // Sets a property named in a form description; throws TFormDescriptionError on a bad value
  // and returns false for a name the component does not know.
  virtual bool SetProperty(const std::string& Name, const TPropertyValue& Value,
                           const TFormBindings& Bindings);

 protected:
  // Runs before any destructor, while the whole object still exists: events that need the
  // derived class (a form's OnDestroy) fire here.
  virtual void BeforeDestruction() {}
  void DestroyComponents();

 private:
  TComponent* FOwner;
  std::vector<TComponent*> FComponents;
  std::string FName;
};

// Runs code on the main thread, later, from any thread. Calls still waiting when the queue is
// destroyed are dropped, so a call never reaches an owner that has gone; the threads that
// queue must have stopped by then.
class TMainThreadQueue : public TComponent {
 public:
  explicit TMainThreadQueue(TComponent* AOwner);
  ~TMainThreadQueue() override;

  // Thread-safe. The code runs through Dispatch, as other events do, in the order queued.
  void Queue(std::function<void()> Code);

 private:
  std::unique_ptr<TQueueContext> FContext;
};
