/*
 * Plays a window, a sound device and a clock in memory. Frames are copied into a bitmap, events
 * leave a queue in the order they were pushed, and sounds and message boxes are listed with the
 * clock's time.
 */
#include "platform/backends/headless/HeadlessBackend.h"

#include <algorithm>

void HeadlessBackend::OpenWindow(const WindowSpec& spec) {
  window_ = spec;
  screen_ = TBitmap(spec.clientSize.Width, spec.clientSize.Height, 0);
}

void HeadlessBackend::Present(const PixelView& frame, const TRect& dirty,
                              std::optional<TimePoint> /*due*/) {
  PixelView screen = screen_.View();
  // Clipped to both bitmaps, so the row copies stay inside each.
  const TRect r = dirty.Intersect(screen.Bounds()).Intersect(frame.Bounds());
  for (int y = r.Top; y < r.Bottom; ++y) {
    std::copy_n(&frame.At(r.Left, y), r.Width(), &screen.At(r.Left, y));
  }
  ++presents_;
}

std::optional<InputEvent> HeadlessBackend::WaitEvent(std::optional<TimePoint> deadline) {
  if (auto event = PollEvent()) return event;
  if (!deadline) return CloseRequest{};
  // A deadline already past leaves the clock alone: time does not run backwards here.
  if (*deadline > now_) now_ = *deadline;
  return std::nullopt;
}

std::optional<InputEvent> HeadlessBackend::PollEvent() {
  if (queue_.empty()) return std::nullopt;
  InputEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

void HeadlessBackend::Beep(std::optional<TimePoint> due) {
  sounds_.push_back({now_, due});
}

void HeadlessBackend::ShowMessageBox(const AnsiString& title, const AnsiString& text) {
  messageBoxes_.push_back({title, text, now_});
}
