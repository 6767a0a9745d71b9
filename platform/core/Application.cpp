#include "platform/core/Application.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/base/ProgramDescription.h"
#include "platform/base/Report.h"
#include "platform/core/Timer.h"

TApplication* Application = nullptr;

TApplication& CurrentApplication() {
  if (Application == nullptr)
    throw std::logic_error("there is no application: main has not made its ProgramApplication");
  return *Application;
}

ProgramApplication::ProgramApplication(std::unique_ptr<Backend> backend)
    : application_(std::move(backend)), previous_(std::exchange(Application, &application_)) {}

ProgramApplication::~ProgramApplication() {
  application_.Shutdown();
  Application = previous_;
}

TApplication::TApplication(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

TApplication::~TApplication() {
  Shutdown();
}

void TApplication::Shutdown() {
  // Forms first: their controls and timers still reach the application.
  while (!forms_.empty()) forms_.pop_back();
  fonts_.reset();
  backend_.reset();
}

void TApplication::Initialize(std::unique_ptr<Backend> backend) {
  if (backend) backend_ = std::move(backend);
}

Backend& TApplication::GetBackend() {
  if (!backend_)
    throw std::logic_error("the application has no back end: Initialize was not given one");
  return *backend_;
}

FontLibrary& TApplication::Fonts() {
  if (!fonts_) fonts_ = std::make_unique<FontLibrary>();
  return *fonts_;
}

TimePoint TApplication::MessageTime() {
  return messageTime_ ? *messageTime_ : GetBackend().Now();
}

namespace {
// What a person is told of a failure.
const char* Describe(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "Out of memory";
  return error.what();
}
constexpr const char* UnknownFailure = "An exception of an unknown kind";
}  // namespace

template <class F>
void TApplication::Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowFailure(UnknownFailure);
  }
}

template <class F>
void TApplication::Survived(F&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    ReportLoopFailure(Describe(error));
  } catch (...) {
    ReportLoopFailure(UnknownFailure);
  }
}

void TApplication::ReportLoopFailure(const char* text) {
  // A failure that comes back at every turn is said once.
  const size_t hash = std::hash<std::string_view>{}(text);
  if (hash == lastLoopFailure_) return;
  lastLoopFailure_ = hash;
  Report(text);
}

void TApplication::RaiseCreated(TForm& form) {
  Guarded([&] { RaiseEvent(form.OnCreate, &form); });
}

void TApplication::ShowException(const std::exception& error) {
  ShowFailure(Describe(error));
}

void TApplication::ShowFailure(const char* text) {
  Report(text);
  try {
    const TForm* main = MainForm();
    const AnsiString title = main != nullptr && !main->Caption.Get().empty()
                                 ? main->Caption.Get()
                                 : AnsiString(ThisProgram().name);
    GetBackend().ShowMessageBox(title, text);
  } catch (...) {
    // No box (out of memory, say): standard error has it, and the loop goes
    // on.
  }
}

void TApplication::ShowMainForm() {
  if (TForm* main = MainForm()) main->Show();
}

void TApplication::Run() {
  Survived([this] { ShowMainForm(); });
  if (const TForm* main = MainForm(); main != nullptr && !main->Shown()) {
    // Opening the window failed (and said why): there is nothing to run in.
    // What is open (the back end's connections, its sound) closes first.
    Shutdown();
    std::exit(1);
  }
  while (!terminated_ && MainForm() != nullptr) HandleMessage();
}

// Waiting, painting and presenting are steps of the loop, not handlers:
// what they throw is said on standard error and the loop goes on.
void TApplication::HandleMessage() {
  Survived([this] { PaintAndPresent(); });
  std::optional<InputEvent> event;
  Survived([&] { event = GetBackend().WaitEvent(timers_.NextDue()); });
  if (event) Dispatch(*event);
  DispatchDueTimers();
}

void TApplication::ProcessMessages() {
  while (!terminated_) {
    std::optional<InputEvent> event;
    Survived([&] { event = GetBackend().PollEvent(); });
    if (!event) break;
    Dispatch(*event);
  }
  DispatchDueTimers();
  Survived([this] { PaintAndPresent(); });
}

void TApplication::Dispatch(const InputEvent& event) {
  TForm* main = MainForm();
  if (main == nullptr) return;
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
    paintedTickDue_ = tick->due;
    TTimer* timer = tick->timer;
    // The handler may free its timer: nothing of it is used after.
    Guarded([timer] { RaiseEvent(timer->OnTimer, timer); });
    messageTime_ = savedTime;
    tickDue_ = savedDue;
  }
}

void TApplication::PaintAndPresent() {
  const std::optional<TimePoint> due = std::exchange(paintedTickDue_, std::nullopt);
  for (const auto& form : forms_) form->PaintAndPresent(due);
  // What a screen reader reads follows what is shown, turn by turn.
  TForm* main = MainForm();
  if (main != nullptr && main->Shown() && GetBackend().DescribesForAccess()) {
    GetBackend().DescribeForAccess(main->AccessibleDescription());
  }
}
