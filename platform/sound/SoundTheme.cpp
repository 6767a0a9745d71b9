/*
 * Finds the file for a named event in the user's and the system's sound themes. FindThemeSound
 * builds the list of base directories once, then tries the event name in the wanted theme and in
 * the last-resort theme, and shortens the name when neither has it. FindInTheme walks one theme
 * and its parents, taking the index from LoadTheme and the files from FindInDirs. The first hit
 * ends the whole search, and a .disabled file counts as a hit, so silence set for an event is not
 * undone by a parent theme.
 */
#include "platform/sound/SoundTheme.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Inherits chains deeper than this are broken themes, not real ones.
constexpr int kMaxInheritDepth = 16;
// index.theme is a few hundred bytes; a large one is not a theme index.
constexpr std::uintmax_t kMaxIndexBytes = 64 * 1024;
// In order of preference; .disabled first, so a user can silence an event.
constexpr const char* kExtensions[] = {".disabled", ".oga", ".ogg", ".wav"};
constexpr const char* kLastResortTheme = "freedesktop";

using IniFile = std::map<std::string, std::map<std::string, std::string>>;

// A directory with any other OutputProfile is in neither list and is not searched.
struct Theme {
  std::vector<std::string> parents;
  std::vector<fs::path> stereoDirs;  // OutputProfile=stereo
  std::vector<fs::path> plainDirs;   // no OutputProfile
};

// The \r is there for files with Windows line ends, since getline leaves it on the line.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Empty items are dropped, so "a, ,b," gives a and b, and a blank text gives an empty list.
std::vector<std::string> SplitList(std::string_view text, char separator) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const auto end = text.find(separator);
    std::string item = Trim(text.substr(0, end));
    if (!item.empty()) items.push_back(std::move(item));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return items;
}

// A theme or event name that cannot climb out of the sounds folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A theme's subdirectory stays inside the theme.
bool IsInsideTheme(const fs::path& dir) {
  if (dir.empty() || dir.is_absolute()) return false;
  // Compares whole path components, so a folder called "a..b" is allowed while "a/../b" is not.
  for (const auto& part : dir) {
    if (part == "..") return false;
  }
  return true;
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  // The error_code overloads keep an unreadable folder from throwing; it just counts as no file.
  return fs::exists(path, error) && !fs::is_directory(path, error);
}

// $XDG_DATA_HOME/sounds, then each of $XDG_DATA_DIRS/sounds; relative paths
// are ignored, as the base directory rules say.
std::vector<fs::path> BaseDirectories(const SoundEnvironment& env) {
  std::vector<fs::path> bases;
  fs::path dataHome = env.xdgDataHome;
  // An unset or relative data home falls back to the one under HOME. If HOME is not absolute
  // either, the user's own base is left out and only the system's remain.
  if (!dataHome.is_absolute() && fs::path(env.home).is_absolute()) {
    dataHome = fs::path(env.home) / ".local" / "share";
  }
  if (dataHome.is_absolute()) bases.push_back(dataHome / "sounds");
  auto dataDirs = SplitList(env.xdgDataDirs, ':');
  // The defaults stand in only for a list without items. A list of nothing but relative paths is
  // not replaced and adds no base.
  if (dataDirs.empty()) dataDirs = {"/usr/local/share", "/usr/share"};
  for (const auto& dir : dataDirs) {
    if (fs::path(dir).is_absolute()) bases.push_back(fs::path(dir) / "sounds");
  }
  return bases;
}

std::optional<IniFile> ReadIni(const fs::path& file) {
  std::error_code error;
  // Tested before the stream is opened, because opening a FIFO would block until someone writes to
  // it.
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  const auto size = fs::file_size(file, error);
  if (error || size > kMaxIndexBytes) return std::nullopt;
  std::ifstream in(file);
  if (!in) return std::nullopt;
  IniFile ini;
  std::string section;
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[' && text.back() == ']') {
      section = text.substr(1, text.size() - 2);
      continue;
    }
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    // Splits at the first equals sign, so a value may contain more of them. A key repeated in its
    // section keeps the last value, and keys ahead of any header land under the empty section
    // name.
    ini[section][Trim(std::string_view(text).substr(0, equals))] =
        Trim(std::string_view(text).substr(equals + 1));
  }
  return ini;
}

