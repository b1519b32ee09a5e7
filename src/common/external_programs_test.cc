/*
 * Starts shell scripts as real child programs and checks which file was picked, which words it
 * received and what status came back. ScopedEnv supplies the drive mapping, PATH and COMSPEC,
 * writeScript puts a program where the search should find it, and the script's record in ran.txt
 * shows what ran. runProgram returns 0 both for exit code 0 and for a program that never started,
 * so the tests read externalPrograms.startError after the call.
 */
#include "common/external_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

using test::TempDir;

// What PROGRAMTIMEOUT gives by default.
constexpr unsigned kTimeLimit = 300;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // had_ tells an unset variable from an empty one: the destructor must unset the first and
  // restore the second.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A program for the child to be: a shell script that leaves its name and its
// argument words in "ran.txt" of the current directory, then runs `tail`.
void writeScript(const std::string& path, const std::string& tail = "exit 0") {
  // $0 comes first, then one word per line. Each run overwrites the file, and tail stands last so
  // that it decides how the script ends.
  test::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > ran.txt\n" + tail + "\n");
  ::chmod(path.c_str(), 0755);  // the fixture helpers have no mode setter
}

// The path the script was started by, its $0. An empty ran.txt gives an empty string, since find
// then returns npos and substr takes the whole text.
std::string ranProgram(const TempDir& dir) {
  std::string text = test::readFile(dir.file("ran.txt"));
  return text.substr(0, text.find('\n'));
}

