#include "platform/core/Component.h"

#include <algorithm>
#include <cassert>

TComponent::~TComponent() {
  DestroyComponents();
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    // Moved out first, so a destructor that looks at its siblings sees a
    // consistent list.
    std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();
  }
}

void TComponent::Free() {
  assert(owner_ != nullptr && "a component without an owner is destroyed by whoever holds it");
  auto& siblings = owner_->components_;
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [this](const auto& c) { return c.get() == this; });
  assert(it != siblings.end());
  std::unique_ptr<TComponent> self = std::move(*it);
  siblings.erase(it);
  // `self` goes out of scope here and destroys this component.
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
  for (const auto& c : components_) {
    if (c->Name == name) return c.get();
  }
  return nullptr;
}
