// Faults the program survives, each with the beat and the clock going on:
// no audio device at start, the device lost while beating (and back), a
// sound server with no sink, one that loses its last sink, one that hangs at
// start or while beating, a socket that accepts and never answers, no sound
// server at all, a sound theme whose bell is missing, empty, corrupt or huge, a font family
// that is nowhere or no fonts at all, and a handler that fails on every
// tick. Below the program the same faults are pinned in AlertSoundTest,
// SoundFileTest, FontLibraryTest and ApplicationTest; here it is the whole
// program that must keep its promises (ProgramWatch) through them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/base/Report.h"
#include "platform/sound/AudioOutput.h"
#include "src/Zarvento.h"
#include "tests/kit/ScopedEnv.h"
#include "tests/platform/sound/TempFolder.h"
#include "tests/program/RunningProgram.h"
#include "tests/reliability/ProgramWatch.h"
#include "tests/reliability/PulseServer.h"
#include "tests/reliability/SilentSocket.h"
#include "tests/reliability/SoundingProgram.h"
#include "tests/reliability/StderrCapture.h"

namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string Promises(const ProgramWatch& watch) {
  const std::optional<Violation> broken = watch.Check();
  return broken ? broken->promise + ": " + broken->detail : "";
}

// The alert sound is looked up in an empty tree unless a test adds a theme.
class SoundFaults : public testing::Test {
 protected:
  // As the program's main: the lines say "zarvento: ".
  SoundFaults() { DescribeProgram(kZarvento); }
  fs::path Bell() const { return temp_.path() / "system/sounds/freedesktop/stereo/bell.oga"; }
  void WriteTheme() const {
    temp_.Write("system/sounds/freedesktop/index.theme",
                "[Sound Theme]\nDirectories=stereo\n[stereo]\nOutputProfile=stereo\n");
  }

  TempFolder temp_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", (temp_.path() / "home").string()};
  ScopedEnv dataDirs_{"XDG_DATA_DIRS", (temp_.path() / "system").string()};
};

// The sound is opened, lost and found again on a worker thread in real time:
// waits (up to 10 s) until its first attempt has ended.
SoundStatus AwaitSettled(SoundingProgram& program) {
  const AlertSound& alert = program.Sound().Alert();
  for (int i = 0; i < 200 && alert.Status() == SoundStatus::kOpening; ++i) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  return alert.Status();
}

// Beats in real time as well as virtual (a beat, then 50 ms), checking the
// promises after each, until `done` holds or `limit` of real time has passed.
// What went wrong; empty when `done` came.
std::string BeatUntil(SoundingProgram& program, const ProgramWatch& watch,
                      const std::function<bool()>& done, const std::string& what,
                      Duration limit = std::chrono::seconds(30)) {
  const TimePoint end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) {
      static constexpr const char* kStatus[] = {"opening", "sounding", "silent"};
      return "no " + what + " in time; status " +
             kStatus[static_cast<int>(program.Sound().Alert().Status())];
    }
    program.Session().Advance(milliseconds(600));
    if (std::string broken = Promises(watch); !broken.empty()) return broken;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return "";
}

// Over several of the sound's retry periods.
std::string BeatForAWhile(SoundingProgram& program, const ProgramWatch& watch) {
  const TimePoint end = Clock::now() + 2 * AudioOutput::kRetryInterval + milliseconds(500);
  const std::string broken = BeatUntil(
      program, watch, [&] { return Clock::now() > end; }, "end", 2 * (end - Clock::now()));
  return broken;
}

// However the sound server behaves, a beep returns at once; a bound this
// coarse holds on the busiest machine and still tells a wait on the server.
constexpr Duration kBeepReturns = std::chrono::seconds(1);

constexpr const char* kLost = "zarvento: audio device lost; running silently until it is back\n";
constexpr const char* kBack = "zarvento: audio device back\n";
constexpr const char* kNotAnswering =
    "zarvento: no audio device: the sound server does not answer; running silently\n";

// A sound server of the test's own; the program is pointed at it.
class ServerFaults : public SoundFaults {
 protected:
  ScopedEnv driver_{"SDL_AUDIODRIVER", ""};
};

