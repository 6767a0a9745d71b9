#pragma once
// A named value of an object whose writes have side effects.
//
// Reading converts to the value; assigning calls the owner's setter, which
// compares, stores (through Store) and then repaints, re-sizes or re-arms.
// This keeps the program's handlers straight lines of property writes.

#include <utility>

template <class Owner, class T>
class Property {
 public:
  using Setter = void (Owner::*)(const T&);

  Property(Owner* owner, Setter setter, T initial)
      : owner_(owner), setter_(setter), value_(std::move(initial)) {}
  Property(const Property&) = delete;

  Property& operator=(const T& value) {
    (owner_->*setter_)(value);
    return *this;
  }
  Property& operator=(const Property& other) { return *this = other.value_; }

  operator const T&() const { return value_; }
  const T& Get() const { return value_; }
  const T* operator->() const { return &value_; }

  friend bool operator==(const Property& a, const T& b) { return a.value_ == b; }

 private:
  friend Owner;
  void Store(T value) { value_ = std::move(value); }

  Owner* owner_;
  Setter setter_;
  T value_;
};
