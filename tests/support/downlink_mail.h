// What every downlink of a system directory will receive, read the way the
// mailer and the downlink would: the files that unsent attaches in the
// netmail directory name (bundles unpacked by the real archivers, loose
// packets as they are), and the packets still lying in TEMPPATH, which the
// next run packs and attaches. A bundle no attach names is not sent (the next
// run empties it) and counts for nothing.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorlan::test {

// The subjects of the messages each downlink gets, by "net/node" of the
// packets' destination.
using DownlinkSubjects = std::map<std::string, std::multiset<std::string>>;

struct DownlinkMailPlaces {
  std::string root;          // the system directory
  std::string mail = "MAIL";  // the netmail directory, relative to root
  std::string temp = "TEMP";  // TEMPPATH, relative to root
  // Whether the next run sends what lies in TEMPPATH; false measures a
  // system that leaves it there.
  bool tempSent = true;
};

DownlinkSubjects mailForDownlinks(const DownlinkMailPlaces& places);

// Lost and doubled, for one downlink, against what it should get once.
struct DeliveryFigures {
  std::vector<std::string> lost;     // expected subjects it never gets
  std::vector<std::string> doubled;  // one entry per extra copy
};

// `expected` names every downlink with the subjects it must get exactly once.
std::map<std::string, DeliveryFigures> judgeDelivery(
    const DownlinkSubjects& received, const std::map<std::string, std::vector<std::string>>& expected);

// "2/3: lost "A" "B", doubled "C"; 4: ..." for the downlinks with a fault;
// empty when every downlink got everything once.
std::string describeDelivery(const std::map<std::string, DeliveryFigures>& figures);

}  // namespace vorlan::test
