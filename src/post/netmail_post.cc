/*
 * Turns parsed options and a finished body into one netmail file. The header is encoded in memory
 * first, then a numbered file is created in MAILPATH and header, text and a closing NUL are
 * written to it in that order. The sender address is the one matchAka picks for the destination.
 * Running out of numbers returns 1, while other file errors go to ioStop.
 */
#include "post/netmail_post.h"

#include "common/log.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/header_fields.h"
#include "formats/message_attributes.h"
#include "formats/message_numbers.h"
#include "formats/stored_message.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/standard_streams.h"
#include "post/post_text.h"

namespace vorlan {

// kMsgLocal is set whatever the options say; --private with --crash adds kMsgPrivate and kMsgCrash
// to it.
uint16_t netmailAttribute(const PostOptions& o) {
  uint16_t a = kMsgLocal;
  if (o.isPrivate) a |= kMsgPrivate;
  if (o.crash) a |= kMsgCrash;
  if (o.hold) a |= kMsgHold;
  if (o.killSent) a |= kMsgKillSent;
  return a;
}

int postNetmail(const PostOptions& o, const std::string& body) {
  const NetAddress& to = o.netmailTo;
  const NetAddress own = matchAka(to);

  StoredMessageHeader h;
  // The header's text fields keep a NUL of their own.
  h.fromUserName = o.fromName.substr(0, kUserNameLength);
  h.toUserName = o.toName.substr(0, kUserNameLength);
  h.subject = o.subject.substr(0, kSubjectLength);
  h.dateTime = messageDateText();
  h.destZone = to.zone;
  h.destNet = to.net;
  h.destNode = to.node;
  h.destPoint = to.point;
  h.origZone = own.zone;
  h.origNet = own.net;
  h.origNode = own.node;
  h.origPoint = own.point;
  h.attribute = netmailAttribute(o);
  unsigned char header[kStoredHeaderSize];
  encodeStoredHeader(h, header);

  platform::File file;
  std::string name;
  const int e = createNextMessageFile(settings.MAILPATH, netmailNumber, file, name);
  if (e == kNoFreeMessageNumber) {
    platform::errorLine("vlpost: no free message number in \"" + settings.MAILPATH + "\"");
    return 1;
  }
  if (e != 0) platform::ioStop(e, "creating " + name);
  // The text has to wait until the file has its number: netmailNumber goes into the MSGID serial
  // and keeps two messages of one second apart.
  std::string text = netmailText(o, own, body, msgidSerial(netmailNumber));
  text.push_back('\0');
  if (int e = file.write(header, sizeof header)) platform::ioStop(e, "writing " + name);
  if (int e = file.write(text)) platform::ioStop(e, "writing " + name);
  if (int e = file.close()) platform::ioStop(e, "closing " + name);

  NetAddress shown = to;
  // shown is a copy, so the domain looked up here appears on the console but not in the stored
  // message.
  if (shown.domain.empty()) shown.domain = domainOfZone(to.zone);
  platform::consoleWrite("Netmail to " + fullAddress(shown) + " stored as " + name);
  platform::consoleLineEnd();
  return 0;
}

}  // namespace vorlan
