#pragma once
// HeadlessSession: the test kit. It gives a test its own application on the
// headless back end, and the verbs a person uses: click, press, release,
// keys, let time pass, look at pixels, listen for beeps.

#include <memory>
#include <string>

#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/core/Application.h"

class HeadlessSession {
 public:
  // Installs a fresh application as `Application` until destroyed, on the
  // given headless back end (a plain one by default).
  explicit HeadlessSession(
      std::unique_ptr<HeadlessBackend> backend = std::make_unique<HeadlessBackend>());
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // The program's start-up: initialise, create the form, show it.
  template <class F>
  F* Start(F*& reference) {
    application_->Initialize();
    application_->CreateForm(reference);
    application_->ShowMainForm();
    return reference;
  }

  HeadlessBackend& Backend() { return *backend_; }
  const HeadlessBackend& Backend() const { return *backend_; }
  TApplication& App() { return *application_; }

  // Lets `duration` of virtual time pass, running every timer tick as it
  // falls due, in order, with the clock at its due time.
  void Advance(Duration duration);
  // Moves the clock without running anything (the loop was busy).
  void MoveClock(Duration duration);
  // Handles whatever is waiting, as the loop does.
  void Settle() { application_->ProcessMessages(); }
  // Time since the session started.
  Duration Elapsed() const;

  void Click(int x, int y);
  void Press(int x, int y);
  void Release(int x, int y);
  void Move(int x, int y);
  void Key(::Key key);

  // What the window shows now.
  Pixel PixelAt(int x, int y) const;
  TColor ColorAt(int x, int y) const { return ToColor(PixelAt(x, y)); }
  // Saves the window's picture for a person to look at; returns the path.
  std::string SavePng(const std::string& name) const;

  size_t BeepCount() const { return backend_->Sounds().size(); }
  size_t MessageBoxCount() const { return backend_->MessageBoxes().size(); }

 private:
  void Push(InputEvent event);

  HeadlessBackend* backend_;
  TimePoint start_;
  ProgramApplication application_;
};
