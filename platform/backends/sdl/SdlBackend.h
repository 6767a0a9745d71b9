#pragma once
// SdlBackend: the program's back end. One real window (X11 or Wayland)
// showing the frame buffer, mouse and keyboard input, the monotonic clock,
// waiting on time, the alert sound on an audio stream opened at start-up,
// and SDL's message box.
//
// A frame showing a timer tick is put on the screen when the tick's beep is
// heard (FrameSchedule); waiting for an event also wakes for that moment,
// and input is handled meanwhile. A deadline less than kSoundAhead away
// wakes the sound's stream, so that a beat after a long pause is on time.
// At a desktop scale above 1 the window is that many times larger, within
// the screen's work area; given another size, it shows the picture whole
// and centred (see WindowScale, Letterbox and SdlWindow); the form never
// knows. The alert sound comes from the desktop's sound theme.
//
// Without a window there is nothing the program can do: when the window
// system is missing or the window cannot be opened, the program says so on
// standard error in one line ("<program>: cannot open a window: <reason>")
// and ends with status 1. A missing window system is found while the back
// end is made, before the application has it (an exception escaping main
// would abort): the back end says it and ends the process. A window that
// cannot open is an exception from OpenWindow, which the application says
// before it closes down.
//
// Screen readers reach the window through SdlAccess (see platform/access).
//
// With <prefix>TRACE set (see TraceFile) it writes "wake deadline=<ns>
// woke=<ns>" for each wake-up for a deadline and "present t=<ns> due=<ns
// or none>" for each frame shown.

#include <memory>

#include "platform/backends/sdl/SdlAccess.h"
#include "platform/backends/sdl/SdlVideo.h"
#include "platform/backends/sdl/SdlWindow.h"
#include "platform/base/TraceFile.h"
#include "platform/seam/Backend.h"
#include "platform/seam/FrameSchedule.h"
#include "platform/sound/AlertSound.h"

struct SDL_Cursor;
union SDL_Event;

class SdlBackend : public Backend {
 public:
  static constexpr Duration kSoundAhead = milliseconds(2000);

  SdlBackend();
  ~SdlBackend() override;

  void OpenWindow(const WindowSpec& spec) override;
  void Present(const PixelView& frame, const TRect& dirty, std::optional<TimePoint> due) override;
  void SetCursor(TCursor cursor) override;
  TimePoint Now() override { return Clock::now(); }
  std::optional<InputEvent> WaitEvent(std::optional<TimePoint> deadline) override;
  std::optional<InputEvent> PollEvent() override;
  void Beep(std::optional<TimePoint> due) override { alert_.Beep(due); }
  void ShowMessageBox(const AnsiString& title, const AnsiString& text) override;
  bool DescribesForAccess() const override { return window_ && access_.Wanted(); }
  void DescribeForAccess(const AccessibleTree& tree) override;

 private:
  struct CursorDeleter {
    void operator()(SDL_Cursor* cursor) const;
  };
  using Cursor = std::unique_ptr<SDL_Cursor, CursorDeleter>;

  void Show(const FrameToShow& shown);
  void ShowDueFrames();
  std::optional<InputEvent> Translate(const SDL_Event& event);

  // Made in this order, each needing the ones before; ended in reverse,
  // the sound first.
  std::unique_ptr<SdlVideo> video_;
  Cursor arrow_;
  Cursor hand_;
  std::unique_ptr<SdlWindow> window_;
  FrameSchedule frames_;
  TraceFile trace_;
  AlertSound alert_;
  // Last made, first ended: the screen reader bridge stops before the window
  // goes.
  SdlAccess access_;
};
