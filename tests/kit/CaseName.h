#pragma once
// PrintedName: names each case of a parameterised test by what it prints
// (its PrintTo), as letters, digits and underscores, so that ctest lists
// "BadBmpTest.ThrowsInvalidGraphic/truncated_info_header", the same in every
// build, rather than an index or the case's bytes.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct PrintedName {
  template <class T>
  std::string operator()(const testing::TestParamInfo<T>& info) const {
    std::string name;
    bool gap = false;
    for (const char c : testing::PrintToString(info.param)) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        if (gap && !name.empty()) name += '_';
        name += c;
        gap = false;
      } else {
        gap = true;
      }
    }
    return name;
  }
};
