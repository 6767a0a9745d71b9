/*
 * Builds random lists of input events from a seed, plays them into a headless session and prints
 * them as text. GenerateStorm draws the events one after another from a single engine, so adding,
 * dropping or swapping a draw changes the later events of a given seed. Apply either queues input
 * and settles the session, or also moves its virtual clock. Describe turns the same fields into
 * one line and changes nothing.
 */
#include "tests/reliability/StormEvent.h"

#include <random>

#include "src/Unit1.h"

namespace {

using Kind = StormEvent::Kind;

// Draws from a seeded engine with plain arithmetic, so a seed means the same
// list with any standard library.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  // 0 .. n - 1.
  int Below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
  // Both ends can come up: Between(-2, 2) is -2 + Below(5), so -2 to 2. `high` must not be below
  // `low`, or Below could get zero and divide by it.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Percent(int p) { return Below(100) < p; }

 private:
  std::mt19937_64 engine_;
};

// AKey picks by index, so reordering or extending this list changes what existing seeds produce.
constexpr ::Key kKeys[] = {::Key::Up,       ::Key::Down,  ::Key::Left,  ::Key::Right, ::Key::Tab,
                           ::Key::ShiftTab, ::Key::Space, ::Key::Enter, ::Key::Escape};

class Generator {
 public:
  // Only a reference to the targets is kept, so they must outlive the generator.
  Generator(std::uint64_t seed, const StormTargets& targets) : dice_(seed), targets_(targets) {}

  StormEvent Next() {
    // One roll from 0 to 999 is checked against rising upper bounds, so the width of each band is
    // its share in a thousand: 740 to 744 gives kRun 0.5%, 990 to 999 gives kExpose 1%. The bounds
    // must stay in ascending order.
    const int roll = dice_.Below(1000);
    if (roll < 200) return Pointer(Kind::kClick, Anywhere());
    if (roll < 400) return Pointer(Kind::kClick, OnAControl());
    if (roll < 470) return Pointer(Kind::kPress, dice_.Percent(70) ? AnArrow() : Anywhere());
    if (roll < 540) return Pointer(Kind::kRelease, dice_.Percent(30) ? AnArrow() : Anywhere());
    if (roll < 570) return Pointer(Kind::kMove, dice_.Percent(50) ? AnArrow() : Anywhere());
    if (roll < 690) return Keyed(Kind::kKey, AKey());
    if (roll < 740) return Timed(Kind::kHold, AnArrow(), dice_.Between(0, 3000));
    if (roll < 745) return Keyed(Kind::kRun, dice_.Percent(50) ? ::Key::Up : ::Key::Down);
    if (roll < 895) return Timed(Kind::kAdvance, {}, AShortOrLongTime());
    if (roll < 945) return Timed(Kind::kJump, {}, dice_.Between(0, 120000));
    if (roll < 990) return Nested();
    return {.kind = Kind::kExpose};
  }

 private:
  StormEvent Pointer(Kind kind, TPoint at) {
    // Drawn for moves too, although Queue sends a move without its button; skipping the draw there
    // would shift all that follows.
    const MouseButton button = dice_.Percent(3) ? MouseButton::Right : MouseButton::Left;
    return {.kind = kind, .at = at, .button = button};
  }
  StormEvent Keyed(Kind kind, ::Key key) { return {.kind = kind, .key = key}; }
  StormEvent Timed(Kind kind, TPoint at, int ms) { return {.kind = kind, .at = at, .ms = ms}; }

  // A tempo step with other input waiting behind it, sometimes with ticks
  // falling due too.
  StormEvent Nested() {
    // Half of these events leave the clock where it is, so the key and the inner input come with
    // no time passing.
    StormEvent event{.kind = Kind::kNested,
                     .key = dice_.Percent(50) ? ::Key::Up : ::Key::Down,
                     .ms = dice_.Percent(50) ? dice_.Between(0, 2000) : 0};
    const int count = dice_.Between(1, 4);
    for (int i = 0; i < count; ++i) {
      // Just one branch matches each roll, so every pass adds one event. Only kinds that Queue can
      // push belong here.
      const int roll = dice_.Below(5);
      if (roll == 0) event.inner.push_back(Pointer(Kind::kClick, OnAControl()));
      if (roll == 1) event.inner.push_back(Pointer(Kind::kPress, AnArrow()));
      if (roll == 2) event.inner.push_back(Pointer(Kind::kRelease, Anywhere()));
      if (roll == 3) event.inner.push_back(Pointer(Kind::kMove, Anywhere()));
      if (roll == 4) event.inner.push_back(Keyed(Kind::kKey, AKey()));
    }
    return event;
  }

  // Mostly short steps, now and then a long wait.
  int AShortOrLongTime() {
    // The rare long waits carry most of the time: the average is about 5 seconds, of which the 5%
    // from the last line give 3.25.
    const int roll = dice_.Below(100);
    if (roll < 70) return dice_.Between(0, 1000);
    if (roll < 95) return dice_.Between(1000, 10000);
    return dice_.Between(10000, 120000);
  }

