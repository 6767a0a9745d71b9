/*
 * Asks a PulseAudio server two questions over a mainloop that the calling thread turns itself, and
 * boils the replies down to one ServerAnswer. The queries go out once the context is ready, and
 * their callbacks run inside pa_mainloop_dispatch on this same thread, so they fill the shared
 * Asking record without a lock. Each pass looks at the connection, then at the replies, then waits
 * for at most the time left. A failed connection or loop gives kAbsent, two replies give kReady or
 * kNoOutput, and a timeout or stop gives kSilent.
 */
#include "platform/sound/outputs/SoundServerProbe.h"

#include <pulse/pulseaudio.h>

#include <memory>

#include "platform/base/ProgramDescription.h"

namespace {

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextUnref {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

// What the server said so far.
struct Asking {
  PulseServerName about;
  bool infoAnswered = false;
  bool hasDefaultSink = false;
  bool sinksAnswered = false;
  int sinks = 0;
};

}  // namespace

ServerAnswer AskSoundServer(std::stop_token stop, Duration timeout, PulseServerName& about) {
  Asking asking;  // outlives the context, whose answers it takes
  // Declared before the context and the stop callback, so it is destroyed after both: each of them
  // uses the loop until its own end.
  const std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
  if (!loop) return ServerAnswer::kAbsent;
  const std::unique_ptr<pa_context, ContextUnref> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), ThisProgram().name));
  if (!context) return ServerAnswer::kAbsent;
  // No server of our own: a desktop without one runs on the device directly.
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return ServerAnswer::kAbsent;
  }
  // pa_mainloop_wakeup may be called from any thread.
  const std::stop_callback wake(stop, [&] { pa_mainloop_wakeup(loop.get()); });
  // Dropping our reference does not cancel the request; its callback still comes. A null operation
  // means that the request was not sent, so its answered flag stays false.
  const auto forget = [](pa_operation* operation) {
    if (operation != nullptr) pa_operation_unref(operation);
  };
  bool asked = false;
  const TimePoint end = Clock::now() + timeout;
  while (!stop.stop_requested()) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (!PA_CONTEXT_IS_GOOD(state)) return ServerAnswer::kAbsent;
    if (state == PA_CONTEXT_READY && !asked) {
      asked = true;
      forget(pa_context_get_server_info(
          context.get(),
          [](pa_context*, const pa_server_info* info, void* user) {
            auto& a = *static_cast<Asking*>(user);
            // A failed query arrives with a null info and still counts as an answer, so that the
            // loop need not wait out the timeout.
            a.infoAnswered = true;
            a.hasDefaultSink = info != nullptr && info->default_sink_name != nullptr &&
                               *info->default_sink_name != '\0';
            if (info != nullptr && info->server_name != nullptr) a.about.name = info->server_name;
            if (a.hasDefaultSink) a.about.defaultSink = info->default_sink_name;
          },
          &asking));
      forget(pa_context_get_sink_info_list(
          context.get(),
          [](pa_context*, const pa_sink_info* sink, int eol, void* user) {
            auto& a = *static_cast<Asking*>(user);
            // Called once a sink with eol 0, then once more with eol nonzero at the end of the
            // list or on an error, when there is no sink to count.
            if (eol != 0) {
              a.sinksAnswered = true;
            } else if (sink != nullptr) {
              ++a.sinks;
            }
          },
          &asking));
    }
    if (asking.infoAnswered && asking.sinksAnswered) {
      // The caller's value is written only here, so any other outcome leaves it as it was.
      about = asking.about;
      return asking.hasDefaultSink && asking.sinks > 0 ? ServerAnswer::kReady
                                                       : ServerAnswer::kNoOutput;
    }
    const Duration left = end - Clock::now();
    if (left <= Duration::zero()) break;
    // Rounded up, so that the last fraction of a millisecond is slept through rather than spun:
    // 0.4 ms left becomes 0 + 1 = 1 ms, passed on as 1000 microseconds.
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    if (pa_mainloop_prepare(loop.get(), static_cast<int>(waitMs * 1000)) < 0 ||
        pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0) {
      return ServerAnswer::kAbsent;
    }
  }
  return ServerAnswer::kSilent;
}
