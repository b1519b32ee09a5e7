// The base of the unit tests' fixtures: every module as a program starts
// with it, before each test and after it, so that no test sees what another
// left behind. Fixtures of their own derive from it.
#pragma once

#include <gtest/gtest.h>

#include "platform/module_state.h"

namespace vorlan::test {

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() { platform::resetAllModules(); }
  ~ModuleTest() override { platform::resetAllModules(); }
};

}  // namespace vorlan::test
