/*
 * Checks which file on disk a theme lookup picks for an event name, by building small sound themes
 * in a temporary folder and asking FindThemeSound about them. The fixture's writing helpers and
 * its environment point at the same folders, so a result can be compared with the path a helper
 * returned. Several tests search, add a file that should win and search again, so the order of
 * their steps matters.
 */
#include "platform/sound/SoundTheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A user folder (HOME) and one system data folder in a temporary tree.
class SoundThemeTest : public testing::Test {
 protected:
  // These folders must match UserSounds() and SystemSounds(), which are relative to temp_. Only
  // strings are built here, so neither folder exists until a test writes into it.
  SoundEnvironment Env() const {
    return {(temp_.path() / "home").string(), "", (temp_.path() / "system").string()};
  }
  fs::path UserSounds() const { return "home/.local/share/sounds"; }
  fs::path SystemSounds() const { return "system/sounds"; }

  // A theme whose sounds live in "stereo" (OutputProfile=stereo).
  void StereoTheme(const fs::path& sounds, const std::string& name,
                   const std::string& inherits = "") {
    std::string index = "[Sound Theme]\nName=" + name + "\nDirectories=stereo\n";
    if (!inherits.empty()) index += "Inherits=" + inherits + "\n";
    index += "\n[stereo]\nOutputProfile=stereo\n";
    temp_.Write(sounds / name / "index.theme", index);
  }
  fs::path Sound(const fs::path& sounds, const std::string& theme, const std::string& file) {
    return temp_.Write(sounds / theme / "stereo" / file, "x");
  }

  TempFolder temp_;
};

TEST_F(SoundThemeTest, FindsTheEventInTheTheme) {
  StereoTheme(SystemSounds(), "ocean");
  const auto bell = Sound(SystemSounds(), "ocean", "bell.oga");
  Sound(SystemSounds(), "ocean", "message.oga");

  const ThemeSound found = FindThemeSound(Env(), "ocean", "bell");
  EXPECT_EQ(found.kind, ThemeSound::Kind::kFound);
  EXPECT_EQ(found.path, bell);
}

TEST_F(SoundThemeTest, PrefersDisabledThenOgaThenOggThenWav) {
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  };
  // Where several files are present the expected one comes last, so being written first can't be
  // what makes it win. The mp3 case shows that an unsupported extension is passed over.
  const Case cases[] = {
      {{"bell.wav", "bell.ogg", "bell.oga"}, "bell.oga"},
      {{"bell.wav", "bell.ogg"}, "bell.ogg"},
      {{"bell.wav"}, "bell.wav"},
      {{"bell.wav", "bell.oga", "bell.disabled"}, "bell.disabled"},
      {{"bell.mp3", "bell.wav"}, "bell.wav"},
  };
  for (const Case& c : cases) {
    // A folder for each case, not the fixture's: the first case's bell.oga would otherwise stay
    // and win the second, which expects bell.ogg.
    TempFolder fresh;
    const SoundEnvironment env{(fresh.path() / "home").string(), "",
                               (fresh.path() / "system").string()};
    fresh.Write("system/sounds/ocean/index.theme",
                "[Sound Theme]\nDirectories=stereo\n[stereo]\nOutputProfile=stereo\n");
    for (const auto& file : c.present) fresh.Write("system/sounds/ocean/stereo/" + file, "x");

    const ThemeSound found = FindThemeSound(env, "ocean", "bell");
    EXPECT_EQ(found.path.filename(), c.expected) << "first present: " << c.present.front();
    EXPECT_EQ(found.kind, c.expected == "bell.disabled" ? ThemeSound::Kind::kDisabled
                                                        : ThemeSound::Kind::kFound);
  }
}

TEST_F(SoundThemeTest, FollowsTheInheritsChainNearestFirst) {
  StereoTheme(SystemSounds(), "ocean", "river");
  // lake is two steps from ocean and listed after a parent that doesn't exist, so the lookup has
  // to skip missing, trim the space after the comma and go on.
  StereoTheme(SystemSounds(), "river", "missing, lake");
  StereoTheme(SystemSounds(), "lake");
  const auto lakeBell = Sound(SystemSounds(), "lake", "bell.wav");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, lakeBell);

  const auto riverBell = Sound(SystemSounds(), "river", "bell.ogg");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, riverBell);
}

TEST_F(SoundThemeTest, FallsBackToFreedesktopLast) {
  StereoTheme(SystemSounds(), "ocean", "river");
  StereoTheme(SystemSounds(), "river");
  StereoTheme(SystemSounds(), "freedesktop");
  const auto last = Sound(SystemSounds(), "freedesktop", "bell.oga");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, last);
  EXPECT_EQ(FindThemeSound(Env(), "no-such-theme", "bell").path, last);

  // The inherited bell.wav beats freedesktop's bell.oga: a nearer theme outranks a preferred
  // extension.
  const auto own = Sound(SystemSounds(), "river", "bell.wav");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, own);
}

TEST_F(SoundThemeTest, AnInheritsCycleEnds) {
  StereoTheme(SystemSounds(), "ocean", "river");
  // river names both its child and itself, so a search that didn't remember the themes it had
  // visited would go round without end.
  StereoTheme(SystemSounds(), "river", "ocean, river");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").kind, ThemeSound::Kind::kNotFound);

  StereoTheme(SystemSounds(), "freedesktop", "ocean");
  const auto last = Sound(SystemSounds(), "freedesktop", "bell.oga");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, last);
}

