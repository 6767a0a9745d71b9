#pragma once
// TComponent: the ownership tree. An owner holds what it owns and destroys
// it, last created first; freeing a component asks its owner to destroy it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Types.h"

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Calls an event's handler, if it has one, through a copy: a handler may
// free the object that holds the event (its sender, or the sender's owner),
// and what it captured must outlive it. Nothing of the sender is touched
// after the handler returns.
template <class Event, class... Args>
void RaiseEvent(const Event& event, Args... args) {
  if (!event) return;
  const Event handler = event;
  handler(args...);
}

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner) : owner_(owner) {}
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  AnsiString Name;

  // Destroys this component through its owner. The component must have one.
  void Free();

  // Takes ownership of a component created with this one as its owner.
  template <class T>
  T* Adopt(std::unique_ptr<T> component) {
    T* raw = component.get();
    components_.push_back(std::move(component));
    return raw;
  }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_[index].get(); }
  TComponent* FindComponent(const AnsiString& name) const;

 protected:
  // Destroys everything this component owns, last created first. Derived
  // classes whose parts the owned components use call it in their own
  // destructor, before those parts go.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::vector<std::unique_ptr<TComponent>> components_;
};

// Creates a component that `owner` holds and destroys; the pointer returned
// does not own it.
template <class T>
T* NewComponent(TComponent* owner) {
  return owner->Adopt(std::make_unique<T>(owner));
}
