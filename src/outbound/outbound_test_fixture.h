// Shared by the bundle and attach tests: a configured system in a scratch
// directory with MAILPATH, ARCHIVEPATH and TEMPPATH below it, the clock
// pinned to a Monday, and the archiver front-ends on PATH.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/current_message.h"
#include "common/external_programs.h"
#include "config/address_parser.h"
#include "config/config_test_fixture.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/message_numbers.h"
#include "formats/stored_message.h"
#include "outbound/day_code.h"
#include "outbound/packet_slots.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "support/test_support.h"

namespace vorlan::test {

// One zone and one downlink, 1:100/2, on one area: the system of the attach
// tests, whose bundles go to zone 1's first outbound directory.
inline constexpr const char* kAttachControl = "ZONE 1 fidonet\r\nDOMAIN fidonet 1:100/1\r\n";
inline constexpr const char* kAttachAreas = "1 FIDO.TEST 1:100/2 3\r\n";

class OutboundTest : public ConfigTest {
 protected:
  OutboundTest() {
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* comspec = std::getenv("COMSPEC");
    hadComspec_ = comspec != nullptr;
    if (hadComspec_) savedComspec_ = comspec;
    const std::string frontends = std::string(VORLAN_BINARY_DIR) + "/frontends";
    setenv("PATH", (frontends + ":" + savedPath_).c_str(), 1);
    setenv("COMSPEC", (frontends + "/command").c_str(), 1);
    setenv("VORLAN_NO_DELAY", "1", 1);
    // 2024-06-03 was a Monday.
    platform::DosDateTime monday{2024, 6, 3, 14, 30, 22, 1};
    platform::setClockForTesting(monday);
    fixDayCode();
  }
  ~OutboundTest() override {
    setenv("PATH", savedPath_.c_str(), 1);
    if (hadComspec_) {
      setenv("COMSPEC", savedComspec_.c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }

  // Reads the configuration afresh, then points the directories below
  // `root` in the scratch directory (host spelling, so that tests can look
  // at the files). Table-driven tests give each case its own root.
  std::string setUp(const std::string& control, const std::string& areas = "",
                    const std::string& root = "") {
    startOutboundPackets();
    resetSettings();
    resetTables();
    netmailNumber = 0;
    std::string out = configure(control, areas);
    root_ = root.empty() ? dir_.path() : dir_.path() + "/" + root;
    settings.MAILPATH = root_ + "/mail/";
    settings.ARCHIVEPATH = root_ + "/out/";
    settings.TEMPPATH = root_ + "/temp/";
    makeDirs(root_ + "/mail");
    makeDirs(root_ + "/out");
    makeDirs(root_ + "/temp");
    return out;
  }

  NodeRecord& node(const std::string& text) {
    NodeRecord* n = findNode(parseAddress(text, NetAddress()));
    EXPECT_NE(n, nullptr) << text;
    return *n;
  }

  // Gives the node a packet of this run, as forwarding would. A node that
  // had mail before starts a fresh packet, as in a new run.
  void giveMail(NodeRecord& n) {
    n.flags = static_cast<uint8_t>(n.flags & ~(kMailWritten | kPacketCreated));
    openPacket(n);
  }

  // Runs `action` and returns what it wrote to the console.
  template <typename F>
  std::string console(F action) {
    ::testing::internal::CaptureStdout();
    action();
    platform::consoleFlush();
    return ::testing::internal::GetCapturedStdout();
  }

  std::string mail(const std::string& name) const { return root_ + "/mail/" + name; }
  std::string outPath(const std::string& name) const { return root_ + "/out/" + name; }
  std::string temp(const std::string& name) const { return root_ + "/temp/" + name; }
  // Where the attach tests' system keeps its bundles.
  std::string bundleDir() const { return outPath("fidonet.001/"); }

  // The header of a stored message file.
  StoredMessageHeader header(const std::string& path) {
    std::string data = readFile(path);
    EXPECT_GE(data.size(), kStoredHeaderSize) << path;
    data.resize(kStoredHeaderSize < data.size() ? data.size() : kStoredHeaderSize);
    return decodeStoredHeader(reinterpret_cast<const unsigned char*>(data.data()));
  }

 private:
  std::string root_;
  std::string savedPath_, savedComspec_;
  bool hadComspec_ = false;
};

}  // namespace vorlan::test
