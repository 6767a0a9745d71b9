#pragma once
// A named value of an object whose writes have side effects.
//
// Reading converts to the value; assigning calls the owner's setter, which
// compares and stores (Replace, or Store) and then invalidates, re-sizes or
// re-arms.
// A property with no setter has no side effects and just stores.
// This keeps the program's handlers straight lines of property writes.

#include <type_traits>
#include <utility>

template <class Owner, class T>
class Property {
 public:
  using Setter = void (Owner::*)(const T&);

  Property(Owner* owner, Setter setter, T initial)
      : owner_(owner), setter_(setter), value_(std::move(initial)) {}
  Property(const Property&) = delete;

  Property& operator=(const T& value) {
    if (setter_ != nullptr) {
      (owner_->*setter_)(value);
    } else {
      value_ = value;
    }
    return *this;
  }
  Property& operator=(const Property& other) { return *this = other.value_; }

  operator const T&() const { return value_; }
  const T& Get() const { return value_; }
  // For a pointer, the object it points to; otherwise the value.
  auto operator->() const {
    if constexpr (std::is_pointer_v<T>) {
      return value_;
    } else {
      return &value_;
    }
  }

  template <class U>
  requires(!std::is_same_v<U, Property>) && requires(const T& t, const U& u) { t == u; }
  friend bool operator==(const Property& a, const U& b) { return a.value_ == b; }
  // Shows the value in test failures and diagnostics.
  template <class Stream>
  requires requires(Stream& s, const T& v) { s << v; }
  friend Stream& operator<<(Stream& stream, const Property& p) { return stream << p.value_; }

 private:
  friend Owner;
  void Store(T value) { value_ = std::move(value); }
  // Stores a different value; false when it is the one already held.
  bool Replace(const T& value) {
    if (value_ == value) return false;
    value_ = value;
    return true;
  }
  // The stored value itself, for an owner that edits it in place.
  T& Mutable() { return value_; }

  Owner* owner_;
  Setter setter_;
  T value_;
};
