/*
 * Drives an application on a headless back end by hand: input is queued on the back end and
 * handled at once by ProcessMessages, and time moves only when a test moves it. The application
 * owns the back end, while the session keeps a plain pointer to it for the clock, the input and
 * the screen.
 */
#include "tests/kit/HeadlessSession.h"

#include <cstdlib>
#include <filesystem>

#include "platform/graphics/PngWriter.h"

// The pointer and the start time are taken before the back end is moved into the application; this
// relies on application_ being declared last.
HeadlessSession::HeadlessSession(std::unique_ptr<HeadlessBackend> backend)
    : backend_(backend.get()), start_(backend_->Now()), application_(std::move(backend)) {}

HeadlessSession::~HeadlessSession() = default;

void HeadlessSession::Advance(Duration duration) {
  const TimePoint end = backend_->Now() + duration;
  // Once the window has closed the loop takes no tick any more; only the
  // clock moves on.
  while (!application_->Terminated()) {
    const std::optional<TimePoint> next = application_->NextTimerDue();
    // A tick due exactly at the end still runs. With a 100 ms timer started at 0, advancing 250 ms
    // ticks at 100 and 200, stops because 300 > 250, and leaves the clock at 250.
    if (!next || *next > end) break;
    if (*next > backend_->Now()) backend_->SetTime(*next);
    application_->ProcessMessages();
  }
  // A handler may have moved the clock past the end already; it is never set back.
  if (end > backend_->Now()) backend_->SetTime(end);
  application_->ProcessMessages();
}

void HeadlessSession::MoveClock(Duration duration) {
  backend_->SetTime(backend_->Now() + duration);
}

Duration HeadlessSession::Elapsed() const {
  return backend_->Now() - start_;
}

void HeadlessSession::Push(InputEvent event) {
  backend_->Push(std::move(event));
  application_->ProcessMessages();
}

void HeadlessSession::Press(int x, int y) {
  Push(PointerDown{{x, y}});
}
void HeadlessSession::Release(int x, int y) {
  Push(PointerUp{{x, y}});
}
void HeadlessSession::Move(int x, int y) {
  Push(PointerMove{{x, y}});
}
void HeadlessSession::Key(::Key key) {
  Push(KeyPress{key});
}

void HeadlessSession::Click(int x, int y) {
  Press(x, y);
  Release(x, y);
}

Pixel HeadlessSession::PixelAt(int x, int y) const {
  return backend_->Screen().At(x, y);
}

std::string HeadlessSession::SavePng(const std::string& name) const {
  const char* dir = std::getenv("ZARVENTO_TEST_SHOTS");
  const std::filesystem::path folder =
      dir != nullptr ? dir : std::filesystem::temp_directory_path() / "zarvento-shots";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".png")).string();
  TBitmap copy = backend_->Screen();
  WritePng(path, copy.View());
  return path;
}
