/*
 * Sets up a system directory for pack tests, changes its message base and reads back the results.
 * toss and postLocal add messages by running programs, while remove, link and writeLastRead patch
 * the base files directly. Messages are addressed by subject: recordOf searches MSGHDR.BBS on disk
 * at each call, so a lookup stays right after a pack has moved records. Subjects should be unique,
 * because the first match is taken.
 */
#include "support/pack_fixture.h"

#include <gtest/gtest.h>

namespace vorlan::test {
namespace {

const char* const kBaseFiles[] = {"MSGINFO.BBS", "MSGIDX.BBS",   "MSGTOIDX.BBS", "MSGHDR.BBS",
                                  "MSGTXT.BBS",  "LASTREAD.BBS", "ECHOMAIL.BBS"};

// The subject's length byte is at 114 and its text, at most 72 characters, starts at 115. The
// caller must make sure the 187-byte record exists.
std::string subjectOf(const std::string& headers, size_t record) {
  const std::string h = headers.substr(record * 187, 187);
  return h.substr(115, std::min<size_t>(static_cast<unsigned char>(h[114]), 72));
}

// Stores a word low byte first over two existing bytes, the order get16 reads.
void set16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

// Areas on boards 1 and 2, both linked to 2:250/1, the address toss uses as the sender of its
// packet.
PackSystem::PackSystem() : s_("", "1 FIDO.TECH 2:250/1\r\n2 FIDO.CHAT 2:250/1\r\n") {}

void PackSystem::toss(const std::vector<Posting>& postings) {
  std::string list;
  for (const Posting& p : postings) {
    if (!list.empty()) list += ", ";
    // The values go into the JSON text unescaped, so a posting must not contain quotes or
    // backslashes. The body gets 20 filler characters per character of the subject, 40 for "S5"
    // and 60 for "S10", which makes text lengths differ.
    list += "{\"area\": \"" + p.area + "\", \"from\": \"Jane Doe\", \"to\": \"Sysop " + p.subject +
            "\", \"subject\": \"" + p.subject + "\", \"date\": \"" + p.date + "\", \"body\": \"Body of " +
            p.subject + "\\n" + std::string(p.subject.size() * 20, 'x') + "\\n\"}";
  }
  s_.packet("IN.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [" + list + "]}");
  RunResult r = runProgram("vorlan", {"IN.PKT"}, s_.path(""), {{"VORLAN_CLOCK", kClock}});
  // A fatal assertion leaves just this helper; the calling test carries on unless it checks for
  // the failure itself.
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

void PackSystem::postLocal(int board, const std::string& subject, const std::string& date) {
  RunResult r = runProgram("/usr/bin/python3",
                           {sourcePath("tools/bbs_post.py"), base(), "--board", std::to_string(board),
                            "--subject", subject, "--body", "Local " + subject, "--date", date.substr(0, 16)},
                           s_.path(""));
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

int PackSystem::recordOf(const std::string& subject) const {
  const std::string headers = readFile(base() + "/MSGHDR.BBS");
  // Deleted records are found too, as the flag is not looked at. A torn record at the end is left
  // out.
  for (size_t r = 0; (r + 1) * 187 <= headers.size(); ++r) {
    if (subjectOf(headers, r) == subject) return static_cast<int>(r);
  }
  return -1;
}

uint16_t PackSystem::headerWord(const std::string& subject, size_t offset) const {
  const int r = recordOf(subject);
  // An unknown subject gives 0, the same as a stored zero; recordOf tells the two apart.
  if (r < 0) return 0;
  return get16(readFile(base() + "/MSGHDR.BBS"), static_cast<size_t>(r) * 187 + offset);
}

int PackSystem::numberOf(const std::string& subject) const {
  return recordOf(subject) < 0 ? -1 : headerWord(subject, 0);
}

// Marks the message deleted in its header and leaves its record and text in place. The total and
// the board's count in MSGINFO.BBS go down with it, since they cover live messages. A second call
// for the same subject would lower them again.
void PackSystem::remove(const std::string& subject) {
  const int r = recordOf(subject);
  ASSERT_GE(r, 0) << subject;
  std::string headers = readFile(base() + "/MSGHDR.BBS");
  headers[static_cast<size_t>(r) * 187 + 24] |= 0x01;
  writeFile(base() + "/MSGHDR.BBS", headers);
  std::string info = readFile(base() + "/MSGINFO.BBS");
  const int board = static_cast<unsigned char>(headers[static_cast<size_t>(r) * 187 + 26]);
  set16(info, 4, static_cast<uint16_t>(get16(info, 4) - 1));
  // The count of board b is the word at 4 + 2 * b, so that of board 2 is at byte 8.
  set16(info, 4 + 2 * static_cast<size_t>(board), static_cast<uint16_t>(get16(info, 4 + 2 * board) - 1));
  writeFile(base() + "/MSGINFO.BBS", info);
}

void PackSystem::link(const std::string& original, const std::string& reply) {
  const int a = recordOf(original), b = recordOf(reply);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::string headers = readFile(base() + "/MSGHDR.BBS");
  // The word at offset 2 of the reply receives the original's number, and the word at offset 4 of
  // the original the reply's, which ties the pair in both directions.
  set16(headers, static_cast<size_t>(b) * 187 + 2, get16(headers, static_cast<size_t>(a) * 187));
  set16(headers, static_cast<size_t>(a) * 187 + 4, get16(headers, static_cast<size_t>(b) * 187));
  writeFile(base() + "/MSGHDR.BBS", headers);
}

void PackSystem::writeLastRead(const std::vector<std::map<int, uint16_t>>& users) {
  // A user's record is 400 bytes, one word for each of 200 boards. Board 1 is at byte 0 and board
  // 200 at byte 398, so board numbers must be within 1..200; boards not given stay zero.
  std::string data(users.size() * 400, '\0');
  for (size_t u = 0; u < users.size(); ++u) {
    for (const auto& [board, number] : users[u]) set16(data, u * 400 + 2 * static_cast<size_t>(board - 1), number);
  }
  writeFile(base() + "/LASTREAD.BBS", data);
}

std::vector<std::map<int, uint16_t>> PackSystem::lastRead() const {
  std::vector<std::map<int, uint16_t>> users;
  const std::string data = readFile(base() + "/LASTREAD.BBS");
  for (size_t u = 0; (u + 1) * 400 <= data.size(); ++u) {
    std::map<int, uint16_t> user;
    for (int b = 1; b <= 200; ++b) {
      // Zero entries are left out, so maps of nonzero numbers written by writeLastRead come back
      // equal.
      if (uint16_t n = get16(data, u * 400 + 2 * static_cast<size_t>(b - 1))) user[b] = n;
    }
    users.push_back(user);
  }
  return users;
}

std::vector<uint16_t> PackSystem::echomailSlots() const {
  std::vector<uint16_t> slots;
  // A missing file and an empty one both give an empty list.
  if (!exists(base() + "/ECHOMAIL.BBS")) return slots;
  const std::string data = readFile(base() + "/ECHOMAIL.BBS");
  for (size_t i = 0; i + 1 < data.size(); i += 2) slots.push_back(get16(data, i));
  return slots;
}

RunResult PackSystem::pack(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all = env;
  // emplace keeps an existing entry, so a test that passes its own VORLAN_CLOCK overrides the
  // default.
  all.emplace("VORLAN_CLOCK", kClock);
  return runProgram("vlpack", args, s_.path(""), all);
}

std::map<std::string, std::string> PackSystem::files() const {
  std::map<std::string, std::string> out;
  for (const char* name : kBaseFiles) {
    // Files that do not exist are left out of the map rather than entered as empty, so a
    // comparison notices one that appears or vanishes.
    if (exists(base() + "/" + name)) out[name] = readFile(base() + "/" + name);
  }
  return out;
}

}  // namespace vorlan::test