  // Anywhere in the window, and now and then just outside (a drag can go
  // there).
  TPoint Anywhere() {
    // With a width of 300, X runs from -2 to 301, two pixels past either edge of 0 to 299.
    return {dice_.Between(-2, targets_.window.Width + 1),
            dice_.Between(-2, targets_.window.Height + 1)};
  }
  TPoint OnAControl() {
    // Needs at least one control, since Below(0) would divide by zero.
    const TRect& r =
        targets_.controls[static_cast<size_t>(dice_.Below(int(targets_.controls.size())))];
    // Right and Bottom lie just outside the control, hence the - 1. For an empty rectangle, max
    // keeps the range from turning round: Left and Right both 10 give 10.
    return {dice_.Between(r.Left, std::max(r.Left, r.Right - 1)),
            dice_.Between(r.Top, std::max(r.Top, r.Bottom - 1))};
  }
  TPoint AnArrow() {
    const TPoint p = dice_.Percent(50) ? targets_.upArrow : targets_.downArrow;
    return {p.X + dice_.Between(-2, 2), p.Y + dice_.Between(-1, 1)};
  }
  ::Key AKey() {
    // Mostly the tempo keys.
    if (dice_.Percent(70)) return dice_.Percent(50) ? ::Key::Up : ::Key::Down;
    // Up and Down are in this list as well, so together they make up 70% + 30% * 2/9, about 77% of
    // the keys.
    return kKeys[dice_.Below(int(std::size(kKeys)))];
  }

  Dice dice_;
  const StormTargets& targets_;
};

// Puts an input event in the back end's queue without handling it.
void Queue(const StormEvent& event, HeadlessBackend& backend) {
  switch (event.kind) {
    case Kind::kClick:
      backend.Push(PointerDown{event.at, event.button});
      backend.Push(PointerUp{event.at, event.button});
      break;
    case Kind::kPress:
      backend.Push(PointerDown{event.at, event.button});
      break;
    case Kind::kRelease:
      backend.Push(PointerUp{event.at, event.button});
      break;
    case Kind::kMove:
      backend.Push(PointerMove{event.at});
      break;
    case Kind::kKey:
      backend.Push(KeyPress{event.key});
      break;
    // Kinds that need the clock or the session are dropped without a word.
    default:
      break;
  }
}

const char* KeyName(::Key key) {
  switch (key) {
    case ::Key::Up:
      return "Up";
    case ::Key::Down:
      return "Down";
    case ::Key::Left:
      return "Left";
    case ::Key::Right:
      return "Right";
    case ::Key::Tab:
      return "Tab";
    case ::Key::ShiftTab:
      return "ShiftTab";
    case ::Key::Space:
      return "Space";
    case ::Key::Enter:
      return "Enter";
    case ::Key::Escape:
      return "Escape";
  }
  return "?";
}

std::string Point(const StormEvent& event) {
  std::string text = std::to_string(event.at.X) + ", " + std::to_string(event.at.Y);
  if (event.button != MouseButton::Left) text += ", right button";
  return text;
}

}  // namespace

std::vector<StormEvent> GenerateStorm(std::uint64_t seed, std::size_t count,
                                      const StormTargets& targets) {
  Generator generator(seed, targets);
  std::vector<StormEvent> events;
  events.reserve(count);
  for (std::size_t i = 0; i < count; ++i) events.push_back(generator.Next());
  return events;
}

void Apply(const StormEvent& event, HeadlessSession& session) {
  HeadlessBackend& backend = session.Backend();
  switch (event.kind) {
    case Kind::kClick:
    case Kind::kPress:
    case Kind::kRelease:
    case Kind::kMove:
    case Kind::kKey:
      Queue(event, backend);
      session.Settle();
      break;
    case Kind::kHold:
      session.Press(event.at.X, event.at.Y);
      session.Advance(milliseconds(event.ms));
      session.Release(event.at.X, event.at.Y);
      break;
    case Kind::kRun:
      // At most the whole range; ends early at a limit, or when the keys go
      // to another control.
      for (int step = 0; step < 1000; ++step) {
        // Position is read before each key, so a run that starts at a limit sends one key and
        // stops.
        const int before = Form1->UpDown1->Position;
        session.Key(event.key);
        if (Form1->UpDown1->Position == before) break;
      }
      break;
    case Kind::kAdvance:
      session.Advance(milliseconds(event.ms));
      break;
    case Kind::kJump:
      session.MoveClock(milliseconds(event.ms));
      session.Settle();
      break;
    case Kind::kNested:
      session.MoveClock(milliseconds(event.ms));
      backend.Push(KeyPress{event.key});
      // Everything is queued behind the tempo key before the one Settle; settling in between would
      // handle the inputs singly and lose the nesting.
      for (const StormEvent& inner : event.inner) Queue(inner, backend);
      session.Settle();
      break;
    case Kind::kExpose:
      backend.Push(Expose{});
      session.Settle();
      break;
  }
}

std::string Describe(const StormEvent& event) {
  const std::string ms = std::to_string(event.ms) + " ms";
  switch (event.kind) {
    case Kind::kClick:
      return "Click(" + Point(event) + ")";
    case Kind::kPress:
      return "Press(" + Point(event) + ")";
    case Kind::kRelease:
      return "Release(" + Point(event) + ")";
    case Kind::kMove:
      return "Move(" + Point(event) + ")";
    case Kind::kKey:
      return std::string("Key(") + KeyName(event.key) + ")";
    case Kind::kHold:
      return "Hold(" + Point(event) + ", " + ms + ")";
    case Kind::kRun:
      return std::string("Run(") + KeyName(event.key) + ")";
    case Kind::kAdvance:
      return "Advance(" + ms + ")";
    case Kind::kJump:
      return "Jump(" + ms + ")";
    case Kind::kNested: {
      std::string text = "Nested(" + ms + ", Key(" + KeyName(event.key) + ")";
      // Goes one level deep for generated events, as Nested puts no nested event inside another. A
      // result reads like "Nested(0 ms, Key(Up), Click(10, 20))".
      for (const StormEvent& inner : event.inner) text += ", " + Describe(inner);
      return text + ")";
    }
    case Kind::kExpose:
      return "Expose";
  }
  return "?";
}