// A PulseAudio server of the test's own in `folder`, the program's address
// for it, and standard error caught from then on.
struct OwnServer {
  explicit OwnServer(const fs::path& folder, PulseServer::Sink sink = PulseServer::Sink::kNull)
      : server(folder / "pulse", sink),
        started(server.Start()),
        address("PULSE_SERVER", server.Address()),
        err((folder / "stderr").string()) {}
  PulseServer server;
  const bool started;
  const ScopedEnv address;
  const StderrCapture err;
};

TEST_F(ServerFaults, AServerWithNoSinkAtStartLeavesTheBeatSilentUntilOneComes) {
  OwnServer own(temp_.path(), PulseServer::Sink::kNone);
  if (!own.started) GTEST_SKIP() << "no PulseAudio server of our own: " << own.server.Log();
  SoundingProgram program;
  const ProgramWatch watch(*Form1, program.Session().Backend());
  program.ClickOn(Form1->Label1);
  EXPECT_EQ(AwaitSettled(program), SoundStatus::kSilent);
  ASSERT_EQ(BeatForAWhile(program, watch), "");
  ASSERT_TRUE(own.server.LoadSink()) << own.server.Log();
  ASSERT_EQ(BeatUntil(
                program, watch, [&] { return Count(own.err.Said(), kBack) > 0; }, "sound"),
            "");
  EXPECT_EQ(program.Sound().Alert().Status(), SoundStatus::kSounding);
  EXPECT_EQ(own.err.Said(),
            std::string("zarvento: no audio device: the sound server has no output device; "
                        "running silently\n") +
                kBack);
  EXPECT_LT(program.Sound().LongestBeep(), kBeepReturns);
}

TEST_F(ServerFaults, TheLastSinkUnloadedWhileBeatingLeavesTheBeatGoingAndOneBackBringsTheSound) {
  OwnServer own(temp_.path());
  if (!own.started) GTEST_SKIP() << "no PulseAudio server of our own: " << own.server.Log();
  SoundingProgram program;
  const ProgramWatch watch(*Form1, program.Session().Backend());
  ASSERT_EQ(AwaitSettled(program), SoundStatus::kSounding) << own.err.Said();
  program.ClickOn(Form1->Label1);
  program.Session().Advance(std::chrono::seconds(3));
  ASSERT_TRUE(own.server.UnloadSink()) << own.server.Log();
  ASSERT_EQ(BeatUntil(
                program, watch, [&] { return Count(own.err.Said(), kLost) > 0; }, "loss"),
            "");
  ASSERT_EQ(BeatForAWhile(program, watch), "");
  EXPECT_EQ(program.Sound().Alert().Status(), SoundStatus::kSilent);
  ASSERT_TRUE(own.server.LoadSink()) << own.server.Log();
  ASSERT_EQ(BeatUntil(
                program, watch, [&] { return Count(own.err.Said(), kBack) > 0; }, "sound"),
            "");
  EXPECT_EQ(own.err.Said(), std::string(kLost) + kBack);
  EXPECT_LT(program.Sound().LongestBeep(), kBeepReturns);
}

TEST_F(ServerFaults, AServerStoppedAtStartHoldsUpNothingAndSoundsOnceItGoesOn) {
  OwnServer own(temp_.path());
  if (!own.started) GTEST_SKIP() << "no PulseAudio server of our own: " << own.server.Log();
  own.server.Pause();
  const TimePoint starting = Clock::now();
  SoundingProgram program;
  // The window is there long before the sound server could have answered.
  EXPECT_LT(Clock::now() - starting, kBeepReturns);
  const ProgramWatch watch(*Form1, program.Session().Backend());
  program.ClickOn(Form1->Label1);
  ASSERT_EQ(BeatUntil(
                program, watch, [&] { return Count(own.err.Said(), "\n") > 0; }, "line"),
            "");
  EXPECT_EQ(program.Sound().Alert().Status(), SoundStatus::kSilent);
  ASSERT_EQ(BeatForAWhile(program, watch), "");
  own.server.Resume();
  ASSERT_EQ(BeatUntil(
                program, watch, [&] { return Count(own.err.Said(), kBack) > 0; }, "sound"),
            "");
  EXPECT_EQ(own.err.Said(), std::string(kNotAnswering) + kBack);
  EXPECT_LT(program.Sound().LongestBeep(), kBeepReturns);
}

