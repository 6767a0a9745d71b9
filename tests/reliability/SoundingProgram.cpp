#include "tests/reliability/SoundingProgram.h"

SoundingProgram::SoundingProgram() : previous_(Application) {
  auto backend = std::make_unique<SoundingBackend>();
  backend_ = backend.get();
  application_ = std::make_unique<TApplication>(std::move(backend));
  Application = application_.get();
  PendulumImage = nullptr;
  PendulumRight = false;
  application_->Initialize();
  application_->CreateForm(Form1);
  application_->ShowMainForm();
}

SoundingProgram::~SoundingProgram() {
  application_.reset();
  Application = previous_;
  Form1 = nullptr;
}

// As the test kit does it.
void SoundingProgram::Advance(Duration duration) {
  const TimePoint end = backend_->Now() + duration;
  for (;;) {
    const std::optional<TimePoint> next = application_->NextTimerDue();
    if (!next || *next > end) break;
    if (*next > backend_->Now()) backend_->SetTime(*next);
    application_->ProcessMessages();
  }
  if (end > backend_->Now()) backend_->SetTime(end);
  application_->ProcessMessages();
}

void SoundingProgram::ClickOn(const TControl* control) {
  const TRect r = control->FormRect();
  const TPoint middle{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  backend_->Push(PointerDown{middle});
  backend_->Push(PointerUp{middle});
  application_->ProcessMessages();
}
