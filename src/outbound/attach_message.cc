/*
 * Builds a netmail message that attaches a file for a node and stores it under the next free
 * number in the netmail directory. writeAttachMessage fills the header from the node's address and
 * the own address matched to it, takes the control lines from attachMessageText, and writes header
 * and text in that order. When this fails, the file named by madeForIt is deleted too, so nothing
 * is left behind without its message.
 */
#include "outbound/attach_message.h"

#include "common/log.h"
#include "config/settings.h"
#include "formats/header_fields.h"
#include "formats/message_numbers.h"
#include "formats/stored_message.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"

namespace vorlan {
namespace {

std::string domainOf(const NetAddress& a) {
  return a.domain.empty() ? domainOfZone(a.zone) : a.domain;
}

}  // namespace

std::string attachMessageText(const NetAddress& destination, const NetAddress& own) {
  std::string text = "\001FLAGS TFS\r";
  text += "\001DOMAIN " + domainOf(destination) + " " +
          formatAddress(destination, true, true, false) + " " + domainOf(own) + " " +
          formatAddress(own, true, true, false) + "\r";
  text += "\001INTL " + formatAddress(destination, true, false, false) + " " +
          formatAddress(own, true, false, false) + "\r";
  // INTL carries no points, so they get lines of their own. Point 0 is the node itself and needs
  // none.
  if (own.point != 0) text += "\001FMPT " + std::to_string(own.point) + "\r";
  if (destination.point != 0) text += "\001TOPT " + std::to_string(destination.point) + "\r";
  // The NUL that ends the message text is part of the string, so writing the string by its size
  // puts it in the file.
  text.push_back('\0');
  return text;
}

uint16_t writeAttachMessage(const NodeRecord& node, const std::string& subject,
                            const std::string& madeForIt) {
  const NetAddress& d = node.address;
  const NetAddress own = matchAka(d);

  StoredMessageHeader h;
  h.fromUserName = "ArcMail";
  h.toUserName = "Sysop";
  // Cut to the width of the header field; a longer subject loses its end.
  h.subject = subject.substr(0, kSubjectLength);
  h.dateTime = messageDateText();
  h.destNode = d.node;
  h.origNode = own.node;
  h.origNet = own.net;
  h.destNet = d.net;
  h.destZone = d.zone;
  h.origZone = own.zone;
  h.destPoint = d.point;
  h.origPoint = own.point;
  h.attribute = node.attachAttribute;
  unsigned char header[kStoredHeaderSize];
  encodeStoredHeader(h, header);
  const std::string text = attachMessageText(d, own);

  platform::File file;
  std::string name;
  // Closes the file before deleting it, and cleans up before ioStop. The calls below have no
  // return after fail, so they rely on ioStop ending the run. `created` is false when there is no
  // new file to remove.
  const auto fail = [&](int error, const std::string& what, bool created) {
    if (created) {
      file.close();
      platform::deleteFile(name);
    }
    if (!madeForIt.empty()) platform::deleteFile(madeForIt);
    platform::ioStop(error, what + name);
  };
  const int e = createNextMessageFile(settings.MAILPATH, netmailNumber, file, name);
  // Running out of numbers is not treated as an I/O error: it is logged, and the caller gets 0
  // while the run goes on.
  if (e == kNoFreeMessageNumber) {
    logLine("No free message number in " + settings.MAILPATH + " to attach " + subject);
    if (!madeForIt.empty()) platform::deleteFile(madeForIt);
    return 0;
  }
  if (e != 0) fail(e, "creating ", false);
  if (int e = file.write(header, sizeof header)) fail(e, "writing ", true);
  if (int e = file.write(text)) fail(e, "writing ", true);
  if (int e = file.close()) fail(e, "closing ", true);
  return netmailNumber;
}

}  // namespace vorlan