TEST_F(ServerFaults, AServerStoppedWhileBeatingHoldsUpNoBeatAndSoundsOnceItGoesOn) {
  OwnServer own(temp_.path());
  if (!own.started) GTEST_SKIP() << "no PulseAudio server of our own: " << own.server.Log();
  SoundingProgram program;
  const ProgramWatch watch(*Form1, program.Session().Backend());
  ASSERT_EQ(AwaitSettled(program), SoundStatus::kSounding) << own.err.Said();
  program.ClickOn(Form1->Label1);
  program.Session().Advance(std::chrono::seconds(3));
  own.server.Pause();
  const std::size_t beepsAtPause = program.Session().Backend().Sounds().size();
  ASSERT_EQ(BeatUntil(
                program, watch, [&] { return Count(own.err.Said(), kLost) > 0; }, "loss"),
            "");
  ASSERT_EQ(BeatForAWhile(program, watch), "");
  own.server.Resume();
  ASSERT_EQ(BeatUntil(
                program, watch, [&] { return Count(own.err.Said(), kBack) > 0; }, "sound"),
            "");
  EXPECT_GT(program.Session().Backend().Sounds().size(), beepsAtPause + 5);
  EXPECT_EQ(own.err.Said(), std::string(kLost) + kBack);
  EXPECT_LT(program.Sound().LongestBeep(), kBeepReturns);
}

TEST_F(ServerFaults, ASocketThatAcceptsAndNeverAnswersHoldsUpNothingAndIsNamedOnce) {
  const SilentSocket silent(temp_.path() / "silent");
  ASSERT_TRUE(silent.Listening());
  const ScopedEnv address("PULSE_SERVER", silent.Address());
  const StderrCapture err((temp_.path() / "stderr").string());
  const TimePoint starting = Clock::now();
  SoundingProgram program;
  EXPECT_LT(Clock::now() - starting, kBeepReturns);
  const ProgramWatch watch(*Form1, program.Session().Backend());
  program.ClickOn(Form1->Label1);
  ASSERT_EQ(BeatUntil(
                program, watch, [&] { return Count(err.Said(), "\n") > 0; }, "line"),
            "");
  ASSERT_EQ(BeatForAWhile(program, watch), "");
  EXPECT_EQ(program.Sound().Alert().Status(), SoundStatus::kSilent);
  EXPECT_EQ(err.Said(), kNotAnswering);
  EXPECT_LT(program.Sound().LongestBeep(), kBeepReturns);
}

TEST_F(ServerFaults, NoServerAtAllSaysOneLineAndNoLibraryNoiseHoweverOftenItRetries) {
  const ScopedEnv address("PULSE_SERVER", "unix:" + (temp_.path() / "nothing-here").string());
  const StderrCapture err((temp_.path() / "stderr").string());
  SoundingProgram program;
  const ProgramWatch watch(*Form1, program.Session().Backend());
  program.ClickOn(Form1->Label1);
  const SoundStatus status = AwaitSettled(program);
  ASSERT_EQ(BeatForAWhile(program, watch), "");
  EXPECT_LT(program.Sound().LongestBeep(), kBeepReturns);
  const std::string said = err.Said();
  // A machine with a sound card of its own plays on it without a word.
  if (status == SoundStatus::kSounding) {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_EQ(Count(said, "\n"), 1) << said;
    EXPECT_EQ(Count(said, "zarvento: no audio device: "), 1) << said;
  }
}

