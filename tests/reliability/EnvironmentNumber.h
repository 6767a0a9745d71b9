#pragma once
// The knobs of the long tests (seed, events, hours): a whole number from the
// environment, or the suite's fixed default.

#include <cstdint>
#include <cstdlib>
#include <string>

inline std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::stoull(text);
}
