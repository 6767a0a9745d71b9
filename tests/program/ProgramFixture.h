#pragma once
// The real window, TForm1, on the headless back end, for one test: started
// in SetUp, so that a test's own SetUp can prepare what the start-up meets.

#include <gtest/gtest.h>

#include "tests/program/RunningProgram.h"

class Zarvento : public testing::Test, protected RunningProgram {
 protected:
  void SetUp() override { Launch(); }

  HeadlessSession& session = Session();
};
