// A BBS system for the packer's tests: a base that vorlan wrote by tossing
// a packet (FIDO.TECH on board 1, FIDO.CHAT on board 2), local messages an
// editor entered (tools/bbs_post.py, with ECHOMAIL.BBS), and what a BBS keeps
// beside the base: deleted messages, reply links, LASTREAD.BBS.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2e/toss_fixture.h"
#include "support/test_support.h"

namespace vorlan::test {

struct Posting {
  std::string area;     // FIDO.TECH or FIDO.CHAT
  std::string subject;  // unique: the tests find messages by it
  std::string date;     // "YYYY-MM-DD HH:MM:SS"
};

class PackSystem {
 public:
  PackSystem();
  TossSystem& system() { return s_; }
  std::string path(const std::string& relative) const { return s_.path(relative); }
  std::string base() const { return s_.path("QBBS"); }

  // One packet from 2:250/1 with these messages, tossed by a real vorlan run.
  void toss(const std::vector<Posting>& postings);
  // A local message as an editor enters it: waiting, listed in ECHOMAIL.BBS.
  void postLocal(int board, const std::string& subject, const std::string& date);
  // As an editor deletes: the deleted bit, and one fewer in MSGINFO.BBS.
  void remove(const std::string& subject);
  // The reply links of both headers, as a BBS reply linker sets them.
  void link(const std::string& original, const std::string& reply);
  // LASTREAD.BBS: per user, board -> last message number read.
  void writeLastRead(const std::vector<std::map<int, uint16_t>>& users);
  std::vector<std::map<int, uint16_t>> lastRead() const;

  // vlpack in the system directory, the clock pinned.
  RunResult pack(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});

  // Header record and field reads by subject; -1 when absent.
  int recordOf(const std::string& subject) const;
  int numberOf(const std::string& subject) const;
  uint16_t headerWord(const std::string& subject, size_t offset) const;
  std::vector<uint16_t> echomailSlots() const;

  // The bytes of every base file (and LASTREAD.BBS, ECHOMAIL.BBS) present.
  std::map<std::string, std::string> files() const;

  static constexpr const char* kClock = "2024-06-30 12:00:00";

 private:
  TossSystem s_;
};

}  // namespace vorlan::test
