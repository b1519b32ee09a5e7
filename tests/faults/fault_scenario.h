// The realistic run the fault and kill sweeps repeat: a ZIP bundle announced
// by an ARCmail attach, loose packets in the inbound and the current
// directory, a netmail, a duplicate, a local message waiting for export and a
// bundle attach of an earlier run still waiting for the mailer. Everything is
// written by the outside writers (make_packet.py, make_msg.py, bbs_post.py,
// the real zip) into a template that each sweep point copies. Four nodes get
// mail: three downlinks of the inbound mail (two ZIP, one ARJ) and the
// uplink, which gets the local message.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/downlink_mail.h"
#include "support/test_support.h"

namespace vorlan::test {

// The inbound messages of the scenario by subject; each must survive any
// fault somewhere: in the base, in a *.MSG directory, or still in its packet
// or bundle.
extern const std::vector<std::string> kInboundSubjects;

// What each downlink ("net/node") must get, exactly once.
extern const std::map<std::string, std::vector<std::string>> kDownlinkSubjects;

// Runs with the clock pinned at one moment, or with the real one (where
// runs a second apart share the packed date and time of packet names).
enum class ScenarioClock { kPinned, kReal };

struct PointOutcome {
  int faultExit = -1;      // exit code of the run with the fault
  int secondExit = -1;     // exit code of the fault-free run after it
  std::vector<std::string> lost;  // inbound subjects found nowhere
  int duplicated = 0;      // extra copies of a subject in the base
  std::string inconsistency;  // the base checker's report, empty when sound
  std::map<std::string, DeliveryFigures> delivery;  // by downlink
  // Messages a downlink does not get because their packet was set aside in
  // HOLDPATH (it could not be read): they wait for the sysop, and are not
  // counted as lost.
  int heldFromDownlinks = 0;
  std::string output;      // both runs' console, for failure messages
};

class FaultScenario {
 public:
  // Builds the template (one fault-free preparatory run). `bulkMessages`
  // more FIDO.TECH messages of about a kilobyte each wait in one more loose
  // packet, for sweeps that need a run to write a lot. `multi`: the base is
  // shared (MULTI), as it is on most systems with more than one line.
  explicit FaultScenario(ScenarioClock clock = ScenarioClock::kPinned, int bulkMessages = 0,
                         bool multi = true);
  const std::string& root() const { return template_.path(); }

  // Operations of the given kinds ("w", "c", ..., "" for all) a fault-free
  // run of the scenario makes.
  long operationCount(const std::string& ops);

  // Copies the template, runs with VORLAN_FAULT=plan, then fault-free, and
  // judges what the two runs left.
  PointOutcome runPoint(const std::string& plan);
  // The same with one faulty run for each plan, in turn, before the
  // fault-free one.
  PointOutcome runPoints(const std::vector<std::string>& plans);

  // Copies the template onto a small file system with `freeBytes` left
  // (bytes written beyond them fail as a full disk fails), runs, makes room
  // again and runs once more. False in *mounted where no file system can be
  // mounted here.
  PointOutcome runPointOnFullDisk(uint64_t freeBytes, bool* mounted);

 private:
  void prepare(int bulkMessages, bool multi);
  // Judges what the two runs left in `dir`.
  void judge(const std::string& dir, PointOutcome& o);
  RunResult runIn(const std::string& dir, const std::map<std::string, std::string>& extra);
  ScenarioClock clock_;
  TempDir template_;
  std::vector<std::string> subjects_;  // every inbound subject to account for
  // What each downlink must get: kDownlinkSubjects and the bulk messages.
  std::map<std::string, std::vector<std::string>> downlinkSubjects_;
};

}  // namespace vorlan::test
