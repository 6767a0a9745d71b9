/*
 * Runs a private sound server as a child process and lets a test disturb it. The constructor only
 * prepares the folder and the server's script; Start spawns the process and polls until pactl gets
 * an answer, and Kill ends and reaps it. pid_ ties these calls together: it is zero when there is
 * no child, and Kill, Pause and Resume then do nothing. Sink changes go through pactl, a separate
 * process that reaches the server by the same socket.
 */
#include "tests/reliability/PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Shared by the start script and LoadSink, so a reloaded sink has the same name and format as the
// first.
constexpr const char* kSinkModule = "module-null-sink";
constexpr const char* kSinkArguments = "sink_name=zarvento rate=48000 channels=2";

}  // namespace

PulseServer::PulseServer(fs::path folder, Sink sink)
    : folder_(std::move(folder)), socket_(folder_ / "sock") {
  fs::create_directories(folder_ / "home");
  fs::create_directories(folder_ / "runtime");
  std::ofstream config(folder_ / "server.pa");
  if (sink == Sink::kNull) config << "load-module " << kSinkModule << " " << kSinkArguments << "\n";
  config << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_.string()
         << "\n";
}

PulseServer::~PulseServer() {
  Kill();
}

bool PulseServer::Start() {
  Kill();
  // A killed server leaves its socket file behind, and the wait loop below would find the old file
  // before the new server has made its own.
  fs::remove(socket_);
  // Its own home and runtime folder, so it neither finds nor disturbs a
  // desktop's server.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Inherited values are dropped, since a name listed twice could resolve to either entry.
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_RUNTIME_DIR=")) continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + (folder_ / "home").string());
  env.push_back("XDG_RUNTIME_DIR=" + (folder_ / "runtime").string());
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not change until the spawn is done.
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string config = (folder_ / "server.pa").string();
  // Without a daemon step the server stays our direct child, so pid_ is the process to signal and
  // wait for.
  std::vector<std::string> args = {"pulseaudio",
                                   "-n",
                                   "-F",
                                   config,
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--use-pid-file=no",
                                   "--log-target=stderr"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string log = (folder_ / "server.log").string();
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  const int failed = posix_spawnp(&pid_, "pulseaudio", &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) {
    pid_ = 0;
    return false;
  }
  // Its socket appears before the server listens and answers.
  for (int wait = 0; wait < 500; ++wait) {
    if (fs::exists(socket_) && Pactl({"info"})) return true;
    // The child has ended and this call has reaped it. pid_ must be cleared, or a later Kill could
    // hit a reused process number.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = 0;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After 500 pauses of 20 ms, at least 10 seconds, the child may still be running; pid_ stays set
  // so that Kill can end it.
  return false;
}

void PulseServer::Kill() {
  if (pid_ == 0) return;
  // SIGKILL also ends a server held by Pause, and the wait keeps it from remaining as a zombie.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

void PulseServer::Pause() {
  if (pid_ != 0) kill(pid_, SIGSTOP);
}

void PulseServer::Resume() {
  if (pid_ != 0) kill(pid_, SIGCONT);
}

bool PulseServer::Pactl(const std::vector<std::string>& words) const {
  std::vector<std::string> args = {"pactl", "--server=" + Address()};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string log = (folder_ / "pactl.log").string();
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, "pactl", &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit code has meaning only after a normal exit; a pactl ended by a signal counts as a
  // failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PulseServer::UnloadSink() {
  return Pactl({"unload-module", kSinkModule});
}

bool PulseServer::LoadSink() {
  return Pactl({"load-module", kSinkModule, kSinkArguments});
}

std::string PulseServer::Log() const {
  std::ostringstream text;
  // A log that does not exist yet gives an empty string.
  text << std::ifstream(folder_ / "server.log").rdbuf();
  return text.str();
}
