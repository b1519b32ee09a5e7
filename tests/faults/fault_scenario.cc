/*
 * Builds one system directory with waiting mail, then replays it under faults: each point copies
 * the directory, runs the program with a fault or a full disk, runs it again without, and judges
 * what is left. The template is run in only once, while it is being built; after that only copies
 * are, so points do not affect each other. Messages are followed by subject through the base, the
 * stored messages, the leftover packets and the mail for the downlinks. The bulk messages extend
 * both lists of expected subjects, so they must be added before the first point is judged.
 */
#include "faults/fault_scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <set>

#include "e2e/toss_fixture.h"
#include "support/archive_fixtures.h"
#include "support/base_checker.h"
#include "support/small_file_system.h"

namespace vorlan::test {

// "Probe bundled 1" is sent twice, in the bundle and in a loose packet, but stands here once: a
// second copy in the base counts as duplicated. "Earlier run" and "Probe local 1" do not wait in
// the inbound, so judge() checks them separately.
const std::vector<std::string> kInboundSubjects = {
    "Probe bundled 1", "Probe bundled 2", "Probe bundled 3", "Probe loose 1",
    "Probe loose 2",   "Probe current 1", "Probe netmail 1"};

// 2:250/1 feeds both areas and gets the local message; 2 and 4 read both,
// 3 only FIDO.TECH.
const std::map<std::string, std::vector<std::string>> kDownlinkSubjects = {
    {"250/1", {"Probe local 1"}},
    {"250/2",
     {"Earlier run", "Probe bundled 1", "Probe bundled 2", "Probe bundled 3", "Probe loose 1",
      "Probe loose 2", "Probe current 1", "Probe local 1"}},
    {"250/3",
     {"Earlier run", "Probe bundled 1", "Probe bundled 3", "Probe loose 1", "Probe current 1",
      "Probe local 1"}},
    {"250/4",
     {"Earlier run", "Probe bundled 1", "Probe bundled 2", "Probe bundled 3", "Probe loose 1",
      "Probe loose 2", "Probe current 1", "Probe local 1"}},
};

namespace {

// All paths are relative to the directory of the run, so a copy of the template works wherever it
// lies.
const char* const kControl =
    "ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/100\r\nMAILPATH MAIL/\r\nDUPPATH DUP/\r\nHOLDPATH HOLD/\r\n"
    "TEMPPATH TEMP/\r\nARCHIVEPATH OUT/\r\nQUICKBBSPATH QBBS/\r\nFILESPATH IN/\r\n"
    "PACK 2:250/2 PKZIP -A\r\nPACK 2:250/3 PKZIP -A\r\nPACK 2:250/4 ARJ A\r\n";
// 2:250/3 is missing from FIDO.CHAT, which is why "Probe bundled 2" and "Probe loose 2" are not
// expected there.
const char* const kAreas =
    "1 FIDO.TECH 2:250/1 2:250/2 2:250/3 2:250/4\r\n2 FIDO.CHAT 2:250/1 2:250/2 2:250/4\r\n";
const char* const kClock = "2024-06-03 09:00:00";  // a Monday: bundles *.MO?

// Seen-by and path name 2:250/1, as for mail that came from there; that node is therefore not
// expected to get these messages back.
std::string echo(const std::string& area, const std::string& subject) {
  return echoJson(area, subject, "Body of " + subject + "\\n",
                  "\"seen_by\": [\"2:250/1\"], \"path\": [\"2:250/1\"]");
}

std::string packetJson(const std::vector<std::string>& messages) {
  std::string list;
  for (const std::string& m : messages) list += (list.empty() ? "" : ", ") + m;
  return "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"date\": \"2024-06-03 08:00:00\", "
         "\"messages\": [" + list + "]}";
}

// The first argument is the script. A failed assertion leaves only this function, so the caller
// carries on with its next step.
void run(const std::vector<std::string>& args, const std::string& cwd) {
  RunResult r = runProgram("/usr/bin/python3", args, cwd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

void packet(const std::string& dir, const std::string& target, const std::string& json) {
  writeFile(dir + "/p.json", json);
  run({sourcePath("tools/make_packet.py"), dir + "/p.json", target}, dir);
  // The description holds every subject in plain text. Left in the template, it would be copied to
  // each point and found by leftoverBytes(), and no loss could show any more.
  std::filesystem::remove(dir + "/p.json");
}

// Subjects of stored messages (FTS-0001 header: subject at 72, 72 bytes).
void storedSubjects(const std::string& dir, std::multiset<std::string>& out) {
  // Subjects are added to `out`, so judge() can collect several directories in one set; a missing
  // directory adds nothing.
  if (!exists(dir)) return;
  for (const std::string& name : listDir(dir)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".MSG") continue;
    const std::string data = readFile(dir + "/" + name);
    if (data.size() < 190) continue;
    std::string s = data.substr(72, 72);
    out.insert(s.substr(0, s.find('\0')));
  }
}

// Every byte of every file left under dir (packets hold subjects as they
// are); ZIP bundles are listed through unzip, so their packets count too.
std::string leftoverBytes(const std::string& dir) {
  std::string all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string path = e.path().string();
    // The base is judged by its own checker. Its text file repeats the subjects in the bodies, so
    // reading it here would hide a message whose header is gone.
    if (path.find("/QBBS/") != std::string::npos) continue;
    std::string data = readFile(path);
    // ZIP files are known by their first four bytes, not by name, since bundles end in .MO0 and
    // the like. A shorter file simply compares unequal. An ARJ file counts with its raw bytes
    // only.
    if (data.compare(0, 4, "PK\x03\x04") == 0) {
      data += runProgram("/usr/bin/unzip", {"-p", path}, dir).output;
    }
    all += data;
  }
  return all;
}

}  // namespace

// The work is in prepare() because the ASSERT macros return from their function, which a
// constructor does not allow. After a failed assertion the object still exists, with a template
// that is only partly built.
FaultScenario::FaultScenario(ScenarioClock clock, int bulkMessages, bool multi)
    : clock_(clock), subjects_(kInboundSubjects), downlinkSubjects_(kDownlinkSubjects) {
  prepare(bulkMessages, multi);
}

void FaultScenario::prepare(int bulkMessages, bool multi) {
  const std::string& r = template_.path();
  for (const char* d : {"MAIL", "DUP", "HOLD", "TEMP", "OUT", "QBBS", "IN"}) makeDirs(r + "/" + d);
  writeFile(r + "/VORLAN.CTL", std::string(kControl) + (multi ? "MULTI\r\n" : ""));
  writeFile(r + "/AREAS.BBS", kAreas);

  // An earlier run leaves a bundle for 2:250/2 and its attach in MAIL.
  packet(r, r + "/00000001.PKT", packetJson({echo("FIDO.TECH", "Earlier run")}));
  // This run works in the template itself, so the message it stores and the bundle it makes are
  // part of every copy.
  RunResult prep = runIn(r, {});
  ASSERT_EQ(prep.exitCode, 0) << prep.output;

  // The bundle the mailer announced, with two packets in it.
  TempDir work;
  // The packets are made in a directory of their own, so that only the archive gets into the
  // template and no loose copy of them is tossed or found by judge().
  packet(work.path(), work.file("0000A001.PKT"),
         packetJson({echo("FIDO.TECH", "Probe bundled 1"), echo("FIDO.CHAT", "Probe bundled 2")}));
  packet(work.path(), work.file("0000A002.PKT"), packetJson({echo("FIDO.TECH", "Probe bundled 3")}));
  ASSERT_EQ(makeArchive(Archiver::kZip, r + "/IN/0000FF01.MO0", work.path(), {"0000A001.PKT", "0000A002.PKT"}),
            "");
  run({sourcePath("tools/make_msg.py"), "--arcmail", "0000FF01.MO0", "--orig", "2:250/1", "--dest",
       "2:250/100", r + "/MAIL/20.MSG"},
      r);
  // Loose packets: one with a duplicate of a bundled message.
  packet(r, r + "/IN/0000B001.PKT",
         packetJson({echo("FIDO.TECH", "Probe loose 1"), echo("FIDO.TECH", "Probe bundled 1"),
                     echo("FIDO.CHAT", "Probe loose 2")}));
  // This packet lies in the system directory itself, not in IN. The netmail in it has no area, so
  // it is an inbound subject to account for but is expected at no downlink.
  packet(r, r + "/0000C001.PKT",
         packetJson({echo("FIDO.TECH", "Probe current 1"),
                     "{\"from\": \"Joe\", \"to\": \"Sysop\", \"subject\": \"Probe netmail 1\", "
                     "\"date\": \"2024-06-03 07:00:00\", \"body\": \"Hello\\n\"}"}));
  if (bulkMessages > 0) {
    std::vector<std::string> bulk;
    for (int i = 0; i < bulkMessages; ++i) {
      const std::string subject = "Bulk " + std::to_string(i);
      subjects_.push_back(subject);
      // FIDO.TECH goes to these three, so each must get every bulk message: with 150 of them,
      // 2:250/2 expects 8 + 150 = 158 subjects.
      for (const char* d : {"250/2", "250/3", "250/4"}) downlinkSubjects_[d].push_back(subject);
      bulk.push_back(echoJson("FIDO.TECH", subject, "Body of " + subject + "\\n" + std::string(1000, 'b') + "\\n",
                              "\"seen_by\": [\"2:250/1\"], \"path\": [\"2:250/1\"]"));
    }
    packet(r, r + "/IN/0000E001.PKT", packetJson(bulk));
  }
  // A packet cut off inside its header: set aside into HOLD by a rename.
  writeFile(r + "/IN/0000D001.PKT", std::string("\x64\x00\xFA\x00", 4));
  // A local message the export scan sends out.
  run({sourcePath("tools/bbs_post.py"), r + "/QBBS", "--board", "1", "--from", "Sysop", "--to", "All",
       "--subject", "Probe local 1", "--body", "Written here"},
      r);
}

RunResult FaultScenario::runIn(const std::string& dir, const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env = {{"PATH", std::string(VORLAN_BINARY_DIR) + "/frontends:/usr/bin:/bin"},
                                            {"COMSPEC", std::string(VORLAN_BINARY_DIR) + "/frontends/command"},
                                            {"VORLAN_NO_DELAY", "1"}};
  if (clock_ == ScenarioClock::kPinned) env["VORLAN_CLOCK"] = kClock;
  // `extra` is applied last, so a caller's value replaces a default of the same name.
  for (const auto& [k, v] : extra) env[k] = v;
  return runProgram("vorlan", {}, dir, env);
}

// Gives a sweep its upper bound: points 1 to the returned number each hit one operation. It runs
// in a copy, since a run uses up the waiting mail. For "w" the plan reads "99999999:1:w"; without
// kinds the last part is left off.
long FaultScenario::operationCount(const std::string& ops) {
  TempDir copy;
  std::filesystem::copy(root(), copy.path(), std::filesystem::copy_options::recursive);
  // A plan past any run counts the named kinds without injecting anything.
  RunResult r = runIn(copy.path(), {{"VORLAN_FAULT", "99999999:1" + (ops.empty() ? "" : ":" + ops)},
                                    {"VORLAN_FAULT_COUNT", copy.file("count")}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // VORLAN_SWEEP_SHOW=1 shows what the run does, to see what a sweep covers.
  if (std::getenv("VORLAN_SWEEP_SHOW") != nullptr) {
    std::printf("%s\n", r.output.c_str());
    for (const auto& e : std::filesystem::recursive_directory_iterator(copy.path())) {
      std::printf("  %s\n", e.path().string().c_str());
    }
  }
  // stol throws if the file does not start with a number, so a missing count cannot pass for zero
  // operations.
  return std::stol(readFile(copy.file("count")));
}

PointOutcome FaultScenario::runPoint(const std::string& plan) { return runPoints({plan}); }

// All runs share one copy, so each starts from what the one before left. That is what lets a
// second plan strike while the program is still recovering from the first.
PointOutcome FaultScenario::runPoints(const std::vector<std::string>& plans) {
  PointOutcome o;
  TempDir copy;
  std::filesystem::copy(root(), copy.path(), std::filesystem::copy_options::recursive);
  for (const std::string& plan : plans) {
    RunResult faulty = runIn(copy.path(), {{"VORLAN_FAULT", plan}});
    // -1 means not yet set: the exit code of the first faulty run is kept, and later ones add only
    // their output.
    if (o.faultExit == -1) o.faultExit = faulty.exitCode;
    o.output += faulty.output + "\n---- next run ----\n";
  }
  RunResult last = runIn(copy.path(), {});
  o.secondExit = last.exitCode;
  o.output += last.output;

  judge(copy.path(), o);
  return o;
}

PointOutcome FaultScenario::runPointOnFullDisk(uint64_t freeBytes, bool* mounted) {
  PointOutcome o;
  TempDir outer;
  const std::string dir = outer.file("fs");
  makeDirs(dir);
  // Declared after `outer`, so it is destroyed first, while the directory it is mounted on still
  // exists.
  SmallFileSystem fs(dir, 32u << 20);
  *mounted = fs.available();
  // The outcome is still empty here, with both exit codes -1, so the caller must look at *mounted
  // before judging it.
  if (!*mounted) return o;
  std::filesystem::copy(root(), dir, std::filesystem::copy_options::recursive);
  // The filler is outside the system directory's own files and goes before
  // the second run, as a sysop would make room.
  const std::string filler = dir + "/filler";
  // Measured after the copy, so the template's own size is already taken off.
  const uint64_t free = fs.freeBytes();
  if (free > freeBytes) {
    std::string block(1 << 20, 'f');
    uint64_t left = free - freeBytes;
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    // Writes whole blocks and then the rest: with 30 MiB free and 8192 bytes wanted, 29 blocks of
    // 1 MiB and one of 1040384 bytes. A short write means the disk is full already and ends the
    // loop.
    while (f != nullptr && left > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      if (std::fwrite(block.data(), 1, n, f) != n) break;
      left -= n;
    }
    // Closing writes out what stdio still buffers, so the space is really taken before the run
    // starts.
    if (f != nullptr) std::fclose(f);
  }
  RunResult first = runIn(dir, {});
  o.faultExit = first.exitCode;
  // If there was too little room to need a filler, there is no file, and remove() just returns
  // false.
  std::filesystem::remove(filler);
  RunResult second = runIn(dir, {});
  o.secondExit = second.exitCode;
  o.output = first.output + "\n---- second run ----\n" + second.output;
  judge(dir, o);
  return o;
}

// Fills in everything in the outcome but the exit codes and the output, and only reads the
// directory, so it must come after the last run.
void FaultScenario::judge(const std::string& dir, PointOutcome& o) {
  const BaseCheck base = checkBase(dir + "/QBBS");
  o.inconsistency = base.report();
  std::multiset<std::string> inBase, stored;
  for (const CheckedMessage& m : base.messages) {
    if (!m.deleted) inBase.insert(m.subject);
  }
  for (const char* d : {"MAIL", "DUP", "HOLD"}) storedSubjects(dir + "/" + d, stored);
  const std::string left = leftoverBytes(dir);
  for (const std::string& s : subjects_) {
    const size_t n = inBase.count(s);
    // The first copy is the wanted one: three copies in the base add 2.
    if (n > 1) o.duplicated += static_cast<int>(n - 1);
    if (n == 0 && stored.count(s) == 0 && left.find(s) == std::string::npos) o.lost.push_back(s);
  }
  o.delivery = judgeDelivery(mailForDownlinks({dir}), downlinkSubjects_);
  // The directory iterator throws on a missing directory, hence the test.
  const std::string held = exists(dir + "/HOLD") ? leftoverBytes(dir + "/HOLD") : "";
  for (auto& [downlink, d] : o.delivery) {
    std::vector<std::string> lost;
    for (const std::string& s : d.lost) {
      if (held.find(s) != std::string::npos) {
        // Counted for each downlink: if the packet with "Probe bundled 3" is in HOLD and none of
        // its three downlinks got it, this adds 3.
        ++o.heldFromDownlinks;
      } else {
        lost.push_back(s);
      }
    }
    // Only subjects not found in HOLD stay, so the sweeps' figures for lost mail leave the held
    // ones out.
    d.lost = lost;
  }
  for (const char* own : {"Earlier run", "Probe local 1"}) {
    // Both were in the base before the faulty run and must be there exactly once: none or two
    // copies are reported alike.
    if (inBase.count(own) != 1) o.lost.push_back(std::string(own) + " (in the base before the run)");
  }
}

}  // namespace vorlan::test
