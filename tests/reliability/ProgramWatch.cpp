/*
 * Keeps its own account of what the window should show and compares it with the real one between
 * events. The constructor puts a wrapper round the handlers it follows; a wrapper runs the
 * program's own handler and then updates the model of state, counts, beats and beeps. Check reads
 * the form and the headless back end against that model and returns the first difference as a
 * Violation. The counters start at zero, so the watch has to be attached before the first event,
 * and it must outlive the wrapped handlers, which hold its address.
 */
#include "tests/reliability/ProgramWatch.h"

#include <algorithm>

#include "tests/program/RunningProgram.h"

namespace {

// The decimal digits of a non-negative whole number, no sign, no leading
// zeros.
bool IsCounterText(const AnsiString& text) {
  // Nine digits at most, so an accepted value fits a 32-bit int.
  if (text.empty() || text.size() > 9) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // A single zero passes, while 07 and 00 do not.
  return text == "0" || text[0] != '0';
}

std::optional<Violation> Broken(std::string promise, std::string detail) {
  return Violation{std::move(promise), std::move(detail)};
}

std::string Quoted(const AnsiString& text) {
  return "\"" + text + "\"";
}

}  // namespace

// The owner counts too: a form with two components that own nothing gives 3.
int ComponentsIn(const TComponent& owner) {
  int n = 1;
  for (int i = 0; i < owner.ComponentCount(); ++i) n += ComponentsIn(*owner.Components(i));
  return n;
}

ProgramWatch::ProgramWatch(TForm1& form, const HeadlessBackend& backend)
    : form_(form), backend_(backend), startComponents_(ComponentsIn(form)) {
  // The capture copies the old handler before the assignment replaces it; holding the event by
  // reference would make the wrapper call itself. The model is updated last, when the handler has
  // left the form in its new state.
  const auto follow = [this](TNotifyEvent& event, auto after) {
    event = [this, handler = event, after](TObject* sender) {
      if (tempoDepth_ > 0) ++insideTempo_;
      handler(sender);
      after();
    };
  };
  form.UpDown1->OnClick = [this, tempo = form.UpDown1->OnClick](TObject* sender,
                                                                TUDBtnType button) {
    if (tempoDepth_ > 0) ++insideTempo_;
    // A depth and not a flag, because one tempo handler can run inside another: when the inner one
    // returns, the depth goes from 2 to 1 and further handlers still count as nested.
    ++tempoDepth_;
    tempo(sender, button);
    --tempoDepth_;
    lowestTempo_ = std::min(lowestTempo_, int{form_.UpDown1->Position});
    highestTempo_ = std::max(highestTempo_, int{form_.UpDown1->Position});
  };
  // Space that no command took starts the beat, or stops it while it runs.
  form.OnKeyDown = [this, key = form.OnKeyDown](TObject* sender, Key pressed) {
    if (tempoDepth_ > 0) ++insideTempo_;
    // Read first, so that the press is judged by the state it found, even if a wrapped handler
    // changes that state during the call.
    const bool wasRunning = state_ == State::kRunning;
    key(sender, pressed);
    if (pressed != Key::Space) return;
    if (wasRunning) {
      Stopped();
    } else {
      Started();
    }
  };
  follow(form.Label1->OnClick, [this] { Started(); });
  follow(form.Label4->OnClick, [this] { Stopped(); });
  follow(form.Timer1->OnTimer, [this] { Beat(); });
  follow(form.Timer2->OnTimer, [this] { Minute(); });
  follow(form.Timer3->OnTimer, [this] { Second(); });
}

void ProgramWatch::Started() {
  ++starts_;
  // START during a run adds to the click count but begins no new run, so minuteThisRun_ keeps its
  // value.
  if (state_ == State::kRunning) return;
  state_ = State::kRunning;
  minuteThisRun_ = false;
}

// Applies in any state, so STOP before the first START also leads to kStopped. minuteEver_ is not
// cleared, because CheckShown expects Label7 to stay visible after a stop.
void ProgramWatch::Stopped() {
  ++stops_;
  state_ = State::kStopped;
  seconds_ = 0;
  minutes_ = 0;
  minuteThisRun_ = false;
}

