#pragma once
// What SDL does not give us of the X11 connection, through Xlib itself
// (the same libX11 SDL loads). Kept apart: Xlib's headers define macros
// (Expose, None) that clash with names of ours.

#include <optional>
#include <string>

struct SDL_Window;

// The X server's resource database as text (the RESOURCE_MANAGER property
// that xrdb and desktops set), read on a connection of our own; nothing
// when there is no display in DISPLAY or it has no resources.
std::optional<std::string> X11Resources();

// The sound theme the desktop's settings manager names (XSETTINGS
// "Net/SoundThemeName"), read on a connection of our own; nothing when no
// settings manager runs or it names none.
std::optional<std::string> X11SoundThemeName();

// Asks the window manager for a frame that offers moving, minimising and
// closing, and no resizing or maximising (Motif's hints, which xfwm4,
// metacity, openbox, KWin and Mutter read). Before the window is mapped.
void OfferOnlyMoveMinimiseClose(SDL_Window* window);

// From now on, a lost connection to the X server (it ended, or crashed)
// ends the process at once with status 1 and one line on standard error.
// Xlib's own handler would print its message and call exit(), whose
// clean-up can hang on a window system that is gone.
void EndWhenX11ConnectionIsLost();
