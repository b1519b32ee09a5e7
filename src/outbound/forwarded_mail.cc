#include "outbound/forwarded_mail.h"

#include <utility>

#include "dupes/dupe_database.h"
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
  // their packets are on disk: recorded but in no packet, they would never
  // reach their downlinks. After a packet write failed they are not kept,
  // and the other packets are not written either: those messages are tossed
  // again by the next run, and would otherwise reach those downlinks twice:
  // every packet goes back to where it was when its mail was last secured,
  // and so does the base: the messages stored since are taken out again, so
  // that the next run stores them once too.
  dupeDatabase.mayKeepAtStop = [] {
    if (!packetSlots.writeFailed && tryFlushAllPackets()) return true;
    cutPacketsBackToSecured();
    withdrawMessagesSinceSafe();
    return false;
  };
}

void secureForwardedMail() {
  flushAllPackets();
  // With nothing added, the file on disk already says all there is.
  if (dupeDatabase.insertCount > 0) saveDupeDatabase();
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
  if (dupeSaveDue()) secureForwardedMail();
}

void afterForwardedMailSecured(std::function<void()> removeSource) {
  forwardedMail.waiting.push_back(std::move(removeSource));
}

}  // namespace vorlan
