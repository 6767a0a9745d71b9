/*
 * Serves the program through SDL: window, frames, cursor, sound, events and message boxes. Present
 * offers each frame to a queue that may hold it back, so that a tick's picture can meet its sound;
 * waiting and polling therefore show the held frames that are due. SDL's events pass through
 * Translate, which maps them by the window's current layout.
 */
#include "platform/backends/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/backends/sdl/SdlInput.h"
#include "platform/backends/sdl/SdlText.h"
#include "platform/backends/sdl/SdlWait.h"
#include "platform/base/ClockReading.h"
#include "platform/base/Report.h"
#include "platform/base/SysUtils.h"
#include "platform/seam/PreciseWait.h"

namespace {

[[noreturn]] void CannotOpenWindow(const char* reason) {
  Report(std::string("cannot open a window: ") + reason);
  std::exit(1);
}

std::unique_ptr<SdlVideo> ConnectVideo() {
  try {
    return std::make_unique<SdlVideo>();
  } catch (const Exception& error) {
    CannotOpenWindow(error.what());
  }
}

// No time means no limit, so the other one counts; with neither, the result is empty too.
std::optional<TimePoint> Earliest(std::optional<TimePoint> a, std::optional<TimePoint> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

void SdlBackend::CursorDeleter::operator()(SDL_Cursor* cursor) const {
  SDL_FreeCursor(cursor);
}

// The theme's name is asked of video_, so video_ must be declared, and with that connected, before
// alert_.
SdlBackend::SdlBackend()
    : video_(ConnectVideo()),
      arrow_(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)),
      hand_(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND)),
      alert_(video_->SoundThemeName()) {
  // The event loop waits on this thread.
  TightenTimerSlack();
}

SdlBackend::~SdlBackend() = default;

void SdlBackend::OpenWindow(const WindowSpec& spec) {
  const ScaleChoice choice = ChooseScale(video_->DesktopScale());
  if (choice.complaint) Report(*choice.complaint);
  Scale scale = choice.scale;
  TPoint position{scale.Of(spec.position.X), scale.Of(spec.position.Y)};
  if (const std::optional<TRect> area = video_->WorkArea()) {
    // The fit may change the scale, so the position is worked out again from the final one; the
    // first position serves only when no work area is known.
    scale = ScreenFit(scale, spec.clientSize, {area->Width(), area->Height()});
    position = PlaceOnScreen(spec.position, scale, scale.Of(spec.clientSize), *area);
  }
  try {
    window_ = std::make_unique<SdlWindow>(spec, scale, position);
  } catch (const Exception& error) {
    // The application says it and ends the program, after closing what is
    // open (this back end among it) in order.
    throw Exception(AnsiString("cannot open a window: ") + error.what());
  }
}

void SdlBackend::Present(const PixelView& frame, const TRect& dirty, std::optional<TimePoint> due) {
  if (!window_) return;
  // Older frames whose moment has come go first.
  ShowDueFrames();
  // A frame handed back is shown now. The sound's output latency goes in with the due time, since
  // the sound is heard that much later.
  if (const auto now = frames_.Offer(frame, dirty, due, alert_.OutputLatency(), Clock::now())) {
    Show(*now);
  }
}

void SdlBackend::Show(const FrameToShow& shown) {
  window_->Present(shown.frame, shown.dirty);
  if (!trace_.On()) return;
  const long long t = Nanos(Clock::now());
  if (shown.due) {
    trace_.Line("present t=%lld due=%lld", t, Nanos(*shown.due));
  } else {
    trace_.Line("present t=%lld due=none", t);
  }
}

void SdlBackend::ShowDueFrames() {
  if (const auto due = frames_.TakeDue(Clock::now())) Show(*due);
}

void SdlBackend::SetCursor(TCursor cursor) {
  SDL_Cursor* wanted = cursor == crHandPoint ? hand_.get() : arrow_.get();
  // A missing system cursor leaves the one showing.
  if (wanted != nullptr) SDL_SetCursor(wanted);
}

std::optional<InputEvent> SdlBackend::WaitEvent(std::optional<TimePoint> deadline) {
  // Wakes the sound output ahead of a near deadline, as the timer's handler may beep. A deadline
  // already past counts as near.
  if (deadline && *deadline - Clock::now() < kSoundAhead) alert_.Wake();
  SDL_Event event;
  for (;;) {
    ShowDueFrames();
    // Only a timer's deadline is worth a spin: a frame a tenth of a
    // millisecond late is still with its sound.
    const std::optional<TimePoint> until = Earliest(deadline, frames_.NextAt());
    // With a deadline 10 ms away and a held frame due in 4, this waits for the frame and does not
    // ask for the spin; the next turn shows it and waits for the deadline.
    if (WaitSdlEvent(event, until, until == deadline)) {
      if (auto input = Translate(event)) return input;
      // An event that means nothing to the program does not end the wait; the limits are worked
      // out afresh.
      continue;
    }
    const TimePoint woke = Clock::now();
    // Woken earlier than this, it was for a held frame, and the loop goes round.
    if (deadline && woke >= *deadline) {
      if (trace_.On()) trace_.Line("wake deadline=%lld woke=%lld", Nanos(*deadline), Nanos(woke));
      ShowDueFrames();
      return std::nullopt;
    }
  }
}

std::optional<InputEvent> SdlBackend::PollEvent() {
  ShowDueFrames();
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) {
    if (auto input = Translate(event)) return input;
  }
  return std::nullopt;
}

void SdlBackend::DescribeForAccess(const AccessibleTree& tree) {
  // Without a window there is no place to add, and 2 halves make a scale of one.
  if (!window_) return access_.Describe(tree, nullptr, {}, 2);
  // Where the picture is: the window's coordinates are its pixels on X11.
  const Letterbox& box = window_->Layout();
  access_.Describe(tree, window_->Handle(), {box.picture.Left, box.picture.Top}, box.scale.halves);
}

std::optional<InputEvent> SdlBackend::Translate(const SDL_Event& event) {
  // The bridge is asked first: its wake-up is an event type of its own, which stands for a request
  // and not for input.
  if (auto request = access_.Translate(event)) return request;
  if (window_ && event.type == SDL_WINDOWEVENT &&
      event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    // Done before the translation below, so that the event is already mapped with the new layout.
    window_->Resized();
  }
  // With no window yet, a one-to-one layout leaves positions as they are: x = 7 becomes pixel 7,
  // then 14 halves over 2, again 7.
  if (!window_) return ToInputEvent(event, FitPicture({1, 1}, Scale{}, {1, 1}, {1, 1}));
  return ToInputEvent(event, window_->Layout());
}

void SdlBackend::ShowMessageBox(const AnsiString& title, const AnsiString& text) {
  const std::string utf8Title = Latin1ToUtf8(title);
  const std::string utf8Text = Latin1ToUtf8(text);
  // SDL takes UTF-8 and returns non-zero when it could not show the box; the text is then reported
  // instead, so the message is not lost.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Title.c_str(), utf8Text.c_str(),
                               window_ ? window_->Handle() : nullptr) != 0) {
    Report(utf8Title + ": " + utf8Text + " (no message box: " + SDL_GetError() + ")");
  }
}
