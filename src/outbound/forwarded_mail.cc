#include "outbound/forwarded_mail.h"

#include <utility>

#include "dupes/dupe_database.h"
#include "dupes/message_id_record.h"
#include "msgbase/message_base.h"
#include "outbound/packet_slots.h"
#include "outbound/secured_point.h"
#include "platform/module_state.h"

namespace vorlan {

ForwardedMailState forwardedMail;

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "forwarded mail", [] { forwardedMail = ForwardedMailState{}; });
}  // namespace

void startForwardedMail() {
  forwardedMail = ForwardedMailState{};
  securedPoint.file.close();
  securedPoint = SecuredPointState{};
  dupeDatabase.savesDeferred = true;
  // A stop keeps the entries of the messages handled so far only once
  // their packets and the copies stored in the base are on disk: recorded
  // but in no packet, they would never reach their downlinks, nor the base
  // when not stored. After such a write failed they are not kept,
  // and the other packets are not written either: those messages are tossed
  // again by the next run, and would otherwise reach those downlinks twice:
  // every packet goes back to where it was when its mail was last secured,
  // and so does the base: the messages stored since are taken out again, so
  // that the next run stores them once too.
  dupeDatabase.mayKeepAtStop = [] {
    if (!packetSlots.writeFailed && tryFlushAllPackets() && tryWriteStoredMessages()) {
      // The undo after a later kill still finds what the saved ring replaced.
      noteReplacedRingEntries();
      return true;
    }
    cutPacketsBackToSecured();
    withdrawMessagesSinceSafe();
    return false;
  };
}

void secureForwardedMail() {
  flushAllPackets();
  writeStoredMessages();
  // With nothing added, the file on disk already says all there is; the
  // message ids may still wait from a save between points.
  if (dupeDatabase.insertCount > 0) {
    // A kill before the point below is written is undone to the last one.
    noteReplacedRingEntries();
    saveDupeDatabase();
  } else {
    saveMessageIds();
  }
  notePacketsSecured();
  markMessagesSafe();
  writeSecuredPoint();
  // A removal may itself forward nothing, but it may stop the run: what ran
  // before it is not run again.
  std::vector<std::function<void()>> waiting = std::move(forwardedMail.waiting);
  forwardedMail.waiting.clear();
  for (auto& remove : waiting) remove();
}

void secureForwardedMailIfDue() {
  if (!dupeSaveDue() && !securedPointDue()) return;
  // The ring is saved every 100 new entries, but the packets need not go to
  // disk with it while VORLAN.RUN can take it back to the last point after
  // a kill: each flush reopens every packet put out of its slot, so a point
  // costs dozens of files. Points come where a source is to go (the end of a
  // sweep, before an archiver runs) and before the undo could no longer take
  // the ring back; what the save replaces is noted for the undo first.
  if (securedPointHolds() && !securedPointDue() && noteReplacedRingEntries()) {
    // Another program waiting for the base under MULTI waits no longer than
    // it did when every such save was a point; what is finished is in the
    // files then (MULTI writes each message at once).
    unlockMessageInfo();
    saveDupeRing();
    return;
  }
  secureForwardedMail();
}

void afterForwardedMailSecured(std::function<void()> removeSource) {
  forwardedMail.waiting.push_back(std::move(removeSource));
}

}  // namespace vorlan
