#pragma once
// Finds an event's sound file in a freedesktop sound theme: the theme, then
// the themes it inherits from, then "freedesktop"; the first of
// event.disabled, .oga, .ogg, .wav wins, in directories for the stereo output
// profile first and then in those that name no profile. When a name finds
// nothing, its last dash-separated part is dropped ("bell-terminal" ->
// "bell") and the search starts again.

#include <filesystem>
#include <string>

// Where the themes live, from the process environment; tests build their own.
struct SoundEnvironment {
  std::string home;         // $HOME
  std::string xdgDataHome;  // $XDG_DATA_HOME, empty when unset
  std::string xdgDataDirs;  // $XDG_DATA_DIRS, empty when unset

  static SoundEnvironment FromProcess();
};

struct ThemeSound {
  enum class Kind {
    kFound,     // play `path`
    kDisabled,  // the theme silences this event (`path` is the .disabled file)
    kNotFound,
  };
  Kind kind = Kind::kNotFound;
  std::filesystem::path path;
};

ThemeSound FindThemeSound(const SoundEnvironment& env, const std::string& theme,
                          const std::string& event);