void ProgramWatch::Beat() {
  ++beats_;
  // An empty font style on Label9 means the switch is on. It is read after the program's handler
  // for this beat has returned.
  if (form_.Label9->Font->Style == TFontStyles{}) ++beeps_;
}

void ProgramWatch::Second() {
  ++secondTicks_;
  ++seconds_;
}

void ProgramWatch::Minute() {
  ++minuteTicks_;
  ++minutes_;
  // Seconds restart with the minute: 59 second ticks and a minute tick give 0 and 1, and a second
  // tick after that gives 1 and 1.
  seconds_ = 0;
  minuteThisRun_ = true;
  minuteEver_ = true;
}

std::optional<Violation> ProgramWatch::Check() const {
  if (!backend_.MessageBoxes().empty()) {
    return Broken("no message box", backend_.MessageBoxes().front().text);
  }
  if (auto v = CheckCounts()) return v;
  if (auto v = CheckShown()) return v;
  if (auto v = CheckTempo()) return v;
  if (auto v = CheckArm()) return v;
  // Exact equality, so a missing beep and an extra one both fail.
  if (backend_.Sounds().size() != beeps_) {
    return Broken("one beep per beat with the switch on",
                  std::to_string(backend_.Sounds().size()) + " beeps for " +
                      std::to_string(beeps_) + " beats that should sound");
  }
  if (auto v = CheckPresented()) return v;
  // One component more than at the start is allowed, as many as the arm pictures CheckArm accepts;
  // a higher number means that something piles up.
  if (const int live = ComponentsIn(form_); live > startComponents_ + 1) {
    return Broken("live components bounded", std::to_string(live) + " components, " +
                                                 std::to_string(startComponents_) + " at start");
  }
  return std::nullopt;
}

// What the window shows is what the state looks like: every change was
// repainted and presented.
std::optional<Violation> ProgramWatch::CheckPresented() const {
  const TBitmap& shown = backend_.Screen();
  // Same size as the screen, so both bitmaps can be compared at the same coordinates.
  TBitmap fresh(shown.Width(), shown.Height());
  form_.PaintWindowInto(fresh);
  int differing = 0;
  std::optional<TPoint> first;
  for (int y = 0; y < shown.Height(); ++y) {
    for (int x = 0; x < shown.Width(); ++x) {
      // The scan goes on after the first difference to get the total. Rows run from the top, so
      // the reported point is the leftmost in the highest differing row.
      if (shown.At(x, y) == fresh.At(x, y)) continue;
      ++differing;
      if (!first) first = TPoint{x, y};
    }
  }
  if (!first) return std::nullopt;
  return Broken("the window shows the present state",
                std::to_string(differing) + " pixels differ from a full repaint, the first at (" +
                    std::to_string(first->X) + ", " + std::to_string(first->Y) + ")");
}

std::optional<Violation> ProgramWatch::CheckCounts() const {
  for (const TLabel* label : {form_.Label2, form_.Label7}) {
    if (!IsCounterText(label->Caption)) {
      return Broken("counts are counter text", label->Name + " reads " + Quoted(label->Caption));
    }
  }
  if (form_.Label2->Caption != IntToStr(seconds_) || form_.Label7->Caption != IntToStr(minutes_)) {
    return Broken("counts follow the ticks",
                  "seconds " + Quoted(form_.Label2->Caption) + ", minutes " +
                      Quoted(form_.Label7->Caption) + " after " + std::to_string(seconds_) +
                      " second and " + std::to_string(minutes_) + " minute ticks");
  }
  // Plural only from the second minute tick of a run: one tick leaves Minute, two give Minutes,
  // and a stop brings back Minute.
  const bool plural = state_ == State::kRunning && minuteThisRun_ && minutes_ != 1;
  if (form_.Label3->Caption != (plural ? "Minutes" : "Minute")) {
    return Broken("minute unit", "reads " + Quoted(form_.Label3->Caption) + " with " +
                                     std::to_string(minutes_) + " minutes");
  }
  return std::nullopt;
}

