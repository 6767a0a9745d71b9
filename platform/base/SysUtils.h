#pragma once
// Number and text conversions of the run-time library, and its exceptions.

#include <cstdint>
#include <stdexcept>

#include "platform/base/Types.h"

// The base of the exceptions the platform raises; the application's default
// handler shows its message.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text that is not a number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

AnsiString IntToStr(std::int64_t value);
// Decimal text (optional sign, digits, nothing else) to an int; anything
// else, or a value out of range, throws EConvertError quoting the text.
int StrToInt(const AnsiString& text);
// The whole-number part, towards zero.
std::int64_t Trunc(double value);
