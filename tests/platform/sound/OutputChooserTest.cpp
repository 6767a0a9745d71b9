/*
 * Checks which output gets opened, in which order the ways are tried, and what is said about it.
 * The chooser runs against a fake machine that gives scripted answers and records every attempt. A
 * table of machines covers the first attempt, two tests follow the lines over a series of attempts
 * and losses, and the last runs Serve on a worker thread with a real OutputHandover between it and
 * the beeping test. That test changes the machine while the worker reads it, hence the atomics.
 */
#include "platform/sound/OutputChooser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Plays nothing; its name says where it came from. It is lost when the
// machine says so, and says on which thread it was closed.
class NamedOutput : public SoundOutput {
 public:
  // Both pointers are borrowed and may be null: without `gone` the output is never lost, without
  // `closedOn` its closing goes unrecorded. What they point to must outlive the output, which is
  // why the tests declare the machine before whatever may hold one.
  explicit NamedOutput(std::string from, const std::atomic<bool>* gone = nullptr,
                       std::atomic<std::thread::id>* closedOn = nullptr)
      : name(std::move(from)), gone_(gone), closedOn_(closedOn) {}
  ~NamedOutput() override {
    if (closedOn_ != nullptr) *closedOn_ = std::this_thread::get_id();
  }
  void Play(std::optional<TimePoint>) override {}
  void Wake() override {}
  // The flag is read anew at each call, so a test can lose an output that has already been handed
  // over.
  bool Lost() const override { return gone_ != nullptr && *gone_; }
  Duration Latency() const override { return milliseconds(40); }
  std::string name;

 private:
  const std::atomic<bool>* gone_;
  std::atomic<std::thread::id>* closedOn_;
};

// A machine: what its server answers, and which of SDL's drivers open.
class FakeMachine : public OutputOpeners {
 public:
  std::atomic<ServerAnswer> answer = ServerAnswer::kAbsent;
  bool streamOpens = true;
  // The server's streams are lost once this is set.
  std::atomic<bool> streamsGone = false;
  // Holds the default id, which belongs to no thread, until a stream is destroyed; the last test
  // waits for that change.
  std::atomic<std::thread::id> streamClosedOn;
  // Names are matched exactly, case included: "ALSA" here does not open "alsa".
  std::set<std::string> devicesThatOpen;
  // What was tried, in order: "server", "stream", then the drivers.
  std::vector<std::string> tried;

  ServerAnswer AskServer(std::stop_token) override {
    tried.push_back("server");
    return answer;
  }
  std::unique_ptr<SoundOutput> OpenServerStream(std::stop_token) override {
    // Recorded before the outcome is known, so failed attempts appear in the order as well.
    tried.push_back("stream");
    if (!streamOpens) return nullptr;
    return std::make_unique<NamedOutput>("stream", &streamsGone, &streamClosedOn);
  }
  std::variant<std::unique_ptr<SoundOutput>, std::string> OpenDevice(
      const std::string& driver) override {
    tried.push_back(driver);
    // The variant carries either an output or the reason for having none; the chooser builds that
    // reason into the line it says.
    if (devicesThatOpen.count(driver) != 0) return std::make_unique<NamedOutput>(driver);
    return driver + " has no device";
  }
};

// "pulseaudio" comes first on purpose: the table shows that a driver's place in this list is not
// enough to get it tried. Of these, only alsa and dsp are tried unasked, in that order.
const std::vector<std::string> kSdlDrivers = {"pulseaudio", "alsa", "sndio", "pipewire",
                                              "dsp",        "disk", "dummy"};

std::string NameOf(const std::unique_ptr<SoundOutput>& output) {
  // The cast holds because FakeMachine makes no other kind of output.
  return output ? static_cast<const NamedOutput&>(*output).name : "none";
}

// One row of the table: the machine as it is set up, then what the first attempt must give.
struct Machine {
  const char* name;
  const char* named;  // SDL_AUDIODRIVER
  ServerAnswer answer;
  bool streamOpens;
  std::set<std::string> devicesThatOpen;
  const char* output;              // what the sound plays on
  std::vector<std::string> tried;  // in order
  const char* line;                // said at start; empty: nothing
};
// GoogleTest finds this by the argument's type and prints the row's name in a failure, instead of
// the raw bytes of the struct.
void PrintTo(const Machine& machine, std::ostream* os) {
  *os << machine.name;
}