// A missing section, a missing key and an empty value all give an empty string; LoadTheme relies
// on this to spot directories without a profile.
std::string Value(const IniFile& ini, const std::string& section, const std::string& key) {
  const auto group = ini.find(section);
  if (group == ini.end()) return {};
  const auto entry = group->second.find(key);
  return entry == group->second.end() ? std::string() : entry->second;
}

// The index of the first base directory that has the theme.
std::optional<Theme> LoadTheme(const std::vector<fs::path>& bases, const std::string& name) {
  for (const auto& base : bases) {
    const auto ini = ReadIni(base / name / "index.theme");
    if (!ini) continue;
    Theme theme;
    theme.parents = SplitList(Value(*ini, "Sound Theme", "Inherits"), ',');
    for (const auto& dir : SplitList(Value(*ini, "Sound Theme", "Directories"), ',')) {
      if (!IsInsideTheme(dir)) continue;
      const std::string profile = Value(*ini, dir, "OutputProfile");
      if (profile == "stereo") theme.stereoDirs.emplace_back(dir);
      if (profile.empty()) theme.plainDirs.emplace_back(dir);
    }
    return theme;
  }
  return std::nullopt;
}

// For each directory, the user's data before the system's; within one
// folder, the extensions in order.
std::optional<ThemeSound> FindInDirs(const std::vector<fs::path>& bases, const std::string& theme,
                                     const std::vector<fs::path>& dirs, const std::string& event) {
  // The nesting sets the priority: directory, then base, then extension. Within one directory a
  // user's .wav beats the system's .oga, but a system file in an earlier directory beats a user's
  // file in a later one. All bases are searched, not just the one the index came from, so a user
  // can add or disable a sound without copying index.theme.
  for (const auto& dir : dirs) {
    for (const auto& base : bases) {
      for (const char* extension : kExtensions) {
        fs::path file = base / theme / dir / (event + extension);
        if (!IsFile(file)) continue;
        const bool disabled = std::string_view(extension) == ".disabled";
        return ThemeSound{disabled ? ThemeSound::Kind::kDisabled : ThemeSound::Kind::kFound,
                          std::move(file)};
      }
    }
  }
  return std::nullopt;
}

std::optional<ThemeSound> FindInTheme(const std::vector<fs::path>& bases, const std::string& name,
                                      const std::string& event, std::set<std::string>& visited,
                                      int depth) {
  // The visited set stops themes that inherit each other in a circle and spares a parent shared by
  // two themes a second search. The insert comes last, so a name refused for its depth is not
  // marked as visited.
  if (depth > kMaxInheritDepth || !IsPlainName(name) || !visited.insert(name).second) {
    return std::nullopt;
  }
  const auto theme = LoadTheme(bases, name);
  if (!theme) return std::nullopt;
  if (auto hit = FindInDirs(bases, name, theme->stereoDirs, event)) return hit;
  if (auto hit = FindInDirs(bases, name, theme->plainDirs, event)) return hit;
  // Goes depth first: the first parent and all its ancestors are tried before the second parent.
  for (const auto& parent : theme->parents) {
    if (auto hit = FindInTheme(bases, parent, event, visited, depth + 1)) return hit;
  }
  return std::nullopt;
}

std::string Environment(const char* name) {
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

SoundEnvironment SoundEnvironment::FromProcess() {
  return {Environment("HOME"), Environment("XDG_DATA_HOME"), Environment("XDG_DATA_DIRS")};
}

ThemeSound FindThemeSound(const SoundEnvironment& env, const std::string& theme,
                          const std::string& event) {
  const auto bases = BaseDirectories(env);
  std::string name = event;
  // Drops one dash part per round: "message-new-instant", then "message-new", then "message". A
  // full name in the last-resort theme therefore wins over a shortened one in the wanted theme. A
  // leading dash ends in an empty name, which stops the loop.
  while (IsPlainName(name)) {
    // Fresh for each name, since every theme must be searched again for the shorter one. Within a
    // round both calls share it, so a last-resort theme already reached by inheritance is not
    // searched twice.
    std::set<std::string> visited;
    if (auto hit = FindInTheme(bases, theme, name, visited, 0)) return *hit;
    if (auto hit = FindInTheme(bases, kLastResortTheme, name, visited, 0)) return *hit;
    const auto dash = name.rfind('-');
    if (dash == std::string::npos) break;
    name.resize(dash);
  }
  return {};
}
