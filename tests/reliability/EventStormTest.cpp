// Event storms: long seeded random lists of clicks, holds, keys, tempo runs,
// time jumps and events arriving inside the tempo handler, against the real
// window; every promise is checked after every event. A failure prints its
// seed and a shrunk list of events that reproduces it.
//
// ZARVENTO_STORM_SEED sets the first case's seed (the others follow it) and
// ZARVENTO_STORM_EVENTS the length of each storm.

#include <gtest/gtest.h>

#include <cctype>
#include <iostream>

#include "tests/kit/CaseName.h"
#include "tests/reliability/EnvironmentNumber.h"
#include "tests/reliability/EventStorm.h"
#include "tests/reliability/Shrink.h"

namespace {

constexpr std::uint64_t kFirstSeed = 1;
constexpr std::uint64_t kEventsPerStorm = 100000;

// The parameter is an offset added to the first seed, not a seed itself.
class EventStorm : public testing::TestWithParam<int> {};

TEST_P(EventStorm, EveryPromiseHoldsAfterEveryEvent) {
  // With ZARVENTO_STORM_SEED=10 the four cases run seeds 10, 11, 12 and 13.
  const std::uint64_t seed =
      EnvironmentNumber("ZARVENTO_STORM_SEED", kFirstSeed) + static_cast<std::uint64_t>(GetParam());
  const std::size_t count = EnvironmentNumber("ZARVENTO_STORM_EVENTS", kEventsPerStorm);
  const std::vector<StormEvent> events = GenerateStorm(seed, count, TargetsOfTheWindow());
  std::string summary;
  const std::optional<StormFailure> failure = RunStorm(events, {}, &summary);
  std::cout << "Seed " << seed << ", " << count << " events: " << summary << "\n";
  if (failure) {
    // Shrinking replays the storm many times, so it happens only after a failure. The printed seed
    // already includes this case's offset, so the command picks case 0, which adds nothing: a
    // failure of seed 3 is rerun as 3 + 0.
    FAIL() << DescribeFailure(seed, count, *failure, ShrinkStorm(events, *failure))
           << "To run this storm again: ZARVENTO_STORM_SEED=" << seed
           << " ZARVENTO_STORM_EVENTS=" << count << " reliability_tests"
           << " --gtest_filter=Seeds/EventStorm.*/0";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, EventStorm, testing::Range(0, 4), PrintedName());

// The storm itself: planted faults are found, and shrunk to the few events
// that show them.
struct PlantedFault {
  // The name is shown in test output and, with its spaces removed, becomes the case name. The
  // promise must match the text in Violation exactly.
  const char* name;
  Tamper tamper;
  const char* promise;
  std::size_t mostEvents;  // in the shrunk list
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const PlantedFault& fault, std::ostream* os) {
  *os << fault.name;
}

class PlantedFaults : public testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedFaults, AreFoundAndShrunk) {
  const PlantedFault& fault = GetParam();
  // Seed and length are fixed here, so the environment settings do not change which storm must
  // find the faults.
  const std::vector<StormEvent> events = GenerateStorm(7, 3000, TargetsOfTheWindow());
  const std::optional<StormFailure> failure = RunStorm(events, fault.tamper);
  // An assertion that ends the test, because the lines below dereference the failure.
  ASSERT_TRUE(failure) << fault.name;
  EXPECT_EQ(failure->violation.promise, fault.promise) << failure->violation.detail;
  const std::vector<StormEvent> shortest = ShrinkStorm(events, *failure, fault.tamper);
  EXPECT_LE(shortest.size(), fault.mostEvents)
      << DescribeFailure(7, events.size(), *failure, shortest);
  // The shrunk list alone still shows the fault, and the real program
  // passes it.
  const std::optional<StormFailure> again = RunStorm(shortest, fault.tamper);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->violation.promise, fault.promise);
  // Run without the tamper, the same list must pass; otherwise it would show a fault that was not
  // the planted one.
  EXPECT_FALSE(RunStorm(shortest));
}

// Wraps one handler of the window.
void Around(TNotifyEvent& event, std::function<void(const TNotifyEvent&, TObject*)> around) {
  // The capture copies the old handler before the assignment replaces it. Capturing the event by
  // reference would make the wrapper call itself without end.
  event = [handler = event, around](TObject* sender) { around(handler, sender); };
}