TEST(ProgramCandidatesTest, OrderAlongPath) {
  struct Case {
    const char* program;
    const char* path;
    std::vector<std::string> expected;
  };
  // A bare name is tried as .EXE, .COM and as written in one directory before the next; a name
  // with an extension only as written. A closing backslash is not doubled, and the empty entry in
  // "::" is skipped.
  const Case cases[] = {
      {"pkpak", "C:\\DOS;C:\\UTIL",
       {"C:\\DOS\\pkpak.EXE", "C:\\DOS\\pkpak.COM", "C:\\DOS\\pkpak", "C:\\UTIL\\pkpak.EXE",
        "C:\\UTIL\\pkpak.COM", "C:\\UTIL\\pkpak"}},
      {"LHA.EXE", "C:\\DOS\\;C:\\UTIL", {"C:\\DOS\\LHA.EXE", "C:\\UTIL\\LHA.EXE"}},
      {"arj", "/usr/local/bin::/usr/bin",
       {"/usr/local/bin/arj.EXE", "/usr/local/bin/arj.COM", "/usr/local/bin/arj",
        "/usr/bin/arj.EXE", "/usr/bin/arj.COM", "/usr/bin/arj"}},
      {"C:\\BIN\\ARJ", "C:\\DOS", {}},
      {"bin/arj", "/usr/bin", {}},
      {"D:ARJ", "/usr/bin", {}},
      {"arj", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(programCandidates(c.program, c.path), c.expected) << c.program << " " << c.path;
  }
}

TEST(SplitArgumentsTest, WordsAtBlanks) {
  // A run of blanks or tabs is one break; the semicolon and $HOME stay ordinary words.
  EXPECT_EQ(splitArguments("  -oct\t-a  C:\\OUT\\X.MO0 ; rm -rf $HOME "),
            (std::vector<std::string>{"-oct", "-a", "C:\\OUT\\X.MO0", ";", "rm", "-rf", "$HOME"}));
  EXPECT_TRUE(splitArguments("").empty());
}

class RunProgramTest : public test::ModuleTest {
 protected:
  void SetUp() override {
    test::makeDirs(dir.file("dos"));
    test::makeDirs(dir.file("util"));
  }
  // Declared before drive, which needs its path. It must also be the current directory, because
  // the scripts write ran.txt there.
  TempDir dir{true};
  ScopedEnv drive{"VORLAN_DRIVE_C", dir.path()};
  ScopedEnv path{"PATH", "C:\\DOS;C:\\UTIL"};
};

TEST_F(RunProgramTest, DosPathFindsComInSecondEntryAndPassesWords) {
  writeScript(dir.file("util/PKPAK.COM"));
  EXPECT_EQ(runProgram("pkpak -oct -a C:\\OUT\\X.MO0 C:\\TEMP\\Y.PKT", kTimeLimit), 0);
  EXPECT_EQ(externalPrograms.startError, 0);
  EXPECT_EQ(test::readFile(dir.file("ran.txt")),
            dir.file("util/PKPAK.COM") + "\n-oct\n-a\nC:\\OUT\\X.MO0\nC:\\TEMP\\Y.PKT\n");
}

TEST_F(RunProgramTest, FirstCandidateThereWins) {
  struct Case {
    std::vector<std::string> present;
    const char* command;
    const char* started;  // empty: not found
  };
  // Directory order counts before extension: a plain dos/pkpak beats util/PKPAK.EXE. LHA.EXE does
  // not fall back to lha, and C:\UTIL\ARJ is not extended to arj.EXE.
  const Case cases[] = {
      {{"util/pkpak", "util/PKPAK.COM"}, "pkpak x", "util/PKPAK.COM"},
      {{"util/pkpak.com", "util/Pkpak.Exe"}, "PKPAK x", "util/Pkpak.Exe"},
      {{"dos/pkpak", "util/PKPAK.EXE"}, "pkpak x", "dos/pkpak"},
      {{"util/pkunzip"}, "PKUNZIP /ON X.ZIP", "util/pkunzip"},
      {{"util/lha", "util/LHA.EXE"}, "LHA.EXE e x.lzh", "util/LHA.EXE"},
      {{"util/lha"}, "LHA.EXE e x.lzh", ""},
      {{"util/arj.EXE"}, "C:\\UTIL\\ARJ e x.arj", ""},
      {{"util/arj"}, "C:\\UTIL\\ARJ e x.arj", "util/arj"},
      {{}, "ARJ e x.arj", ""},
  };
  for (const Case& c : cases) {
    TempDir scratch;
    ScopedEnv d("VORLAN_DRIVE_C", scratch.path());
    test::makeDirs(scratch.file("dos"));
    test::makeDirs(scratch.file("util"));
    for (const std::string& p : c.present) writeScript(scratch.file(p));
    // Clears the record of the case before, so that an empty name below means nothing was started.
    test::writeFile(dir.file("ran.txt"), "");
    // A value no case expects, so the checks below show that runProgram sets startError on success
    // too.
    externalPrograms.startError = -1;
    EXPECT_EQ(runProgram(c.command, kTimeLimit), 0) << c.command;
    if (*c.started == '\0') {
      EXPECT_EQ(externalPrograms.startError, 2) << c.command;
      EXPECT_EQ(ranProgram(dir), "") << c.command;
    } else {
      EXPECT_EQ(externalPrograms.startError, 0) << c.command;
      EXPECT_EQ(ranProgram(dir), scratch.file(c.started)) << c.command;
    }
  }
}

TEST_F(RunProgramTest, HostPathWithoutExtension) {
  ScopedEnv hostPath("PATH", "/nonexistent:" + dir.file("util"));
  writeScript(dir.file("util/lha"));
  EXPECT_EQ(runProgram("LHA E /M X.LZH", kTimeLimit), 0);
  EXPECT_EQ(externalPrograms.startError, 0);
  EXPECT_EQ(ranProgram(dir), dir.file("util/lha"));
}

TEST_F(RunProgramTest, EmptyPathUsesNameAsWritten) {
  ScopedEnv emptyPath("PATH", "");
  writeScript(dir.file("arj"));
  // Without PATH the name is looked for as written in the current directory: ARJ.EXE finds
  // nothing, while ARJ finds arj and starts it without a directory in $0.
  EXPECT_EQ(runProgram("ARJ.EXE e x", kTimeLimit), 0);
  EXPECT_EQ(externalPrograms.startError, 2);
  EXPECT_EQ(runProgram("ARJ e x", kTimeLimit), 0);
  EXPECT_EQ(externalPrograms.startError, 0);
  EXPECT_EQ(ranProgram(dir), "arj");
}

TEST_F(RunProgramTest, ExitStatus) {
  struct Case {
    const char* tail;
    uint16_t status;
  };
  // The low byte holds the exit code or the signal number: SIGINT gives 0x100 | 2 = 0x102, SIGKILL
  // 0x200 | 9 = 0x209.
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -INT $$", kEndedByCtrlBreak | 2},
      {"kill -KILL $$", kEndedByCriticalError | 9},
      {"kill -TERM $$", kEndedByCriticalError | 15},
  };
  for (const Case& c : cases) {
    writeScript(dir.file("util/tool"), c.tail);
    EXPECT_EQ(runProgram("tool a b", kTimeLimit), c.status) << c.tail;
    EXPECT_EQ(externalPrograms.startError, 0) << c.tail;
  }
}

