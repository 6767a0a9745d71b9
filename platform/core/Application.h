#pragma once
// TApplication: the program's forms, its one event loop and its timers.
//
// One thread. Run shows the main form and loops until it closes: paint what
// changed, sleep until the next timer is due or input comes, handle it.
// ProcessMessages handles what is already waiting and may be called from
// inside a handler. An exception that escapes a handler is reported in a
// message box and on standard error, and the loop goes on; one thrown by the
// loop's own steps (waiting, painting, presenting) is said on standard error,
// once while it repeats, and the loop goes on too. No exception leaves Run.

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/core/Form.h"
#include "platform/core/TimerQueue.h"
#include "platform/graphics/FontLibrary.h"
#include "platform/seam/Backend.h"

class TApplication {
 public:
  TApplication() = default;
  // With the given back end already in place (the test kit's).
  explicit TApplication(std::unique_ptr<Backend> backend);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Takes the back end the program runs on (the program's main chooses it);
  // without one, keeps the one given at construction.
  void Initialize(std::unique_ptr<Backend> backend = nullptr);

  // Creates a form of class F into `reference`: constructs it, builds its
  // stored layout (the LoadStoredLayout found beside F), then raises
  // OnCreate. The first form created is the main form.
  template <class F>
  void CreateForm(F*& reference) {
    auto form = std::make_unique<F>();
    reference = form.get();
    forms_.push_back(std::move(form));
    LoadStoredLayout(*reference);
    RaiseCreated(*reference);
  }

  // Shows the main form and handles events until it closes. When its window
  // cannot open (what was thrown is said), the program ends with status 1.
  void Run();
  // Handles every event already waiting: input, due timer ticks, repaints.
  void ProcessMessages();
  // Makes Run return once the current event is handled.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
  // Shows the main form without looping (Run's first step).
  void ShowMainForm();

  // Closes every form, then the fonts, then the back end (its window, its
  // sound). The application is then empty: as good as destroyed.
  void Shutdown();

  // Reports an exception that escaped a handler.
  void ShowException(const std::exception& error);

  // Throws std::logic_error before Initialize was given a back end.
  Backend& GetBackend();
  FontLibrary& Fonts();
  TimerQueue& Timers() { return timers_; }
  std::optional<TimePoint> NextTimerDue() const { return timers_.NextDue(); }

  // The time the event being handled was taken from the queue (outside any
  // event: now). A timer switched on in a handler starts its period then, so
  // timers switched on together tick together.
  TimePoint MessageTime();
  // While a timer tick is being handled: the moment it was due.
  std::optional<TimePoint> TickDueTime() const { return tickDue_; }

 private:
  void RaiseCreated(TForm& form);
  void HandleMessage();
  void Dispatch(const InputEvent& event);
  void DispatchDueTimers();
  void PaintAndPresent();
  // Runs `handler`, reporting what it throws in a message box and on
  // standard error.
  template <class F>
  void Guarded(F&& handler);
  void ShowFailure(const char* text);
  // Runs a step of the loop itself, saying what it throws on standard error.
  template <class F>
  void Survived(F&& step);
  void ReportLoopFailure(const char* text);

  // Declared first so that it outlives every form and timer.
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<FontLibrary> fonts_;
  TimerQueue timers_;
  std::vector<std::unique_ptr<TForm>> forms_;
  std::optional<TimePoint> messageTime_;
  std::optional<TimePoint> tickDue_;
  // The latest tick handled since the last repaint.
  std::optional<TimePoint> paintedTickDue_;
  bool terminated_ = false;
  // The last failure of the loop's own steps that was said, hashed.
  std::optional<size_t> lastLoopFailure_;
};

// The program's application object: the one its main made (see
// ProgramApplication) while that lives, nothing before or after.
extern TApplication* Application;

// Application, for the library's own parts; throws std::logic_error when
// there is none (a timer or control made before main made it).
TApplication& CurrentApplication();

// Makes a fresh application the program's `Application` for as long as it
// lives (main's whole run, or a test's), and shuts it down in order when it
// ends: the forms, then the fonts, then the back end, before main returns.
class ProgramApplication {
 public:
  explicit ProgramApplication(std::unique_ptr<Backend> backend = nullptr);
  ~ProgramApplication();
  ProgramApplication(const ProgramApplication&) = delete;
  ProgramApplication& operator=(const ProgramApplication&) = delete;

  TApplication& operator*() { return application_; }
  TApplication* operator->() { return &application_; }

 private:
  TApplication application_;
  TApplication* previous_;
};