INSTANTIATE_TEST_SUITE_P(
    Storm, PlantedFaults,
    testing::Values(PlantedFault{"stop forgets the seconds timer",
                                 [](TForm1& form) {
                                   Around(form.Label4->OnClick,
                                          [&form](const TNotifyEvent& stop, TObject* s) {
                                            // The original handler goes first, so whatever it does
                                            // to Timer3 is overridden by the line after it.
                                            stop(s);
                                            form.Timer3->Enabled = true;
                                          });
                                 },
                                 "timers on exactly while running", 2},
                    PlantedFault{"a beat keeps the previous arm picture",
                                 [](TForm1& form) {
                                   Around(form.Timer1->OnTimer,
                                          [](const TNotifyEvent& beat, TObject* s) {
                                            // Cleared before the beat runs, so the handler cannot
                                            // reach the earlier picture through this pointer.
                                            PendulumImage = nullptr;
                                            beat(s);
                                          });
                                 },
                                 "one arm picture", 3},
                    PlantedFault{"the minute count gets a leading zero",
                                 [](TForm1& form) {
                                   Around(form.Timer2->OnTimer,
                                          [&form](const TNotifyEvent& minute, TObject* s) {
                                            // The handler writes its count first and the zero is
                                            // put in front afterwards, so "1" becomes "01".
                                            minute(s);
                                            form.Label7->Caption = "0" + form.Label7->Caption.Get();
                                          });
                                 },
                                 "counts are counter text", 3},
                    PlantedFault{"the readout sticks above 150",
                                 [](TForm1& form) {
                                   // This event also passes a button, so Around, which takes a
                                   // TNotifyEvent, does not fit. The old handler is again copied
                                   // into the lambda before being replaced.
                                   form.UpDown1->OnClick = [&form, tempo = form.UpDown1->OnClick](
                                                               TObject* s, TUDBtnType button) {
                                     const AnsiString shown = form.Panel2->Caption;
                                     tempo(s, button);
                                     // Puts back the text saved before the click: going from 150
                                     // to 151 moves Position but leaves the readout at 150.
                                     if (form.UpDown1->Position > 150) form.Panel2->Caption = shown;
                                   };
                                 },
                                 "readout shows the tempo", 2}),
    [](const testing::TestParamInfo<PlantedFault>& param) {
      // "stop forgets the seconds timer" -> StopForgetsTheSecondsTimer
      std::string name;
      // GoogleTest does not accept spaces in case names, so each space is dropped and the next
      // character raised. Digits pass through unchanged: "above 150" ends as Above150.
      bool capital = true;
      for (const char c : std::string(param.param.name)) {
        if (c == ' ') {
          capital = true;
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
          // The name keeps only letters and digits; other characters are skipped without ending
          // the word.
          name += capital ? static_cast<char>(std::toupper(c)) : c;
          capital = false;
        }
      }
      return name;
    });

TEST(Shrink, FindsTheFewElementsThatTogetherFail) {
  std::vector<int> list(1000);
  for (int i = 0; i < 1000; ++i) list[static_cast<size_t>(i)] = i;
  // Fails when 17, then 402, then 998 are all there, in that order.
  int tries = 0;
  const std::function<bool(const std::vector<int>&)> fails = [&](const std::vector<int>& l) {
    ++tries;
    auto at = l.begin();
    for (const int wanted : {17, 402, 998}) {
      // Each search starts where the last one ended, so 402 counts only after 17 and 998 only
      // after 402.
      at = std::find(at, l.end(), wanted);
      if (at == l.end()) return false;
    }
    return true;
  };
  EXPECT_EQ(Shrink(list, fails), (std::vector<int>{17, 402, 998}));
  // Testing the 1000 elements one at a time would take about a thousand calls, so this bound
  // requires larger pieces to be dropped together.
  EXPECT_LT(tries, 400);
}

TEST(Shrink, StopsWhenTheBudgetIsSpentWithTheBestSoFar) {
  const std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8};
  const std::function<bool(const std::vector<int>&)> fails = [](const std::vector<int>& l) {
    return std::find(l.begin(), l.end(), 8) != l.end();
  };
  // Two tries are enough to halve the list but not to finish. What comes back must still fail, so
  // it still holds the 8; the next line shows the end result without so small a budget.
  EXPECT_EQ(Shrink(list, fails, 2), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(Shrink(list, fails), (std::vector<int>{8}));
}

TEST(StormEvents, TheSameSeedGivesTheSameStormAndAnotherSeedAnother) {
  const StormTargets targets = TargetsOfTheWindow();
  // Storms are compared through their Describe text, one line per event. Both seeds use the same
  // targets, so only the seed can make the texts differ.
  const auto text = [&](std::uint64_t seed) {
    std::string all;
    for (const StormEvent& e : GenerateStorm(seed, 500, targets)) all += Describe(e) + "\n";
    return all;
  };
  EXPECT_EQ(text(5), text(5));
  EXPECT_NE(text(5), text(6));
}

}  // namespace
