// A tossing system with an inbound directory and archivers on PATH: the real
// front-ends over the Debian tools, or stand-ins that only note how they were
// called. Bundles are made by the real archivers from packets written by the
// outside packet writer.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/toss_fixture.h"
#include "support/archive_fixtures.h"
#include "support/test_support.h"

namespace vorlan::test {

inline std::string frontendsDir() { return binaryPath("frontends"); }

class SweepSystem {
 public:
  // Own address 2:250/100, node 2:250/1 sends FIDO.TECH, inbound IN/.
  explicit SweepSystem(const std::string& extraControl = "")
      : s_("FILESPATH IN/\r\nZONE 2 fidonet\r\n" + extraControl, "1 FIDO.TECH 2:250/1\r\n") {
    makeDirs(s_.path("IN"));
    path_ = frontendsDir() + ":/usr/bin:/bin";
  }

  TossSystem& system() { return s_; }
  std::string path(const std::string& relative) const { return s_.path(relative); }
  // The system directory's own names, hidden ones included.
  std::vector<std::string> rootNames() const { return listDir(s_.path("")); }
  std::string log() const { return s_.log(); }
  std::vector<BoardMessage> board() const { return s_.board(); }

  // PATH as the child programs see it; COMSPEC is always the front-end.
  void setSearchPath(const std::string& value) { path_ = value; }

  RunResult run(const std::vector<std::string>& args = {}) {
    return runProgram("vorlan", args, s_.path(""),
                      {{"PATH", path_}, {"COMSPEC", frontendsDir() + "/command"}});
  }

  // A packet from 2:250/1 holding one FIDO.TECH message per subject.
  std::string packetBytes(const std::vector<std::string>& subjects) {
    std::string messages;
    for (const std::string& subject : subjects) {
      if (!messages.empty()) messages += ", ";
      messages += echoJson("FIDO.TECH", subject, "Body of " + subject + "\\n");
    }
    s_.packet("WORK.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [" + messages + "]}");
    std::string bytes = readFile(s_.path("WORK.PKT"));
    std::remove(s_.path("WORK.PKT").c_str());
    return bytes;
  }

  // Packs `members` (name, contents) with the real archiver into `target`
  // (relative to the system directory).
  void bundle(Archiver archiver, const std::string& target,
              const std::map<std::string, std::string>& members) {
    TempDir work;
    std::vector<std::string> names;
    for (const auto& [name, data] : members) {
      writeFile(work.file(name), data);
      names.push_back(name);
    }
    const std::string archive = work.file("made.bin");
    const std::string problem = makeArchive(archiver, archive, work.path(), names);
    ASSERT_EQ(problem, "") << archiverName(archiver);
    writeFile(s_.path(target), readFile(archive));
  }

  // An ARCmail announcement in MAIL/ (tools/make_msg.py) from 2:250/1 to `dest`.
  void arcmailAttach(const std::string& file, const std::string& subject,
                     const std::string& dest = "2:250/100") {
    RunResult r = runProgram("/usr/bin/python3",
                             {sourcePath("tools/make_msg.py"), "--arcmail", subject, "--orig",
                              "2:250/1", "--dest", dest, s_.path("MAIL/" + file)},
                             s_.path(""));
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  // A stored message written by tools/make_msg.py with the given fields.
  void storedMessage(const std::string& file, const std::vector<std::string>& options) {
    std::vector<std::string> args = {sourcePath("tools/make_msg.py")};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(s_.path("MAIL/" + file));
    RunResult r = runProgram("/usr/bin/python3", args, s_.path(""));
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

 private:
  TossSystem s_;
  std::string path_;
};

// Stand-in archivers under the DOS names: each notes "name arguments" in
// ran.txt of the directory above its own, leaves an empty packet and ends
// with `exitCode`.
inline void writeStandInArchivers(const std::string& dir, int exitCode = 0) {
  makeDirs(dir);
  for (const char* name : {"pkunpak", "lha", "pkunzip", "arj"}) {
    const std::string script = dir + "/" + name;
    // Bundles are unpacked in a scratch directory below the system directory:
    // the note goes beside the stand-ins' own directory, where it stays. What
    // they "unpack" is an empty packet (a bundle that yields nothing is
    // taken for damaged).
    const std::string zeros18 = "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0";
    writeFile(script, "#!/bin/sh\necho \"${0##*/} $*\" >> \"${0%/*}/../ran.txt\"\n"
                      "printf '" + zeros18 + "\\2\\0" + zeros18 + zeros18 + "\\0\\0\\0\\0' > EMPTY.PKT\nexit " +
                          std::to_string(exitCode) + "\n");
    ::chmod(script.c_str(), 0755);
  }
}

inline size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace vorlan::test
