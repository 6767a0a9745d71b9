#pragma once
// HeadlessBackend: no window, no sound device, no real time. Time is a
// manual clock; input is what a test pushes; the presented frame, every
// sound and every message box are kept for the test to look at.

#include <deque>

#include "platform/graphics/Bitmap.h"
#include "platform/seam/Backend.h"

class HeadlessBackend : public Backend {
 public:
  struct SoundPlayed {
    TimePoint at;                  // the clock when Beep was called
    std::optional<TimePoint> due;  // the tick's due time, if from a tick
  };
  struct MessageBoxShown {
    AnsiString title;
    AnsiString text;
    TimePoint at;
  };

  void OpenWindow(const WindowSpec& spec) override;
  void Present(const PixelView& frame, const TRect& dirty, std::optional<TimePoint> due) override;
  void SetCursor(TCursor cursor) override { cursor_ = cursor; }
  TimePoint Now() override { return now_; }
  // Takes the next pushed event. With none: moves the clock to the deadline
  // at once (virtual time passes instantly), and with no deadline either,
  // asks to close, since nothing could ever happen again.
  std::optional<InputEvent> WaitEvent(std::optional<TimePoint> deadline) override;
  std::optional<InputEvent> PollEvent() override;
  void Beep(std::optional<TimePoint> due) override;
  void ShowMessageBox(const AnsiString& title, const AnsiString& text) override;
  bool DescribesForAccess() const override { return describes_; }
  void DescribeForAccess(const AccessibleTree& tree) override { described_ = tree; }

  // The test's side.
  void SetTime(TimePoint t) { now_ = t; }
  void Push(InputEvent event) { queue_.push_back(std::move(event)); }
  bool WindowOpen() const { return window_.has_value(); }
  const WindowSpec& Window() const { return *window_; }
  // What the window shows: the frames presented so far.
  const TBitmap& Screen() const { return screen_; }
  int PresentCount() const { return presents_; }
  TCursor Cursor() const { return cursor_; }
  const std::vector<SoundPlayed>& Sounds() const { return sounds_; }
  const std::vector<MessageBoxShown>& MessageBoxes() const { return messageBoxes_; }
  // Off by default: then the window is never described, as with a back end
  // that has no screen reader bridge.
  void SetDescribesForAccess(bool on) { describes_ = on; }
  // The last description given.
  const AccessibleTree& Described() const { return described_; }

 private:
  // Any fixed start will do; a day in, so that subtracting stays positive.
  TimePoint now_ = TimePoint(std::chrono::hours(24));
  std::deque<InputEvent> queue_;
  std::optional<WindowSpec> window_;
  TBitmap screen_;
  int presents_ = 0;
  TCursor cursor_ = crDefault;
  std::vector<SoundPlayed> sounds_;
  std::vector<MessageBoxShown> messageBoxes_;
  bool describes_ = false;
  AccessibleTree described_;
};
