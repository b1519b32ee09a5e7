/*
 * Compares the printed configuration report with exact text, down to blanks and empty lines. Each
 * test first reads a small configuration through the fixture, then captures what the report
 * writes, so a change to the report's layout has to be repeated in the strings here.
 */
#include "config/config_report.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_test_fixture.h"

namespace vorlan {
namespace {

using test::ConfigTest;

// The console is flushed before the capture ends, so that text it still holds is part of the
// result.
std::string report() {
  ::testing::internal::CaptureStdout();
  writeConfigurationReport();
  platform::consoleFlush();
  return ::testing::internal::GetCapturedStdout();
}

// The part between the pack commands and the areas when no path is configured. The default
// archiver shows in lower case because it did not pass through the reader, which upper-cases
// configured values.
const char* const kDirectoryLines =
    "PointNet     0\r\n"
    "DupPath      \r\n"
    "MailPath     \r\n"
    "FilesPath    \r\n"
    "ArchivePath  \r\n"
    "QuickBBSPath \r\n"
    "DefaultArc   pkpak -oct -a\r\n";

TEST_F(ConfigTest, ReportOfAFullConfiguration) {
  configure(
      "ZONE 1 fidonet\r\n"
      "ZONE 2 fidonet\r\n"
      "DOMAIN fidonet 1:2/3\r\n"
      "AKA 1:2/3.7\r\n"
      "PACK 1:2/4 ARJ A -E\r\n"
      "POINTNET 40000\r\n"
      "DUPPATH c:\\dup\\\r\nMAILPATH c:\\mail\\\r\nFILESPATH c:\\in\\\r\n"
      "ARCHIVEPATH c:\\out\\\r\nQUICKBBSPATH c:\\qbbs\\\r\nDEFAULTARC pkpak\r\n",
      "5 LOCAL.CHAT 1:2/3 4\r\n"
      "0 PASS.ME 1:2/4\r\n"
      "12 ABCDEFGHIJKLMNOPQRS 1:2/4\r\n"
      "200 EMPTY\r\n");
  // The areas come out by tag, not in the order of the file. The DOMAIN address is listed among
  // the AKAs too, and domains stay in lower case while paths are upper-cased.
  EXPECT_EQ(report(),
            "Domain fidonet 1:2/3@fidonet\r\n"
            "Zone 2 fidonet\r\n"
            "\r\n"
            "Aka  1:2/3@fidonet\r\n"
            "Aka  1:2/3.7@fidonet\r\n"
            "\r\n"
            "Pack 1:2/4@fidonet ARJ A -E\r\n"
            "\r\n"
            "PointNet     40000\r\n"
            "DupPath      C:\\DUP\\\r\n"
            "MailPath     C:\\MAIL\\\r\n"
            "FilesPath    C:\\IN\\\r\n"
            "ArchivePath  C:\\OUT\\\r\n"
            "QuickBBSPath C:\\QBBS\\\r\n"
            "DefaultArc   PKPAK\r\n"
            "\r\n"
            ";Board #  Name                Send-To\r\n"
            "Area   12 ABCDEFGHIJKLMNOPQRS 1:2/4@fidonet\r\n"
            "Area  200 EMPTY              \r\n"
            "Area    5 LOCAL.CHAT          1:2/3@fidonet 1:2/4@fidonet\r\n"
            "Area PASS PASS.ME             1:2/4@fidonet\r\n"
            "\r\n");
}

TEST_F(ConfigTest, ReportColumnsLineUpAt31) {
  configure("AKA 1:2/3\r\n", "5 LOCAL.CHAT 1:2/3 4\r\n");
  std::string r = report();
  size_t header = r.find(";Board #");
  size_t area = r.find("Area    5 LOCAL.CHAT");
  ASSERT_NE(header, std::string::npos);
  ASSERT_NE(area, std::string::npos);
  // Offset 30 is column 31. In the area line, 20 characters and 10 blanks lead to the same place.
  EXPECT_EQ(r.substr(header + 30, 7), "Send-To");
  EXPECT_EQ(r.substr(area, 41), "Area    5 LOCAL.CHAT" + std::string(10, ' ') + "1:2/3 1:2/4");
}

TEST_F(ConfigTest, ReportWithoutAreasEndsWithTwoEmptyLines) {
  configure("AKA 1:2/3\r\n");
  // The zone has no domain, so its line ends in a blank. The empty line after the pack commands is
  // printed even when there are none, which makes two in a row after the AKA.
  EXPECT_EQ(report(), std::string("Zone 1 \r\n\r\nAka  1:2/3\r\n\r\n\r\n") + kDirectoryLines +
                          "\r\n\r\n");
}

TEST_F(ConfigTest, ReportPrintsHighZonesUnsigned) {
  // 40000 does not fit a signed 16-bit number and would print as -25536 if it were treated as one.
  configure("ZONE 40000 big\r\nAKA 40000:1/2@big\r\n");
  std::string r = report();
  EXPECT_NE(r.find("Zone 40000 big\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("Aka  40000:1/2@big\r\n"), std::string::npos) << r;
}

}  // namespace
}  // namespace vorlan