class OnMachine : public testing::TestWithParam<Machine> {};

TEST_P(OnMachine, TheFirstAttemptOpensWhatShouldPlayAndSaysWhyNot) {
  const Machine& m = GetParam();
  FakeMachine machine;
  machine.answer = m.answer;
  machine.streamOpens = m.streamOpens;
  machine.devicesThatOpen = m.devicesThatOpen;
  OutputChooser chooser(m.named, kSdlDrivers, machine);
  // The empty braces are a stop token without a source, so nothing can cancel the attempt.
  const OutputChooser::Attempt attempt = chooser.TryOpen({});
  EXPECT_EQ(NameOf(attempt.output), m.output);
  EXPECT_EQ(machine.tried, m.tried);
  // No line at all and an empty line count as the same here; the tests that care compare with
  // nullopt.
  EXPECT_EQ(attempt.line.value_or(""), m.line);
}

constexpr const char* kNoStream =
    "no audio device: the sound server did not open a stream; running silently";
constexpr const char* kNoSink =
    "no audio device: the sound server has no output device; running silently";
constexpr const char* kSilent =
    "no audio device: the sound server does not answer; running silently";
// The order when no server is there and nothing opens.
const std::vector<std::string> kEveryDeviceDriver = {"server", "alsa", "dsp"};
// When dsp fails after alsa, the line still gives the first driver's reason.
constexpr const char* kAlsaReason = "no audio device: alsa has no device; running silently";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Choices, OnMachine,
    testing::Values(
        Machine{"ServerReady", "", ServerAnswer::kReady, true, {"alsa"},
                "stream", {"server", "stream"}, ""},
        // Not alsa-lib's way to the same server, nor SDL's PulseAudio driver.
        Machine{"ServerReadyNoStream", "", ServerAnswer::kReady, false, {"alsa", "pulseaudio"},
                "none", {"server", "stream"}, kNoStream},
        Machine{"ServerWithoutSink", "", ServerAnswer::kNoOutput, true, {"alsa", "pulseaudio"},
                "none", {"server"}, kNoSink},
        Machine{"ServerSilent", "", ServerAnswer::kSilent, true, {"alsa", "pulseaudio"},
                "none", {"server"}, kSilent},
        Machine{"NoServerAlsa", "", ServerAnswer::kAbsent, true, {"alsa", "dsp"},
                "alsa", {"server", "alsa"}, ""},
        Machine{"NoServerLaterDriver", "", ServerAnswer::kAbsent, true, {"dsp"},
                "dsp", {"server", "alsa", "dsp"}, ""},
        // Never SDL's PulseAudio driver, nor those only for asking by name.
        Machine{"NoServerNoDevice", "", ServerAnswer::kAbsent, true,
                {"pulseaudio", "pipewire", "sndio", "disk", "dummy"},
                "none", kEveryDeviceDriver, kAlsaReason},
        Machine{"PulseNamedServerReady", "pulse", ServerAnswer::kReady, true, {},
                "stream", {"server", "stream"}, ""},
        Machine{"PulseNamedNoServer", "pulseaudio", ServerAnswer::kAbsent, true, {"pulseaudio"},
                "none", {"server"},
                "no audio device: no sound server; running silently"},
        Machine{"PipewireNamed", "pipewire", ServerAnswer::kAbsent, true, {"pipewire"},
                "pipewire", {"pipewire"}, ""},
        Machine{"DummyNamed", "dummy", ServerAnswer::kSilent, true, {"dummy"},
                "dummy", {"dummy"}, ""},
        Machine{"AlsaNamedServerSilent", "alsa", ServerAnswer::kSilent, true, {"alsa"},
                "none", {"server"}, kSilent},
        Machine{"AlsaNamedServerReady", "ALSA", ServerAnswer::kReady, true, {"ALSA"},
                "ALSA", {"server", "ALSA"}, ""},
        Machine{"UnknownNamed", "no-such-driver", ServerAnswer::kReady, true, {},
                "none", {"no-such-driver"},
                "no audio device: no-such-driver has no device; running silently"}),
    [](const testing::TestParamInfo<Machine>& param) { return param.param.name; });
// clang-format on

