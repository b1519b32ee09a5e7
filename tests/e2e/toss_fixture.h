// A system directory for tossing runs of the real binary: control and areas
// files, packets written by the outside packet writer (tools/make_packet.py),
// and readers of what a run leaves behind, written independently of the code
// under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstdio>

#include "support/test_support.h"

namespace vorlan::test {

// Filled by board() from one header record and its text blocks. A message marked deleted never
// gets this far. The attribute byte is kept raw, and date and time stay the strings found in the
// record.
struct BoardMessage {
  uint8_t board = 0;
  uint8_t attributes = 0;
  std::string postDate, postTime, to, from, subject, text;
};

struct StoredMessage {
  std::string file;  // the name in its directory
  std::string to, from, subject, text;
  uint16_t attribute = 0;
};

// A stored area, a pass-through area and an area only 2:250/5 may post into.
inline const char* const kMixedAreas =
    "1 FIDO.TECH 2:250/1 2 3\r\n"
    "0 PASS.THRU 2:250/1 4\r\n"
    "2 LOCKED.AREA 2:250/5\r\n";

// All runs of one object share the same TempDir, so a later run starts from what an earlier one
// left. The readers open the files anew at each call and show the state at that moment.
class TossSystem {
 public:
  // Subdirectories MAIL, DUP, HOLD, TEMP, QBBS; own address 2:250/100.
  explicit TossSystem(const std::string& extraControl = "", const std::string& areas = "");
  void writeControl(const std::string& extra);
  void writeAreas(const std::string& areas);
  // Writes a packet from a JSON description (see tools/make_packet.py).
  void packet(const std::string& name, const std::string& json);
  RunResult run(const std::vector<std::string>& args);

  std::vector<BoardMessage> board() const;
  std::vector<StoredMessage> stored(const std::string& subdirectory) const;
  std::string log() const;
  std::string path(const std::string& relative) const { return dir_.file(relative); }