TEST_F(SoundThemeTest, DisabledSilencesAndStopsTheSearch) {
  StereoTheme(SystemSounds(), "ocean", "river");
  StereoTheme(SystemSounds(), "river");
  StereoTheme(SystemSounds(), "freedesktop");
  // These playable bells, in the parent and in the last fallback, must not be picked once ocean
  // disables the event.
  Sound(SystemSounds(), "river", "bell.oga");
  Sound(SystemSounds(), "freedesktop", "bell.oga");
  const auto disabled = Sound(SystemSounds(), "ocean", "bell.disabled");

  const ThemeSound found = FindThemeSound(Env(), "ocean", "bell");
  EXPECT_EQ(found.kind, ThemeSound::Kind::kDisabled);
  EXPECT_EQ(found.path, disabled);
}

TEST_F(SoundThemeTest, UserDataComesBeforeSystemData) {
  StereoTheme(SystemSounds(), "ocean");
  Sound(SystemSounds(), "ocean", "bell.oga");
  // The user's copy of the theme needs no index of its own.
  const auto user = temp_.Write(UserSounds() / "ocean/stereo/bell.wav", "x");
  // The user's wav wins over the system's oga, so the data folder is decided before the extension.
  // The system's index.theme serves both trees.
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, user);

  // An explicit XDG_DATA_HOME replaces ~/.local/share.
  SoundEnvironment env = Env();
  env.xdgDataHome = (temp_.path() / "data").string();
  const auto data = temp_.Write("data/sounds/ocean/stereo/bell.disabled");
  EXPECT_EQ(FindThemeSound(env, "ocean", "bell").path, data);
}

TEST_F(SoundThemeTest, SearchesEachDataDirInOrderAndIgnoresRelativeOnes) {
  temp_.Write("second/sounds/ocean/index.theme",
              "[Sound Theme]\nDirectories=stereo\n[stereo]\nOutputProfile=stereo\n");
  const auto second = temp_.Write("second/sounds/ocean/stereo/bell.oga", "x");
  SoundEnvironment env = Env();
  // The relative entry stands first and the system folder holds no ocean theme, so both must be
  // passed over before second is reached.
  env.xdgDataDirs = "relative/path:" + env.xdgDataDirs + ":" + (temp_.path() / "second").string();
  EXPECT_EQ(FindThemeSound(env, "ocean", "bell").path, second);
}

TEST_F(SoundThemeTest, StereoDirectoriesFirstThenOnesWithoutProfile) {
  temp_.Write(SystemSounds() / "ocean/index.theme",
              "[Sound Theme]\n"
              "Directories=plain,surround,stereo\n"
              "[plain]\n"
              "[surround]\nOutputProfile=5.1\n"
              "[stereo]\nOutputProfile=stereo\n");
  // A 5.1 directory is left out altogether, not merely tried last: its bell is the only one here
  // and still isn't found.
  const auto surround = temp_.Write(SystemSounds() / "ocean/surround/bell.oga", "x");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").kind, ThemeSound::Kind::kNotFound);

  const auto plain = temp_.Write(SystemSounds() / "ocean/plain/bell.oga", "x");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, plain);

  // stereo wins although Directories lists it last and plain has the preferred extension, bell.oga
  // against bell.wav.
  const auto stereo = temp_.Write(SystemSounds() / "ocean/stereo/bell.wav", "x");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, stereo);
}

TEST_F(SoundThemeTest, ATreeWithoutIndexIsNoTheme) {
  temp_.Write(SystemSounds() / "ocean/stereo/bell.oga", "x");
  StereoTheme(SystemSounds(), "freedesktop");
  const auto last = Sound(SystemSounds(), "freedesktop", "bell.wav");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").path, last);
}

TEST_F(SoundThemeTest, NothingFound) {
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").kind, ThemeSound::Kind::kNotFound);
  StereoTheme(SystemSounds(), "ocean");
  Sound(SystemSounds(), "ocean", "message.oga");
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell").kind, ThemeSound::Kind::kNotFound);
  // Names that would leave the sounds folder are not looked up.
  Sound(SystemSounds(), "ocean", "bell.oga");
  // Joined as plain paths, both names would lead back to the bell.oga just written, through
  // system/sounds/../sounds/ocean and ocean/stereo/../stereo/bell. Not finding it shows that the
  // names themselves were refused.
  EXPECT_EQ(FindThemeSound(Env(), "../sounds/ocean", "bell").kind, ThemeSound::Kind::kNotFound);
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "../stereo/bell").kind, ThemeSound::Kind::kNotFound);
}

TEST_F(SoundThemeTest, DropsTheLastPartOfANameThatFindsNothing) {
  StereoTheme(SystemSounds(), "ocean");
  StereoTheme(SystemSounds(), "freedesktop");
  const auto bell = Sound(SystemSounds(), "ocean", "bell.oga");
  // Two parts have to go: bell-terminal-tab and bell-terminal don't exist, bell does.
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell-terminal-tab").path, bell);

  // The full name anywhere beats the shorter one in the chosen theme.
  const auto terminal = Sound(SystemSounds(), "freedesktop", "bell-terminal.oga");
  // ocean still has bell.oga, but the whole chain down to freedesktop is searched for
  // bell-terminal before the name is cut.
  EXPECT_EQ(FindThemeSound(Env(), "ocean", "bell-terminal").path, terminal);
}

}  // namespace
