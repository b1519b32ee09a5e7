// A system directory with the flow-file outbound (OUTBOUND in VORLAN.CTL,
// the outbound directory in lower case as the mailer makes it), run with the
// archiver front-ends, and readers of what it leaves there: flow files, the
// packets inside bundles (unpacked by the real archiver) and netmail packets.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/toss_fixture.h"
#include "support/archive_fixtures.h"
#include "support/test_packet_reader.h"

namespace vorlan::test {

inline std::string frontendPath() {
  const std::string frontends = std::string(VORLAN_BINARY_DIR) + "/frontends";
  const char* path = std::getenv("PATH");
  return frontends + ":" + (path ? path : "/usr/bin:/bin");
}

inline std::map<std::string, std::string> frontendEnvironment(const std::string& clock = "") {
  std::map<std::string, std::string> env = {
      {"PATH", frontendPath()},
      {"COMSPEC", std::string(VORLAN_BINARY_DIR) + "/frontends/command"},
      {"VORLAN_NO_DELAY", "1"}};
  if (!clock.empty()) env["VORLAN_CLOCK"] = clock;
  return env;
}

// The lines of a flow file, CR LF taken off; none when it is missing.
inline std::vector<std::string> flowLines(const std::string& path) {
  std::vector<std::string> lines;
  if (!exists(path)) return lines;
  const std::string text = readFile(path);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// What the mailer does once it has sent a "#" file: the file truncated and
// its line marked "~" (the flow file deleted when nothing is left in it).
inline void mailerSent(const std::string& flowPath, const std::string& file) {
  std::string out;
  bool left = false;
  for (const std::string& line : flowLines(flowPath)) {
    if (line == "#" + file) {
      out += "~" + file + "\r\n";
      writeFile(file, "");
    } else {
      out += line + "\r\n";
      left = left || (!line.empty() && line[0] != '~');
    }
  }
  if (left) {
    writeFile(flowPath, out);
  } else {
    std::remove(flowPath.c_str());
  }
}

// Unpacks an ARC bundle into `dir` with nomarch, the reader the front-end
// prefers (arc 5.21 itself extracts some large crunched members with bytes
// too many, a fault of its own).
inline void unpackArc(const std::string& bundle, const std::string& dir) {
  RunResult r = runProgram(findHostTool("nomarch"), {bundle}, dir);
  EXPECT_EQ(r.exitCode, 0) << bundle << "\n" << r.output;
}

// Every packet in an ARC bundle, in name order.
inline std::vector<PacketContents> bundlePackets(const std::string& bundle) {
  std::vector<PacketContents> packets;
  TempDir into;
  unpackArc(bundle, into.path());
  for (const std::string& name : listDir(into.path())) packets.push_back(readPacketFile(into.file(name)));
  return packets;
}

inline std::vector<std::string> subjectsOf(const std::vector<PacketContents>& packets) {
  std::vector<std::string> subjects;
  for (const PacketContents& p : packets) {
    EXPECT_TRUE(p.terminated);
    for (const PackedMessage& m : p.messages) subjects.push_back(m.subject);
  }
  return subjects;
}

// A stored message in `dir` written as the BBS or a posting tool writes one
// (tools/make_msg.py); `extra` are further options of that tool.
inline void writeNetmail(const std::string& file, const std::string& orig, const std::string& dest,
                         const std::string& subject, const std::string& attr,
                         const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {sourcePath("tools/make_msg.py"), "--from", "Sysop", "--to",
                                   "Someone", "--subject", subject, "--orig", orig, "--dest", dest,
                                   "--attr", attr, "--text", "Netmail " + subject + "\n",
                                   "--date", "2024-06-03 09:00:00"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file);
  RunResult r = runProgram("/usr/bin/python3", args, "/");
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace vorlan::test
