// vorlan --check through the real binary: every problem of VORLAN.CTL and
// AREAS.BBS with its file and line, the exit code, and nothing changed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlan::test {
namespace {

const std::string kTitle = "VORLAN " VORLAN_VERSION "\r\n\r\n";

// The result replaces PATH for the child process. The check looks packers and unpackers up there,
// so the front-ends directory comes first and the caller's own PATH has no influence.
std::map<std::string, std::string> frontendsOnPath() {
  const std::string frontends = std::string(VORLAN_BINARY_DIR) + "/frontends";
  return {{"PATH", frontends + ":/usr/bin:/bin"}};
}

// Creates every directory that the control files of these tests name, except NOWHERE, so a missing
// directory is reported only where a test asks for one.
void writeSystem(const TempDir& dir, const std::string& control, const std::string& areas) {
  for (const char* d : {"MAIL", "IN", "OUT", "HOLD", "DUPES", "BASE"}) makeDirs(dir.file(d));
  writeFile(dir.file("VORLAN.CTL"), control);
  writeFile(dir.file("AREAS.BBS"), areas);
}

// Both nodes configured here, 2:250/1 and 2:250/11, must also stand in kCleanAreas, where "11"
// takes its zone and net from the address before it. Otherwise the check would report a node that
// is in no area.
const char* const kCleanControl =
    "ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/10\r\nMAILPATH MAIL/\r\nFILESPATH IN/\r\n"
    "ARCHIVEPATH OUT/\r\nDUPPATH DUPES/\r\nHOLDPATH HOLD/\r\nQUICKBBSPATH BASE/\r\n"
    "ATTR 2:250/1 PW=HUBPASS\r\nPACK 2:250/11 PKZIP -A\r\nDEFAULTARC PKZIP\r\n";
const char* const kCleanAreas = "1 FIDO.TECH 2:250/1 11\r\n; a comment\r\n";

TEST(ConfigCheck, ACleanSystemPassesAndNothingIsWritten) {
  TempDir dir;
  writeSystem(dir, kCleanControl, kCleanAreas);
  // Taken after the files are set up and before the program starts, so any later difference is the
  // program's doing.
  const auto before = listDir(dir.path());
  RunResult r = runProgram("vorlan", {"--check"}, dir.path(), frontendsOnPath());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The whole output is compared, so even one additional warning fails the test.
  EXPECT_EQ(r.output, kTitle + "No problems found in VORLAN.CTL and AREAS.BBS\r\n");
  EXPECT_EQ(listDir(dir.path()), before) << "no log, no VORLAN.DUP, no base";
  EXPECT_TRUE(listDir(dir.file("BASE")).empty());

  RunResult debug = runProgram("vorlan", {"-D", "--check"}, dir.path(), frontendsOnPath());
  EXPECT_EQ(debug.exitCode, 0) << debug.output;
  EXPECT_NE(debug.output.find("\r\nDomain fidonet 2:250/10@fidonet\r\n"), std::string::npos)
      << "-D adds the configuration report: " << debug.output;
  EXPECT_EQ(listDir(dir.path()), before);
}

TEST(ConfigCheck, EveryProblemIsReportedWithFileAndLine) {
  TempDir dir;
  writeSystem(dir,
              "ZONE 2 fidonet\r\n"                 // 1
              "DOMAIN fidonet 2:250/10\r\n"        // 2
              "AKAS 2:250/20\r\n"                  // 3: unknown keyword
              "ATTR 2:250.10 PW=X\r\n"             // 4: not as written
              "HOLD 2:250-1\r\n"                   // 5: not as written
              "MAILPATH NOWHERE/\r\n"              // 6: missing directory
              "HOLDPATH HOLD/\r\n"                 // 7
              "DUPPATH DUPES/\r\n"                 // 8
              "QUICKBBSPATH BASE/\r\n"             // 9
              "FILESPATH IN/\r\n"                  // 10
              "ARCHIVEPATH OUT/\r\n"               // 11
              "ATTR 2:250/99 PW=LONELY\r\n"        // 12: in no area
              "PACK 2:250/1 NOSUCHZIP -A\r\n"      // 13: not on PATH
              "MAXFCBS 0\r\n"                      // 14: warned about
              "AKA 2:250/10\r\n",                  // 15: warned about on two lines
              "1 FIDO.TECH 2:250/1\r\n"            // 1
              "2 EMPTY.AREA\r\n"                   // 2: no nodes
              "3 OTHER.AREA 2:250/1 2:250.10\r\n"  // 3: not as written
  );
  const auto before = listDir(dir.path());
  RunResult r = runProgram("vorlan", {"--check"}, dir.path(), frontendsOnPath());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // A part left out of an address comes from the one before it. In AREAS.BBS, 2:250.10 follows
  // 2:250/1 and becomes 2:250/250.10; on its own ATTR line it has no net to inherit and becomes
  // 2:0/250.10. The last entry is the closing count, which covers the twelve lines above it.
  for (const char* line : {
           "VORLAN.CTL:3: Illegal line in VORLAN.CTL, line 3:  AKAS 2:250/20",
           "VORLAN.CTL:4: address 2:250.10 does not read as written: it is taken as 2:0/250.10@fidonet",
           "VORLAN.CTL:5: address 2:250-1 does not read as written: it is taken as 2:0/0@fidonet",
           "VORLAN.CTL:14: *** MAXFCBS must be between 1 and 10 ***",
           "VORLAN.CTL:15: *** Duplicate AKA specified: 2:250/10@fidonet ***",
           "AREAS.BBS:3: address 2:250.10 does not read as written: it is taken as 2:250/250.10@fidonet",
           "AREAS.BBS:2: area EMPTY.AREA has no nodes",
           "VORLAN.CTL:4: node 2:0/250.10@fidonet is in no area",
           "VORLAN.CTL:5: node 2:0/0@fidonet is in no area",
           "VORLAN.CTL:12: node 2:250/99@fidonet is in no area",
           "VORLAN.CTL:6: MAILPATH directory NOWHERE/ does not exist",
           "VORLAN.CTL:13: the packer NOSUCHZIP is not found on PATH",
           "12 problems found in VORLAN.CTL and AREAS.BBS",
       }) {
    // The line breaks on both sides make this a match of the complete line, not of a part of a
    // longer one. The order of the lines is not checked.
    EXPECT_NE(r.output.find(std::string("\r\n") + line + "\r\n"), std::string::npos)
        << "missing: " << line << "\n" << r.output;
  }
  EXPECT_EQ(listDir(dir.path()), before) << "nothing written";
}

TEST(ConfigCheck, MissingFilesAndProgramsAreProblemsToo) {
  TempDir dir;
  writeFile(dir.file("OTHER.CTL"), "AKA 1:2/3\r\nAREAS NOAREAS.BBS\r\n");
  // With a PATH that leads nowhere, the unpackers are missing whatever the host has installed.
  // OTHER.CTL has no line that sets them, so these problems carry the file name without a line
  // number.
  RunResult r = runProgram("vorlan", {"-COTHER.CTL", "--check"}, dir.path(), {{"PATH", "/nonexistent"}});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  for (const char* line : {
           "NOAREAS.BBS: Error 2 while opening NOAREAS.BBS: file not found",
           "OTHER.CTL: the unpacker of ARC bundles (UNARCCOMMAND) pkunpak is not found on PATH",
           "OTHER.CTL: the unpacker of ZIP bundles PKUNZIP is not found on PATH",
       }) {
    EXPECT_NE(r.output.find(std::string("\r\n") + line + "\r\n"), std::string::npos)
        << "missing: " << line << "\n" << r.output;
  }
  RunResult none = runProgram("vorlan", {"-CNONE.CTL", "--check"}, dir.path());
  EXPECT_EQ(none.exitCode, 1);
  // Without a control file the check ends at one problem: the exact comparison shows that neither
  // the absent AREAS.BBS nor any program is reported after it.
  EXPECT_EQ(none.output, kTitle + "NONE.CTL: Error 2 opening control file \"NONE.CTL\": file not found\r\n" +
                             "1 problem found in NONE.CTL and AREAS.BBS\r\n");
  // An ordinary run logs a control file it cannot open; with --check the problem goes to the
  // screen only.
  EXPECT_FALSE(exists(dir.file("VORLAN.LOG")));
}

}  // namespace
}  // namespace vorlan::test
