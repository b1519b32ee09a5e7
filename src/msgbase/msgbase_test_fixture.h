// A scratch message base directory, every module fresh around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "msgbase/message_base.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan::test {

class MessageBaseTest : public ModuleTest {
 protected:
  void SetUp() override {
    // The single-digit parts exercise the blank padding of stamps: 9:05 is stored as " 9: 5" and
    // the date as " 3- 7-24".
    platform::DosDateTime t;
    t.year = 2024, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5;
    platform::setClockForTesting(t);
    settings.QUICKBBSPATH = dir.path() + "/";
  }
  std::string base(const std::string& name) const { return readFile(dir.file(name)); }
  void addMessage(uint16_t board, const std::string& text, const std::string& subject = "Subj") {
    // A failed ASSERT returns from this helper only. The calling test runs on, so the message may
    // be missing in later checks.
    ASSERT_EQ(beginMessage(board, "All", "Sysop", subject, false), BeginResult::kStarted);
    appendText(text);
    finishMessage();
  }

  TempDir dir;
};

}  // namespace vorlan::test
