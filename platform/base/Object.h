#pragma once

// The root of every object that can raise an event: handlers receive the
// object that raised it as `Sender`.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};