TEST_F(RunProgramTest, FoundButNotExecutableIsAccessDenied) {
  test::writeFile(dir.file("util/tool"), "not a program");
  EXPECT_EQ(runProgram("tool", kTimeLimit), 0);
  EXPECT_EQ(externalPrograms.startError, 5);
}

TEST_F(RunProgramTest, StartErrorStaysUntilNextStart) {
  EXPECT_EQ(runProgram("missing", kTimeLimit), 0);
  EXPECT_EQ(externalPrograms.startError, 2);
  writeScript(dir.file("util/tool"), "exit 1");
  EXPECT_EQ(runProgram("tool", kTimeLimit), 1);
  EXPECT_EQ(externalPrograms.startError, 0);
}

TEST_F(RunProgramTest, CommandInterpreterFromComspecWithoutSearch) {
  writeScript(dir.file("util/command"), "exit 4");
  {
    ScopedEnv comspec("COMSPEC", "C:\\UTIL\\COMMAND");
    EXPECT_EQ(runCommandInterpreter("/C COPY A B", kTimeLimit), 4);
    EXPECT_EQ(externalPrograms.startError, 0);
    EXPECT_EQ(test::readFile(dir.file("ran.txt")),
              dir.file("util/command") + "\n/C\nCOPY\nA\nB\n");
  }
  // A PATH search would find util/command for "COMMAND", so its failure shows that COMSPEC is
  // taken as written. "COMMAND.COM" likewise does not fall back to the name without extension.
  const char* wrong[] = {"", "COMMAND", "C:\\UTIL\\COMMAND.COM", "C:\\UTIL"};
  for (const char* value : wrong) {
    ScopedEnv comspec("COMSPEC", value);
    EXPECT_EQ(runCommandInterpreter("/C COPY A B", kTimeLimit), 0) << value;
    EXPECT_NE(externalPrograms.startError, 0) << value;
  }
  ::unsetenv("COMSPEC");
  EXPECT_EQ(runCommandInterpreter("/C COPY A B", kTimeLimit), 0);
  EXPECT_EQ(externalPrograms.startError, 2);
}

TEST(ProgramFailureTextTest, SaysWhatWentWrongInWords) {
  struct Case {
    const char* command;
    uint16_t status;
    int startError;
    const char* text;
  } cases[] = {
      {"PKUNZIP /ON", 0, 2, "PKUNZIP is not found on PATH (put the archiver front-ends first on PATH)"},
      {"/usr/bin/unzip -o", 0, 2, "/usr/bin/unzip could not be started: file not found (DOS error 2)"},
      {"ARJ E /Y", 0, 5, "ARJ could not be started: access denied (DOS error 5)"},
      {"LHA E /M", 3, 0, "LHA ended with exit code 3 (from the front-ends: the Linux archiver is not installed)"},
      {"PKZIP -A", 12, 0, "PKZIP ended with exit code 12"},
      {"PKZIP", kEndedByCriticalError | 9, 0, "PKZIP was ended by signal 9"},
  };
  // A start error of 2 is worded as a PATH problem only for a bare name; /usr/bin/unzip names its
  // directory and gets the DOS error text. Exit code 3 carries the front-ends' meaning, 12 has
  // none to add.
  for (const Case& c : cases) {
    EXPECT_EQ(programFailureText(c.command, c.status, c.startError), c.text) << c.command;
  }
}

}  // namespace
}  // namespace vorlan