TEST_F(SoundFaults, NoAudioDeviceAtStartRunsSilentlyAndSaysSoOnce) {
  const ScopedEnv driver("SDL_AUDIODRIVER", "nonexistent");
  const StderrCapture err((temp_.path() / "stderr").string());
  SoundingProgram program;
  EXPECT_EQ(AwaitSettled(program), SoundStatus::kSilent);
  const ProgramWatch watch(*Form1, program.Session().Backend());
  program.ClickOn(Form1->Label1);
  program.Session().Advance(std::chrono::seconds(70));
  EXPECT_EQ(Promises(watch), "");
  EXPECT_EQ(program.Session().Backend().Sounds().size(), 70000u / 600);
  EXPECT_EQ(Form1->Label7->Caption, "1");
  const std::string said = err.Said();
  EXPECT_EQ(Count(said, "zarvento: no audio device: "), 1) << said;
  EXPECT_EQ(Count(said, "\n"), 1) << said;
}

TEST_F(SoundFaults, TheDeviceLostWhileBeatingLeavesTheBeatGoingAndComesBack) {
  const ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
  OwnServer own(temp_.path());
  if (!own.started) GTEST_SKIP() << "no PulseAudio server of our own: " << own.server.Log();
  SoundingProgram program;
  ASSERT_EQ(AwaitSettled(program), SoundStatus::kSounding) << own.err.Said();
  const ProgramWatch watch(*Form1, program.Session().Backend());
  program.ClickOn(Form1->Label1);
  program.Session().Advance(std::chrono::seconds(6));

  // The loss shows at a beat once SDL has noticed it, in real time; the
  // device is tried again every 2 s of real time.
  const auto beatUntilSaid = [&](const std::string& line) {
    for (int beat = 0; beat < 400 && Count(own.err.Said(), line) == 0; ++beat) {
      program.Session().Advance(milliseconds(600));
      ASSERT_EQ(Promises(watch), "");
      std::this_thread::sleep_for(milliseconds(50));
    }
  };
  own.server.Kill();
  const std::size_t beepsAtLoss = program.Session().Backend().Sounds().size();
  beatUntilSaid("audio device lost");
  ASSERT_TRUE(own.server.Start()) << own.server.Log();
  beatUntilSaid("audio device back");
  program.Session().Advance(std::chrono::seconds(3));

  EXPECT_EQ(Promises(watch), "");
  EXPECT_GT(program.Session().Backend().Sounds().size(), beepsAtLoss + 5);
  const std::string said = own.err.Said();
  EXPECT_EQ(Count(said, "zarvento: audio device lost; running silently until it is back\n"), 1)
      << said;
  EXPECT_EQ(Count(said, "zarvento: audio device back\n"), 1) << said;
  EXPECT_EQ(Count(said, "\n"), 2) << said;
}

struct BadBell {
  const char* name;
  std::function<void(const fs::path& bell, const TempFolder& temp)> make;
  const char* said;  // the reason given on standard error; empty: nothing said
};
void PrintTo(const BadBell& bell, std::ostream* os) {
  *os << bell.name;
}

class BadBells : public SoundFaults, public testing::WithParamInterface<BadBell> {};

