// Components with an owner: an owner destroys every component it owns, the last created first.
#pragma once

#include "Types.h"

#include <string>
#include <vector>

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
  TComponent* Components(int Index) const { return FComponents.at(static_cast<std::size_t>(Index)); }

  // Gives the component its last word (BeforeDestruction), then deletes it. Owners destroy what
  // they own this way.
  static void Free(TComponent* Component);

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
