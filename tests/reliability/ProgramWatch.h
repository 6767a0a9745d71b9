#pragma once
// ProgramWatch: what a person relies on in the running window, checked
// between events. It follows which commands and ticks reached the program's
// handlers (by wrapping them; they still run, unchanged) and checks that what
// the window shows agrees with the Ready / Running / Stopped table: the
// counts, the labels shown, the timers, the tempo, the one arm picture, the
// beeps, and that no message box appeared and nothing piles up.

#include <optional>
#include <string>

#include "platform/backends/headless/HeadlessBackend.h"
#include "src/Unit1.h"

struct Violation {
  std::string promise;  // which one broke, a short fixed name
  std::string detail;   // what was seen instead
};

class ProgramWatch {
 public:
  // Wraps the handlers of `form`, which was just created on `backend`.
  ProgramWatch(TForm1& form, const HeadlessBackend& backend);
  ProgramWatch(const ProgramWatch&) = delete;
  ProgramWatch& operator=(const ProgramWatch&) = delete;

  // The first promise broken now, if any.
  std::optional<Violation> Check() const;

  // What the events made the program do, for a person to judge the storm.
  std::string Summary() const;

 private:
  enum class State { kReady, kRunning, kStopped };

  void Started();
  void Stopped();
  void Beat();
  void Second();
  void Minute();

  std::optional<Violation> CheckCounts() const;
  std::optional<Violation> CheckShown() const;
  std::optional<Violation> CheckTempo() const;
  std::optional<Violation> CheckArm() const;
  std::optional<Violation> CheckPresented() const;

  TForm1& form_;
  const HeadlessBackend& backend_;
  int startComponents_;
  State state_ = State::kReady;
  int seconds_ = 0;
  int minutes_ = 0;
  bool minuteThisRun_ = false;
  bool minuteEver_ = false;
  long beats_ = 0;
  std::size_t beeps_ = 0;
  // Only for the summary.
  long starts_ = 0;
  long stops_ = 0;
  long secondTicks_ = 0;
  long minuteTicks_ = 0;
  int tempoDepth_ = 0;    // tempo handlers running now
  long insideTempo_ = 0;  // handlers run by a tempo handler's own loop
  int lowestTempo_ = 100;
  int highestTempo_ = 100;
};

// Every component `owner` holds, at any depth, and itself.
int ComponentsIn(const TComponent& owner);
