#pragma once
// PulseServer: a PulseAudio server of the test's own, a null sink on a socket
// in a folder of its own, which the test can kill to take the audio device
// away from the program and start again to give it back, pause (as a hung
// server is), or take the sink from (as an unplugged device is).

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class PulseServer {
 public:
  enum class Sink { kNull, kNone };

  explicit PulseServer(std::filesystem::path folder, Sink sink = Sink::kNull);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Starts it and waits until it answers; false when it cannot (pulseaudio
  // missing, or it does not come up), with the reason in Log().
  bool Start();
  // Gone at once, as a crashed server is.
  void Kill();
  // Stopped (SIGSTOP) and going on again: a server that hangs.
  void Pause();
  void Resume();
  // The null sink unloaded (the last output device gone) and loaded again;
  // false when pactl fails.
  bool UnloadSink();
  bool LoadSink();
  // For PULSE_SERVER.
  std::string Address() const { return "unix:" + socket_.string(); }
  std::string Log() const;

 private:
  bool Pactl(const std::vector<std::string>& words) const;

  std::filesystem::path folder_;
  std::filesystem::path socket_;
  pid_t pid_ = 0;
};