 private:
  TempDir dir_;
};

// A JSON message object with its usual fields; `extra` is added verbatim
// (e.g. "\"seen_by\": [\"2:250/1\"]").
std::string echoJson(const std::string& area, const std::string& subject, const std::string& body,
                     const std::string& extra = "");

namespace toss_detail {

// The byte at `at` is the length and the text follows it. The length is cut to the field's width,
// so a damaged one cannot pull in the next field: a length byte of 200 in a field of 35 gives 35
// characters.
inline std::string pascalString(const std::string& record, size_t at, size_t width) {
  size_t n = static_cast<unsigned char>(record[at]);
  if (n > width) n = width;
  return record.substr(at + 1, n);
}

// A text that fills its field has no NUL; find() then gives npos and the whole width is kept.
inline std::string cString(const std::string& record, size_t at, size_t width) {
  std::string s = record.substr(at, width);
  return s.substr(0, s.find('\0'));
}

}  // namespace

inline TossSystem::TossSystem(const std::string& extraControl, const std::string& areas) {
  for (const char* d : {"MAIL", "DUP", "HOLD", "TEMP", "QBBS"}) makeDirs(dir_.file(d));
  writeControl(extraControl);
  writeAreas(areas);
}

inline void TossSystem::writeControl(const std::string& extra) {
  // `extra` goes in as it is, so each line in it needs its own line end. The paths are relative,
  // which works because run() starts the program in this directory.
  writeFile(dir_.file("VORLAN.CTL"),
            "AKA 2:250/100\r\nMAILPATH MAIL/\r\nDUPPATH DUP/\r\nHOLDPATH HOLD/\r\n"
            "TEMPPATH TEMP/\r\nARCHIVEPATH TEMP/\r\nQUICKBBSPATH QBBS/\r\n" +
                extra);
}

inline void TossSystem::writeAreas(const std::string& areas) { writeFile(dir_.file("AREAS.BBS"), areas); }

inline void TossSystem::packet(const std::string& name, const std::string& json) {
  const std::string description = dir_.file(name + ".json");
  writeFile(description, json);
  RunResult r = runProgram("/usr/bin/python3",
                           {sourcePath("tools/make_packet.py"), description, dir_.file(name)},
                           dir_.path());
  // A failed assertion returns from packet() only: the test goes on without a usable packet, and
  // the description stays behind for a look.
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::remove(description.c_str());
}

inline RunResult TossSystem::run(const std::vector<std::string>& args) {
  return runProgram("vorlan", args, dir_.path());
}

inline std::vector<BoardMessage> TossSystem::board() const {
  std::vector<BoardMessage> out;
  if (!exists(dir_.file("QBBS/MSGHDR.BBS"))) return out;
  const std::string headers = readFile(dir_.file("QBBS/MSGHDR.BBS"));
  const std::string text = readFile(dir_.file("QBBS/MSGTXT.BBS"));
  // A header record is 187 bytes: the subject, its last field, has its length byte at 114 and 72
  // characters after it, 114 + 1 + 72 = 187. A cut-off record at the end is ignored.
  for (size_t at = 0; at + 187 <= headers.size(); at += 187) {
    const std::string h = headers.substr(at, 187);
    BoardMessage m;
    m.attributes = static_cast<uint8_t>(h[24]);
    m.board = static_cast<uint8_t>(h[26]);
    m.postTime = toss_detail::pascalString(h, 27, 5);
    m.postDate = toss_detail::pascalString(h, 33, 8);
    m.to = toss_detail::pascalString(h, 42, 35);
    m.from = toss_detail::pascalString(h, 78, 35);
    m.subject = toss_detail::pascalString(h, 114, 72);
    const uint16_t start = get16(h, 8), count = get16(h, 10);
    // The header gives the first text block and their number. Each block is 256 bytes, a length
    // byte and up to 255 characters, so start 3 and count 2 read bytes 768 to 1279. The 32-bit sum
    // keeps a start near 65535 from wrapping.
    for (uint32_t b = start; b < static_cast<uint32_t>(start) + count; ++b) {
      // Where the text file ends too early, the message is still returned, with the text of the
      // blocks that are there.
      if ((b + 1) * 256 > text.size()) break;
      m.text += toss_detail::pascalString(text, b * 256, 255);
    }
    if (m.attributes & 0x01) continue;  // deleted
    out.push_back(m);
  }
  return out;
}

inline std::vector<StoredMessage> TossSystem::stored(const std::string& subdirectory) const {
  std::vector<StoredMessage> out;
  for (const std::string& name : listDir(dir_.file(subdirectory))) {
    // The size test comes first because size() - 4 would wrap round for a shorter name.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".MSG") continue;
    const std::string data = readFile(dir_.file(subdirectory + "/" + name));
    if (data.size() < 190) continue;
    StoredMessage m;
    m.file = name;
    m.from = toss_detail::cString(data, 0, 36);
    m.to = toss_detail::cString(data, 36, 36);
    m.subject = toss_detail::cString(data, 72, 72);
    m.attribute = get16(data, 186);
    // The text starts right after the 190-byte header and is kept to the end of the file, with any
    // NUL in it.
    m.text = data.substr(190);
    out.push_back(m);
  }
  return out;
}

inline std::string TossSystem::log() const {
  return exists(dir_.file("VORLAN.LOG")) ? readFile(dir_.file("VORLAN.LOG")) : "";
}

inline std::string echoJson(const std::string& area, const std::string& subject, const std::string& body,
                     const std::string& extra) {
  std::string j = "{";
  // The strings are pasted in without escaping, so callers pass them ready for JSON, a line end as
  // a backslash and an n. An empty area leaves the key out altogether.
  if (!area.empty()) j += "\"area\": \"" + area + "\", ";
  j += "\"from\": \"Jane Doe\", \"to\": \"All\", \"subject\": \"" + subject +
       "\", \"date\": \"2026-03-01 11:59:00\", \"body\": \"" + body + "\"";
  if (!extra.empty()) j += ", " + extra;
  return j + "}";
}

}  // namespace vorlan::test
