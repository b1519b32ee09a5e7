// VORLAN.RUN: where the run's last secured point lies (forwarded_mail.h), for
// the run after it. A killed run runs no exit routine; what it had stored in
// the base and written to its packets after that point still has its source
// (an inbound packet, a message file, a message marked waiting), which the
// next run tosses again. So that this stores and sends that mail once, the
// next run first takes the base and the packets back to the point, but only
// while the dupe ring on disk is still as it was there, and only the
// messages this file names as the run's own, in the order it began them.
//
// The file is a point record, rewritten at each secured point, followed by a
// record for each message begun and each packet created since. A normal end
// of a run deletes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dupes/dupe_database.h"
#include "msgbase/message_base.h"
#include "platform/file.h"

namespace vorlan {

constexpr const char* kSecuredPointFile = "VORLAN.RUN";

struct SecuredPoint {
  // Each rewrite of the point counts up; records of an older one that a
  // shorter rewrite left behind are not taken for this one's.
  uint32_t generation = 0;
  bool ringInUse = false;
  uint32_t ringNextEntry = 0;  // the dupe ring's next entry as saved there
  bool ringChecked = false;    // ringCheck was written (not by older versions)
  uint32_t ringCheck = 0;      // dupeRingCheck() there
  struct Packet {
    std::string name;  // in TEMPPATH
    uint32_t length = 0;
  };
  std::vector<Packet> packets;
  std::vector<BegunMessage> begun;    // since the point
  std::vector<std::string> created;   // packets created since the point
  // What the ring held at the point in the slots replaced since, in the
  // order they were replaced (from ringNextEntry on).
  std::vector<DupeEntry> replaced;
};

std::string encodePointRecord(const SecuredPoint& point);
std::string encodeBegunRecord(uint32_t generation, const BegunMessage& m);
std::string encodeCreatedRecord(uint32_t generation, const std::string& name);
// Entries `first`, `first` + 1, ... of the point's replaced ones.
std::string encodeReplacedRecord(uint32_t generation, uint32_t first, const DupeEntry* entries, uint16_t count);
// False when the point record is not whole; the records behind it are taken
// as far as they are whole and of its generation.
bool decodeSecuredPoint(std::string_view raw, SecuredPoint* point);

struct SecuredPointState {
  platform::File file;
  bool open = false;
  // A write failed: nothing more is added until the next point is written
  // whole, so that the file never names a part of what followed it.
  bool broken = false;
  uint32_t generation = 0;
  // The dupe ring's next entry at the last point written whole.
  bool pointRingInUse = false;
  uint32_t pointRingNextEntry = 0;
  // The ring's entries there, and how many of those replaced since are in
  // the file, so that the undo can put them back.
  std::vector<DupeEntry> ringAtPoint;
  uint32_t replacedNoted = 0;
};

extern SecuredPointState securedPoint;

// The undo of a killed run takes back the entries added to the dupe ring
// since the point and puts back the ones they replaced, noted in the file
// before each save of the ring (noteReplacedRingEntries), when the result is
// the ring the point knew. Points come before the ring runs this near to a
// whole turn since the last: past one, the entries since could no longer be
// told.
constexpr uint32_t kEntriesKeptBeforeATurn = 1000;

// The file holds a whole point record that a kill can be undone back to:
// then the dupe ring may be saved between points (saveDupeRing), since the
// undo takes it back to the point with the packets and the base.
bool securedPointHolds();
// So many entries were added to the ring since the point that the next one
// must be written before the undo could no longer take them back.
bool securedPointDue();
// Before the ring is saved between points: what the slots about to be
// written held at the point goes into the file first. False when it could
// not (the file is broken then, and the save must be a point).
bool noteReplacedRingEntries();

// At the start of a run, once the base is open and the dupe ring loaded:
// undoes what a killed run left past its last point, then writes this run's
// first point.
void undoKilledRun();
// At each secured point, after the packets' lengths were noted.
void writeSecuredPoint();
void notePacketCreated(const std::string& name);
// At the normal end of a run.
void forgetSecuredPoint();

}  // namespace vorlan
