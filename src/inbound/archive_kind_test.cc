/*
 * Checks both halves of archiver detection: leading bytes to ArchiveKind, and ArchiveKind to the
 * command that unpacks it. Hand-made heads cover precedence, letter case and short input; bundles
 * written by real archivers then show the same tests hold on actual files. Only the command test
 * uses the module fixture, since it changes a setting.
 */
#include "inbound/archive_kind.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "support/archive_fixtures.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

// Takes ints so that values above 0x7F, such as 0xEA, need no cast at each use, and keeps 0x00 as
// a byte of the head, where a plain C string would end.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(IdentifyArchiveTest, FirstBytesInTableOrder) {
  struct Case {
    std::string head;
    ArchiveKind kind;
  };
  // A short head matches once it holds the bytes its test needs: 24 5C and "-lh" make LHA without
  // the rest of the method, "PK" and 03 make ZIP, but 60 EA 29 00 lacks the fifth byte ARJ needs.
  const Case cases[] = {
      {bytes({0x1A, 0x08, 'X'}), ArchiveKind::kArc},
      {bytes({0x1A}), ArchiveKind::kArc},
      // 0x1A wins even when the rest reads like LHA or ARJ.
      {bytes({0x1A, 0x00, '-', 'l', 'h', '5', '-'}), ArchiveKind::kArc},
      {bytes({0x1A, 0xEA, 0x29, 0x00, 0x22}), ArchiveKind::kArc},
      {bytes({0x24, 0x5C, '-', 'l', 'h', '0', '-'}), ArchiveKind::kLha},
      {bytes({0x24, 0x5C, '-', 'l', 'h'}), ArchiveKind::kLha},
      {bytes({0x24, 0x5C, '-', 'l', 'z', 's', '-'}), ArchiveKind::kUnknown},
      {bytes({0x24, 0x5C, '-', 'L', 'H', '5', '-'}), ArchiveKind::kUnknown},
      {"PK\x03\x04", ArchiveKind::kZip},
      {"PK\x03", ArchiveKind::kZip},
      {"PK\x05\x06", ArchiveKind::kUnknown},
      {"PK", ArchiveKind::kUnknown},
      {bytes({0x60, 0xEA, 0x26, 0x00, 0x1E, 0x06}), ArchiveKind::kArj},  // ARJ 2.x
      {bytes({0x60, 0xEA, 0x29, 0x00, 0x22, 0x0B}), ArchiveKind::kArj},  // ARJ 3.x
      {bytes({0x60, 0xEA, 0x29, 0x00, 0x1D}), ArchiveKind::kUnknown},
      {bytes({0x60, 0xEA, 0x29, 0x00}), ArchiveKind::kUnknown},
      {bytes({0x60, 0xEB, 0x29, 0x00, 0x22}), ArchiveKind::kUnknown},
      {std::string("\x02\x00\x00\x00", 4), ArchiveKind::kUnknown},
      {"", ArchiveKind::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(identifyArchive(c.head), c.kind) << testing::PrintToString(c.head);
  }
}

using UnpackCommandTest = test::ModuleTest;

TEST_F(UnpackCommandTest, CommandPerKind) {
  EXPECT_EQ(unpackCommand(ArchiveKind::kArc), "pkunpak /r");
  EXPECT_EQ(unpackCommand(ArchiveKind::kLha), "LHA E /M");
  EXPECT_EQ(unpackCommand(ArchiveKind::kZip), "PKUNZIP /ON");
  EXPECT_EQ(unpackCommand(ArchiveKind::kArj), "ARJ E /Y");
  EXPECT_EQ(unpackCommand(ArchiveKind::kUnknown), "");
  // The setting is read at each call and returned as it stands: no "/r" is added to it.
  settings.UNARCCOMMAND = "/USR/LIB/VORLAN/PKUNPAK";
  EXPECT_EQ(unpackCommand(ArchiveKind::kArc), "/USR/LIB/VORLAN/PKUNPAK");
}

// Bundles as the archivers on this system write them, each holding a packet.
TEST(IdentifyArchiveTest, RealArchives) {
  struct Case {
    test::Archiver archiver;
    int lhaLevel;
    ArchiveKind kind;
  };
  const Case cases[] = {
      {test::Archiver::kZip, 0, ArchiveKind::kZip}, {test::Archiver::kArj, 0, ArchiveKind::kArj},
      {test::Archiver::kArc, 0, ArchiveKind::kArc}, {test::Archiver::kLha, 0, ArchiveKind::kLha},
      {test::Archiver::kLha, 1, ArchiveKind::kLha}, {test::Archiver::kLha, 2, ArchiveKind::kLha},
  };
  test::TempDir dir;
  test::writeFile(dir.file("0123abcd.pkt"), std::string(200, '\x02') + "packet body");
  int n = 0;
  for (const Case& c : cases) {
    // A name per case, bundle0 to bundle5, keeps the three LHA runs from writing to one archive.
    std::string archive = dir.file("bundle" + std::to_string(n++) + ".MO0");
    std::string failure = test::makeArchive(c.archiver, archive, dir.path(), {"0123abcd.pkt"},
                                            c.lhaLevel);
    ASSERT_EQ(failure, "");
    // Cut to what the toss itself reads, so identification that needed later bytes would fail
    // here.
    std::string head = test::readFile(archive).substr(0, kArchiveProbeBytes);
    EXPECT_EQ(identifyArchive(head), c.kind) << test::archiverName(c.archiver) << c.lhaLevel;
  }
}

}  // namespace
}  // namespace vorlan
