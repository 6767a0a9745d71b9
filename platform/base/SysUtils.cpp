/*
 * Converts between numbers and text, and throws EConvertError for what has no exact int or does
 * not fit.
 */
#include "platform/base/SysUtils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

AnsiString IntToStr(std::int64_t value) {
  return std::to_string(value);
}

int StrToInt(const AnsiString& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus sign but no plus.
  if (first != last && *first == '+') ++first;
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (first == last || error != std::errc() || end != last) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return value;
}

std::int64_t Trunc(double value) {
  // The cast is undefined beyond 2^63, about 9.22e18.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
    throw EConvertError("Invalid floating point operation");
  }
  return static_cast<std::int64_t>(value);
}
