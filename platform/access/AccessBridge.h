#pragma once
// AccessBridge: the window's description served on the desktop's
// accessibility bus (AT-SPI), through ATK objects of our own and atk-bridge,
// so that screen readers and magnifiers can read and use the window.
//
// It runs on a thread of its own. atk-bridge speaks D-Bus synchronously:
// finding the bus and registering block, and every question a screen reader
// asks is answered while the reader waits. The program's one loop must never
// wait on another process, so GLib's main context is run on the bridge's
// thread, every ATK call is made there, and the two threads share only
// plain values under a lock: the latest description (the program's thread
// gives it, the bridge shows it and raises the events for what changed) and
// the requests (the bridge queues them and wakes the program's loop, which
// takes them). Answers come from the last description given, so a value
// read right after it was set may be the one of the turn before.
//
// With no session bus to find the accessibility bus on, nothing starts and
// nothing is said; atk-bridge's own complaints are not shown either.

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/access/AccessibleTree.h"

class AccessBridge {
 public:
  // Called on the bridge's thread when a request is queued.
  using Wake = std::function<void()>;

  // Starts serving `first` when the environment has a session bus;
  // nothing otherwise. `origin`: where the description's (0, 0) is on the
  // screen; `halves`: screen pixels per pixel of the description, in halves
  // (3 for a window at 1.5 times).
  static std::unique_ptr<AccessBridge> Start(Wake wake, const AccessibleTree& first, TPoint origin,
                                             int halves);
  ~AccessBridge();
  AccessBridge(const AccessBridge&) = delete;
  AccessBridge& operator=(const AccessBridge&) = delete;

  // From the program's thread; cheap when nothing changed.
  void Publish(const AccessibleTree& tree, TPoint origin, int halves);
  // The oldest request not yet taken.
  std::optional<AccessRequest> TakeRequest();
  // False once the bridge found no accessibility bus and ended.
  bool Running() const;

  struct Shared;

 private:
  explicit AccessBridge(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