// One line per change, however many attempts fail in between.
TEST(OutputChooserLines, OneLinePerChangeOfState) {
  FakeMachine machine;
  OutputChooser chooser("", kSdlDrivers, machine);
  const auto attempt = [&] {
    // The opened output is destroyed when this returns. The chooser goes by the results of TryOpen
    // and the calls to Lost, not by the output's life.
    OutputChooser::Attempt tried = chooser.TryOpen({});
    return tried.line.value_or("");
  };
  // The first failure is said with its reason. Later ones stay quiet, even for a different reason,
  // until an output opens and ends the silent state.
  EXPECT_EQ(attempt(), kAlsaReason);
  EXPECT_EQ(attempt(), "");
  machine.answer = ServerAnswer::kSilent;  // another reason, still silent
  EXPECT_EQ(attempt(), "");
  machine.answer = ServerAnswer::kReady;
  EXPECT_EQ(attempt(), "audio device back");
  EXPECT_EQ(chooser.Lost().value_or(""), "audio device lost; running silently until it is back");
  // A second Lost without an output opened in between changes nothing, so it says nothing.
  EXPECT_EQ(chooser.Lost().value_or(""), "");
  machine.answer = ServerAnswer::kNoOutput;
  EXPECT_EQ(attempt(), "");
  EXPECT_EQ(attempt(), "");
  machine.answer = ServerAnswer::kReady;
  EXPECT_EQ(attempt(), "audio device back");
}

TEST(OutputChooserLines, AnOutputAtStartSaysNothingUntilItIsLost) {
  FakeMachine machine;
  machine.answer = ServerAnswer::kReady;
  OutputChooser chooser("", kSdlDrivers, machine);
  // Nothing was missing before, so there is nothing to call "back"; once the loss has been said,
  // the failed attempt below stays quiet too.
  EXPECT_EQ(chooser.TryOpen({}).line, std::nullopt);
  EXPECT_EQ(chooser.Lost().value_or(""), "audio device lost; running silently until it is back");
  machine.answer = ServerAnswer::kAbsent;
  EXPECT_EQ(chooser.TryOpen({}).line, std::nullopt);
}

// The worker's side of the reconnect policy, on a machine whose server goes
// away while beeping and comes back.
TEST(OutputChooserServe, ALostOutputIsClosedOnTheWorkerAndTheNextIsOpenedWhileBeepsCome) {
  FakeMachine machine;
  machine.answer = ServerAnswer::kReady;
  // With no drivers listed, an absent server leaves nothing to fall back on, so the sound stays
  // silent until the server returns.
  OutputChooser chooser("", {}, machine);
  OutputHandover handover(milliseconds(50), milliseconds(40));
  std::mutex linesMutex;
  std::vector<std::string> lines;
  std::stop_source stop;
  std::thread worker([&] {
    chooser.Serve(
        handover,
        [&](const std::string& line) {
          // Lines are said on the worker's thread. The final comparison needs no lock, since it
          // comes after the join.
          const std::lock_guard lock(linesMutex);
          lines.push_back(line);
        },
        stop.get_token());
  });
  // Beeps every 10 ms until `done`; false when it did not come in 20 s (a hang).
  const auto beepUntil = [&](const auto& done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      // The beeps are part of the test: after a failed attempt the handover asks for another only
      // once something is played. 2000 rounds of 10 ms make the 20 s.
      handover.Play(std::nullopt);
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  };
  const auto sounding = [&] { return handover.Status() == SoundStatus::kSounding; };
  ASSERT_TRUE(beepUntil(sounding));

  // The server goes first, then its streams. In the other order the worker could reconnect in
  // between and say one more "back" and "lost".
  machine.answer = ServerAnswer::kAbsent;
  machine.streamsGone = true;
  ASSERT_TRUE(beepUntil([&] { return handover.Status() == SoundStatus::kSilent; }));
  // The status turns silent as soon as a beep meets the lost output, which may be before the
  // worker has taken and closed it; hence a second wait.
  ASSERT_TRUE(beepUntil([&] { return machine.streamClosedOn.load() != std::thread::id(); }));
  EXPECT_EQ(machine.streamClosedOn.load(), worker.get_id());

  // Cleared before the server answers again, as a new stream shares this flag and would otherwise
  // be lost from birth.
  machine.streamsGone = false;
  machine.answer = ServerAnswer::kReady;
  ASSERT_TRUE(beepUntil(sounding));
  stop.request_stop();
  worker.join();
  const std::vector<std::string> said = {"audio device lost; running silently until it is back",
                                         "audio device back"};
  // The attempts that failed while the server was away have added no lines.
  EXPECT_EQ(lines, said);
}

}  // namespace
