// The soak: a day of virtual time at the fastest tempo, the tempo changed
// every minute (999 and 980 in turn: 60 and 61 ms, so each change starts
// the beat period over). The counts stay exact, one arm picture stays, and
// neither the components nor the heap grow. ZARVENTO_SOAK_HOURS sets the
// length (24 by default).

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "tests/program/RunningProgram.h"
#include "tests/reliability/EnvironmentNumber.h"
#include "tests/reliability/HeapInUse.h"
#include "tests/reliability/ProgramWatch.h"

namespace {

// What may come and go on the heap between two moments of the same steady
// run: the allocator's rounding, a caption's text.
constexpr std::size_t kHeapSlack = 64 * 1024;

std::size_t SoundLogBytes(HeadlessSession& session) {
  return session.Backend().Sounds().capacity() * sizeof(HeadlessBackend::SoundPlayed);
}

TEST(Soak, ADayAtTheFastestTempoKeepsTheCountsExactAndNothingGrows) {
  const long minutes = static_cast<long>(EnvironmentNumber("ZARVENTO_SOAK_HOURS", 24)) * 60;
  ASSERT_GE(minutes, 2);
  const auto began = std::chrono::steady_clock::now();
  RunningProgram program;
  program.Launch();
  HeadlessSession& session = program.Session();
  const auto periodAt = [](int tempo) { return static_cast<long>(60000 / tempo); };
  const int tempos[] = {999, 980};
  ASSERT_NE(periodAt(tempos[0]), periodAt(tempos[1]));

  program.SetTempo(tempos[0]);
  program.ClickOn(Form1->Label1);  // START
  // The first minute fills what is filled once (glyphs, buffers); from then
  // on the run is steady.
  session.Advance(std::chrono::minutes(1));
  long beats = 60000 / periodAt(tempos[0]);
  program.SetTempo(tempos[1]);
  const std::size_t heapAtStart = HeapInUse() - SoundLogBytes(session);
  const int componentsAtStart = ComponentsIn(*Form1);

  for (long minute = 1; minute < minutes; ++minute) {
    const int tempo = tempos[minute % 2];
    session.Advance(std::chrono::minutes(1));
    beats += 60000 / periodAt(tempo);
    program.SetTempo(tempos[(minute + 1) % 2]);
    ASSERT_EQ(ArmPictures(*Form1), 1) << "minute " << minute;
  }

  const long seconds = minutes * 60;
  EXPECT_EQ(Form1->Label7->Caption, IntToStr(seconds / 59));
  // Where a minute tick and a second tick fall due together, the second
  // counts after the reset.
  EXPECT_EQ(Form1->Label2->Caption, IntToStr(seconds % 59 + 1));
  EXPECT_EQ(session.BeepCount(), static_cast<std::size_t>(beats));
  EXPECT_EQ(session.MessageBoxCount(), 0u);
  EXPECT_EQ(ArmPictures(*Form1), 1);
  EXPECT_EQ(ComponentsIn(*Form1), componentsAtStart);
  const std::size_t heapAtEnd = HeapInUse() - SoundLogBytes(session);
  EXPECT_LE(heapAtEnd, heapAtStart + kHeapSlack)
      << "the heap grew by " << (heapAtEnd - heapAtStart) << " bytes";

  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began);
  std::cout << minutes / 60 << " virtual hours, " << beats << " beats, heap " << heapAtStart / 1024
            << " KB at the start and " << heapAtEnd / 1024 << " KB at the end, in " << took.count()
            << " ms\n";
}

}  // namespace
