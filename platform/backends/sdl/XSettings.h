#pragma once
// Reads one string setting out of the XSETTINGS a desktop's settings
// manager publishes (the _XSETTINGS_SETTINGS property of the owner of the
// _XSETTINGS_S<screen> selection): GNOME, Xfce, MATE and xsettingsd put the
// user's sound theme there as "Net/SoundThemeName". Pure: the property's
// bytes in, the value out.

#include <optional>
#include <string>
#include <string_view>

// The string setting `name` in `data`; nothing when it is not there, is no
// string, or the data is cut short or malformed.
std::optional<std::string> XSettingsString(std::string_view data, std::string_view name);
