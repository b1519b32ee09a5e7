// Shared by the configuration tests: a scratch working directory with the
// control and areas files, every module fresh, and the console output of
// reading them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/control_file.h"
#include "config/settings.h"
#include "config/tables.h"
#include "platform/console.h"
#include "platform/path.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan::test {

class ConfigTest : public ModuleTest {
 protected:
  ConfigTest() : dir_(true) {}

  // Writes both files and reads them; returns what went to the console.
  std::string configure(const std::string& control, const std::string& areas = "") {
    writeFile(dir_.file("VORLAN.CTL"), control);
    writeFile(dir_.file("AREAS.BBS"), areas);
    ::testing::internal::CaptureStdout();
    readConfiguration();
    platform::consoleFlush();
    return ::testing::internal::GetCapturedStdout();
  }

  TempDir dir_;
};

}  // namespace vorlan::test
