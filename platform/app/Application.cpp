/*
 * Runs the program's single loop: paint the forms, wait in the back end for one input event or the
 * next timer's due time, dispatch it, then fire the timers that are due. A std::exception leaving
 * a guarded handler becomes a message box and the loop goes on. The back end, unless one was
 * handed in, and the font library are made at first use.
 */
#include "platform/app/Application.h"

#include <cstdio>
#include <utility>

#include "platform/app/Timer.h"

namespace {
TApplication& ProgramApplication() {
  static TApplication application;
  return application;
}
}  // namespace

TApplication* Application = &ProgramApplication();

TApplication::TApplication(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

TApplication::~TApplication() {
  // Forms first: their controls and timers still reach the application.
  while (!forms_.empty()) forms_.pop_back();
}

void TApplication::Initialize() {
  if (!backend_) backend_ = CreateDefaultBackend();
}

Backend& TApplication::GetBackend() {
  Initialize();
  return *backend_;
}

FontLibrary& TApplication::Fonts() {
  if (!fonts_) fonts_ = std::make_unique<FontLibrary>();
  return *fonts_;
}

TimePoint TApplication::MessageTime() { return messageTime_ ? *messageTime_ : GetBackend().Now(); }

template <class F>
void TApplication::Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

void TApplication::RaiseCreated(TForm& form) {
  Guarded([&] { RaiseEvent(form.OnCreate, &form); });
}

void TApplication::ShowException(const std::exception& error) {
  std::fprintf(stderr, "zarvento: %s\n", error.what());
  const TForm* main = MainForm();
  const AnsiString title = main != nullptr && !main->Caption.Get().empty() ? main->Caption.Get()
                                                                            : "Zarvento";
  GetBackend().ShowMessageBox(title, error.what());
}

void TApplication::ShowMainForm() {
  if (TForm* main = MainForm()) main->Show();
}

void TApplication::Run() {
  ShowMainForm();
  while (!terminated_ && MainForm() != nullptr) HandleMessage();
}

void TApplication::HandleMessage() {
  PaintAndPresent();
  // The timers' next due time limits the wait; the due ticks then run whether or not an event
  // came, so steady input cannot hold them back.
  const std::optional<InputEvent> event = GetBackend().WaitEvent(timers_.NextDue());
  if (event) Dispatch(*event);
  DispatchDueTimers();
}

void TApplication::ProcessMessages() {
  while (!terminated_) {
    const std::optional<InputEvent> event = GetBackend().PollEvent();
    if (!event) break;
    Dispatch(*event);
  }
  DispatchDueTimers();
  PaintAndPresent();
}

void TApplication::Dispatch(const InputEvent& event) {
  TForm* main = MainForm();
  if (main == nullptr) return;
  // Saved, not just cleared: a handler may call ProcessMessages, which dispatches inside this
  // call, and the outer handler must find its own time again afterwards.
  const auto saved = messageTime_;
  messageTime_ = GetBackend().Now();
  Guarded([&] { main->HandleInput(event); });
  messageTime_ = saved;
}

void TApplication::DispatchDueTimers() {
  const TimePoint now = GetBackend().Now();
  // Ticks armed or re-armed by these handlers are due after `now`, so this
  // pass ends.
  while (!terminated_) {
    const std::optional<TimerQueue::Tick> tick = timers_.TakeDue(now);
    if (!tick) break;
    const auto savedTime = messageTime_;
    const auto savedDue = tickDue_;
    messageTime_ = now;
    tickDue_ = tick->due;
    // Unlike tickDue_, this outlives the handler, for the next paint. When one pass runs ticks due
    // at 10 and 20 ms, 20 ms is what remains.
    paintedTickDue_ = tick->due;
    TTimer* timer = tick->timer;
    // The handler may free its timer: nothing of it is used after.
    Guarded([timer] { RaiseEvent(timer->OnTimer, timer); });
    messageTime_ = savedTime;
    tickDue_ = savedDue;
  }
}

void TApplication::PaintAndPresent() {
  // Taken out as it is read, so a later paint that follows no tick carries no due time.
  const std::optional<TimePoint> due = std::exchange(paintedTickDue_, std::nullopt);
  for (const auto& form : forms_) form->PaintAndPresent(due);
}