TEST_P(BadBells, FallBackToOurOwnBeepAndTheBeatGoesOn) {
  const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  WriteTheme();
  GetParam().make(Bell(), temp_);
  const StderrCapture err((temp_.path() / "stderr").string());
  SoundingProgram program;
  const ProgramWatch watch(*Form1, program.Session().Backend());
  program.ClickOn(Form1->Label1);
  program.Session().Advance(std::chrono::seconds(10));
  EXPECT_EQ(Promises(watch), "");
  EXPECT_EQ(program.Session().Backend().Sounds().size(), 10000u / 600);
  const std::string said = err.Said();
  const std::string reason = GetParam().said;
  EXPECT_EQ(Count(said, "\n"), reason.empty() ? 0 : 1) << said;
  if (!reason.empty()) {
    EXPECT_EQ(Count(said, "zarvento: skipping alert sound "), 1) << said;
    EXPECT_EQ(Count(said, reason), 1) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Theme, BadBells,
    testing::Values(BadBell{"missing", [](const fs::path&, const TempFolder&) {}, ""},
                    BadBell{"empty",
                            [](const fs::path& bell, const TempFolder& temp) {
                              temp.Write(fs::relative(bell, temp.path()), "");
                            },
                            "empty file"},
                    BadBell{"corrupt",
                            [](const fs::path& bell, const TempFolder& temp) {
                              temp.Write(fs::relative(bell, temp.path()),
                                         "OggS and then nothing good");
                            },
                            "cannot decode"},
                    BadBell{"huge",
                            [](const fs::path& bell, const TempFolder& temp) {
                              temp.Write(fs::relative(bell, temp.path()), "OggS");
                              fs::resize_file(bell, 64 * 1024 * 1024);
                            },
                            "larger than 4 MB"}),
    [](const testing::TestParamInfo<BadBell>& param) { return param.param.name; });

TEST(FontFaults, AFamilyThatIsNowhereStillShowsEveryCaptionAndCounts) {
  RunningProgram program;
  program.Launch();
  for (int i = 0; i < Form1->ComponentCount(); ++i) {
    if (auto* control = dynamic_cast<TControl*>(Form1->Components(i))) {
      control->Font->Name = "No Such Family Zq";
    }
  }
  const ProgramWatch watch(*Form1, program.Session().Backend());
  program.ClickOn(Form1->Label1);  // START is still there to click
  program.Session().Advance(std::chrono::seconds(70));
  EXPECT_EQ(Promises(watch), "");
  for (const TLabel* label : {Form1->Label1, Form1->Label2, Form1->Label7, Form1->Label9}) {
    EXPECT_GT(label->Width, 0) << label->Name;
  }
  EXPECT_EQ(Form1->Label7->Caption, "1");
}

TEST(FontFaults, WithNoFontsAtAllTheWindowOpensAndRunsAndSaysSoOncePerFamily) {
  const TempFolder temp;
  const fs::path config =
      temp.Write("nofonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  const ScopedEnv fonts("FONTCONFIG_FILE", config.string());
  const StderrCapture err((temp.path() / "stderr").string());
  RunningProgram program;
  program.Launch();
  const ProgramWatch watch(*Form1, program.Session().Backend());
  // No caption has a size for a person to click; START is raised as a
  // click would raise it.
  Form1->Label1->OnClick(Form1->Label1);
  program.Session().Advance(std::chrono::seconds(70));
  EXPECT_EQ(Promises(watch), "");
  EXPECT_EQ(Form1->Label7->Caption, "1");
  // One line for each family the window names, once.
  const std::string said = err.Said();
  EXPECT_EQ(Count(said, "\n"), 4) << said;
  for (const char* family :
       {"\"MS Sans Serif\"", "\"Arial\"", "\"Impact\"", "\"Lucida Console\""}) {
    EXPECT_EQ(Count(said, family), 1) << said;
  }
}

TEST(HandlerFaults, ACountThatIsNoNumberIsReportedEachTickAndTheRestGoesOn) {
  RunningProgram program;
  program.Launch();
  HeadlessSession& session = program.Session();
  program.ClickOn(Form1->Label1);
  session.Advance(std::chrono::seconds(1));
  Form1->Label2->Caption = "x";  // the seconds count's text is lost
  testing::internal::CaptureStderr();
  session.Advance(std::chrono::seconds(3));
  EXPECT_EQ(session.MessageBoxCount(), 3u);
  EXPECT_EQ(session.Backend().MessageBoxes().back().text, "'x' is not a valid integer value");
  EXPECT_EQ(session.BeepCount(), 4000u / 600);  // the beat went on
  // The minute tick writes a number again, and the count goes on from it.
  session.Advance(std::chrono::seconds(57));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(session.MessageBoxCount(), 57u);  // the seconds 2 to 58
  EXPECT_EQ(Count(said, "zarvento: 'x' is not a valid integer value\n"), 57);
  EXPECT_EQ(Form1->Label7->Caption, "1");
  EXPECT_EQ(Form1->Label2->Caption, "3");  // 59 s: 0 then 1; 60 s: 2; 61 s: 3
  EXPECT_EQ(session.BeepCount(), 61000u / 600);
  EXPECT_EQ(ArmPictures(*Form1), 1);
}

}  // namespace
