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

PulseServer::PulseServer(fs::path folder) : folder_(std::move(folder)), socket_(folder_ / "sock") {
  fs::create_directories(folder_ / "home");
  fs::create_directories(folder_ / "runtime");
  std::ofstream(folder_ / "server.pa")
      << "load-module module-null-sink sink_name=zarvento rate=48000 channels=2\n"
      << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_.string()
      << "\n";
}

PulseServer::~PulseServer() {
  Kill();
}

bool PulseServer::Start() {
  Kill();
  fs::remove(socket_);
  // Its own home and runtime folder, so it neither finds nor disturbs a
  // desktop's server.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_RUNTIME_DIR=")) continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + (folder_ / "home").string());
  env.push_back("XDG_RUNTIME_DIR=" + (folder_ / "runtime").string());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string config = (folder_ / "server.pa").string();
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
  for (int wait = 0; wait < 500; ++wait) {
    if (fs::exists(socket_)) return true;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = 0;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PulseServer::Kill() {
  if (pid_ == 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

std::string PulseServer::Log() const {
  std::ostringstream text;
  text << std::ifstream(folder_ / "server.log").rdbuf();
  return text.str();
}