std::optional<Violation> ProgramWatch::CheckShown() const {
  const bool running = state_ == State::kRunning;
  const char* state = running ? "running" : state_ == State::kReady ? "ready" : "stopped";
  for (const TTimer* timer : {form_.Timer1, form_.Timer2, form_.Timer3}) {
    // Tested both ways: a timer still on after a stop fails, and so does one that is off during a
    // run.
    if (timer->Enabled != running) {
      return Broken("timers on exactly while running",
                    timer->Name + (timer->Enabled ? " on" : " off") + " while " + state);
    }
  }
  struct Expected {
    const TLabel* label;
    bool visible;
  };
  // Label3 needs a minute tick in this run, Label7 one in any run. After a minute and a stop,
  // Label7 is still expected and Label3 is not.
  const Expected expected[] = {{form_.Label2, running},
                               {form_.Label8, running},
                               {form_.Label3, running && minuteThisRun_},
                               {form_.Label7, minuteEver_}};
  for (const Expected& e : expected) {
    if (e.label->Visible != e.visible) {
      return Broken("labels shown as the state says",
                    e.label->Name + (e.label->Visible ? " shown" : " hidden") + " while " + state +
                        (minuteEver_ ? " after a minute tick" : " before any minute tick"));
    }
  }
  return std::nullopt;
}

std::optional<Violation> ProgramWatch::CheckTempo() const {
  const int tempo = form_.UpDown1->Position;
  if (tempo < 0 || tempo > 999) return Broken("tempo in range", std::to_string(tempo));
  if (form_.Panel2->Caption != IntToStr(tempo)) {
    return Broken("readout shows the tempo",
                  Quoted(form_.Panel2->Caption) + " at tempo " + std::to_string(tempo));
  }
  // Whole milliseconds, rounded down: tempo 100 gives 600, tempo 7 gives 8571, and tempo 0 gives 0
  // without a division.
  const unsigned period = tempo == 0 ? 0u : static_cast<unsigned>(60000 / tempo);
  if (form_.Timer1->Interval != period) {
    return Broken("beat period follows the tempo", std::to_string(form_.Timer1->Interval.Get()) +
                                                       " ms at tempo " + std::to_string(tempo));
  }
  return std::nullopt;
}

std::optional<Violation> ProgramWatch::CheckArm() const {
  const int pictures = ArmPictures(form_);
  // The number must not grow with the beats: after 1 beat or 50 it is 1.
  const int expected = beats_ > 0 ? 1 : 0;
  if (pictures != expected) {
    return Broken("one arm picture", std::to_string(pictures) + " arm pictures after " +
                                         std::to_string(beats_) + " beats");
  }
  if (beats_ == 0) return std::nullopt;
  // The first beat leans right, and the sides alternate.
  const bool right = beats_ % 2 == 1;
  // Exactly one of the two points must show the arm. On beat 3 the right one has to and the left
  // one must not, so an arm seen at both or at neither fails. The parity holds only if beats_ has
  // counted from the program's first beat.
  const bool shownRight = ArmShownTo(backend_, {120, 40});
  const bool shownLeft = ArmShownTo(backend_, {20, 40});
  if (shownRight != right || shownLeft == right) {
    return Broken("the arm is seen where the last beat drew it",
                  std::string("expected ") + (right ? "right" : "left") + ", seen " +
                      (shownRight  ? "right"
                       : shownLeft ? "left"
                                   : "neither"));
  }
  return std::nullopt;
}

// Without a tempo change the range reads from 100 to 100, the starting value of both limits.
std::string ProgramWatch::Summary() const {
  return std::to_string(starts_) + " START and " + std::to_string(stops_) + " STOP clicks, " +
         std::to_string(beats_) + " beats (" + std::to_string(beeps_) + " beeping), " +
         std::to_string(secondTicks_) + " second and " + std::to_string(minuteTicks_) +
         " minute ticks, " + std::to_string(insideTempo_) +
         " handlers run inside the tempo handler, tempo from " + std::to_string(lowestTempo_) +
         " to " + std::to_string(highestTempo_);
}
