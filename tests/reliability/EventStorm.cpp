/*
 * Replays storm events on a freshly launched program, stops at the first broken promise, and
 * reduces a failing list by replaying ever shorter candidates. Every replay goes through RunStorm,
 * which launches its own program, so each candidate is judged from start-up. Form1 is read only
 * after Launch, since the window is reached through that global.
 */
#include "tests/reliability/EventStorm.h"

#include "tests/program/RunningProgram.h"
#include "tests/reliability/Shrink.h"

namespace {

TPoint Middle(const TRect& r) {
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

}  // namespace

StormTargets TargetsOfTheWindow() {
  RunningProgram program;
  program.Launch();
  const TForm1& form = *Form1;
  StormTargets targets;
  for (const TControl* control : std::initializer_list<const TControl*>{
           form.Label1, form.Label4, form.Label9, form.UpDown1, form.Panel2, form.Label6, form.Img,
           form.Label5, form.Label7, form.Label2, form.Label8, form.Label3}) {
    targets.controls.push_back(control->FormRect());
  }
  const TRect arrows = form.UpDown1->FormRect();
  // The arrows share one control, so each point is the middle of its half: with Top 100 and Bottom
  // 140, up is at 110 and down at 130.
  targets.upArrow = {Middle(arrows).X, arrows.Top + arrows.Height() / 4};
  targets.downArrow = {Middle(arrows).X, arrows.Bottom - arrows.Height() / 4};
  targets.window = {form.ClientWidth(), form.ClientHeight()};
  return targets;
}

std::optional<StormFailure> RunStorm(const std::vector<StormEvent>& events, const Tamper& tamper,
                                     std::string* summary) {
  RunningProgram program;
  program.Launch();
  HeadlessSession& session = program.Session();
  // Tampering comes before the watch is built and before the first event. An empty Tamper tests
  // false and leaves the window alone.
  if (tamper) tamper(*Form1);
  const ProgramWatch watch(*Form1, session.Backend());
  std::optional<StormFailure> failure;
  for (std::size_t i = 0; i < events.size() && !failure; ++i) {
    Apply(events[i], session);
    if (std::optional<Violation> broken = watch.Check()) failure = StormFailure{i, *broken};
  }
  // Also filled in when a promise broke, and then covers only the events applied so far. The cast
  // drops part minutes: 119 seconds count as 1.
  if (summary) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(session.Elapsed());
    *summary = watch.Summary() + ", " + std::to_string(minutes.count()) + " virtual minutes";
  }
  return failure;
}

std::vector<StormEvent> ShrinkStorm(const std::vector<StormEvent>& events,
                                    const StormFailure& failure, const Tamper& tamper) {
  const std::function<bool(const std::vector<StormEvent>&)> fails =
      [&](const std::vector<StormEvent>& candidate) {
        // The detail may differ between runs; only the same promise counts, so shrinking cannot
        // drift to another failure.
        const std::optional<StormFailure> again = RunStorm(candidate, tamper);
        return again && again->violation.promise == failure.violation.promise;
      };
  // Events after the failing one were never applied: index 4 keeps the five events 0 to 4.
  std::vector<StormEvent> prefix(events.begin(),
                                 events.begin() + static_cast<long>(failure.index) + 1);
  // Most faults need only the last few events: the shortest such tail is a
  // cheap start for the slow, thorough part.
  for (std::size_t tail = 1; tail < prefix.size(); tail *= 2) {
    // Tails of 1, 2, 4 and so on are tried; for ten events the last is 8, and if none fails the
    // whole prefix goes on.
    std::vector<StormEvent> candidate(prefix.end() - static_cast<long>(tail), prefix.end());
    if (fails(candidate)) {
      prefix = std::move(candidate);
      break;
    }
  }
  // The 400 limits only the tries made by Shrink; the tail runs above are extra.
  return Shrink(std::move(prefix), fails, 400);
}

std::string DescribeFailure(std::uint64_t seed, std::size_t count, const StormFailure& failure,
                            const std::vector<StormEvent>& shortest) {
  std::string text = "Event storm with seed " + std::to_string(seed) + " of " +
                     std::to_string(count) + " events: after event #" +
                     std::to_string(failure.index) + " the promise \"" + failure.violation.promise +
                     "\" broke: " + failure.violation.detail + "\nThe shortest list found, " +
                     std::to_string(shortest.size()) + " events from start-up, breaks it too:\n";
  for (const StormEvent& event : shortest) text += "  " + Describe(event) + "\n";
  return text;
}
