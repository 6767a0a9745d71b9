#include "platform/sound/AlertSound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "platform/base/Report.h"
#include "src/Zarvento.h"
#include "tests/kit/ScopedEnv.h"

namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The sound themes come from an empty tree unless a test adds one.
class AlertSoundTest : public testing::Test {
 protected:
  // As the program's main: the lines say "zarvento: ".
  AlertSoundTest() { DescribeProgram(kZarvento); }
  TempFolder temp_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", (temp_.path() / "home").c_str()};
  ScopedEnv dataDirs_{"XDG_DATA_DIRS", (temp_.path() / "system").c_str()};
};

// The stream opens off the caller's thread: waits (up to 10 s) until the
// first attempt has ended, and says how it ended.
SoundStatus AwaitSettled(const AlertSound& sound) {
  for (int i = 0; i < 200 && sound.Status() == SoundStatus::kOpening; ++i) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  return sound.Status();
}

void BeepLikeAMetronome(AlertSound& sound) {
  sound.Wake();
  sound.Beep(std::nullopt);
  const TimePoint now = Clock::now();
  sound.Beep(now - milliseconds(500));  // very late
  sound.Beep(now + milliseconds(10));
  for (int beat = 0; beat < 20; ++beat) sound.Beep(now + milliseconds(60 * beat));  // 999 bpm
}

TEST_F(AlertSoundTest, PlaysOnTheDummyDriver) {
  const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  testing::internal::CaptureStderr();
  {
    AlertSound sound;
    EXPECT_EQ(AwaitSettled(sound), SoundStatus::kSounding);
    BeepLikeAMetronome(sound);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AlertSoundTest, WithoutADeviceRunsSilentlyAndSaysSoOnce) {
  const ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  testing::internal::CaptureStderr();
  {
    AlertSound sound;
    EXPECT_EQ(AwaitSettled(sound), SoundStatus::kSilent);
    BeepLikeAMetronome(sound);
    // Past the retry interval, so the next beep tries the device again.
    std::this_thread::sleep_for(milliseconds(2100));
    BeepLikeAMetronome(sound);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(said, "zarvento: no audio device: "), 1) << said;
  EXPECT_EQ(Count(said, "; running silently\n"), 1) << said;
  EXPECT_EQ(Count(said, "\n"), 1) << said;
}

TEST_F(AlertSoundTest, ABadThemeFileIsSkippedWithOneLine) {
  const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  temp_.Write("system/sounds/freedesktop/index.theme",
              "[Sound Theme]\nDirectories=stereo\n[stereo]\nOutputProfile=stereo\n");
  temp_.Write("system/sounds/freedesktop/stereo/bell.oga", "not a sound");
  testing::internal::CaptureStderr();
  {
    AlertSound sound;
    BeepLikeAMetronome(sound);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(said, "zarvento: skipping alert sound "), 1) << said;
  EXPECT_EQ(Count(said, "bell.oga: cannot decode"), 1) << said;
  EXPECT_EQ(Count(said, "\n"), 1) << said;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls the trace for `part` after `from`, for up to 10 s; where it is.
std::size_t AwaitInTrace(const std::filesystem::path& trace, const std::string& part,
                         std::size_t from) {
  for (int i = 0; i < 200; ++i) {
    const auto at = ReadFile(trace).find(part, from);
    if (at != std::string::npos) return at;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return std::string::npos;
}

// A stream left without beeps goes to sleep; a beep wakes it and is played;
// and a sleeping stream closes.
TEST_F(AlertSoundTest, TheIdleStreamSleepsAndABeepWakesIt) {
  const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  const auto trace = temp_.path() / "trace.txt";
  const ScopedEnv tracing("ZARVENTO_TRACE", trace.c_str());
  testing::internal::CaptureStderr();
  {
    AlertSound sound;
    const std::size_t asleep = AwaitInTrace(trace, "audio sleep", 0);
    ASSERT_NE(asleep, std::string::npos) << ReadFile(trace);
    sound.Beep(std::nullopt);
    const std::size_t woken = AwaitInTrace(trace, "audio wake", asleep);
    ASSERT_NE(woken, std::string::npos) << ReadFile(trace);
    EXPECT_NE(ReadFile(trace).find("callback", woken), std::string::npos);
    EXPECT_NE(AwaitInTrace(trace, "audio sleep", woken), std::string::npos);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AlertSoundTest, TheOutputLatencyHoldsTheSafetyDelayOrNothingWhenSilent) {
  const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  {
    const AlertSound sound;
    EXPECT_GE(sound.OutputLatency(), milliseconds(30));
    EXPECT_LE(sound.OutputLatency(), milliseconds(300));
  }
  // The theme silences the bell: no sound to wait for.
  temp_.Write("system/sounds/freedesktop/index.theme",
              "[Sound Theme]\nDirectories=stereo\n[stereo]\nOutputProfile=stereo\n");
  temp_.Write("system/sounds/freedesktop/stereo/bell.disabled");
  const AlertSound silenced;
  EXPECT_EQ(silenced.OutputLatency(), Duration::zero());
}

}  // namespace
