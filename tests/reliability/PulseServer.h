#pragma once
// PulseServer: a PulseAudio server of the test's own, a null sink on a socket
// in a folder of its own, which the test can kill to take the audio device
// away from the program and start again to give it back.

#include <sys/types.h>

#include <filesystem>
#include <string>

class PulseServer {
 public:
  explicit PulseServer(std::filesystem::path folder);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Starts it and waits until it listens; false when it cannot (pulseaudio
  // missing, or it does not come up), with the reason in Log().
  bool Start();
  // Gone at once, as a crashed server is.
  void Kill();
  // For PULSE_SERVER.
  std::string Address() const { return "unix:" + socket_.string(); }
  std::string Log() const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  pid_t pid_ = 0;
};
