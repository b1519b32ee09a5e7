/*
 * Converts the 190-byte header of a stored message to and from its record and recognises bundle
 * announcements. The record is four text fields followed by thirteen 16-bit words; encoder and
 * decoder each list the words in the order they have on disk, so the two lists must stay alike.
 */
#include "formats/stored_message.h"

#include <cstring>

#include "formats/header_fields.h"
#include "formats/little_endian.h"
#include "formats/message_attributes.h"
#include "formats/text_fields.h"

namespace vorlan {
namespace {

struct TextField {
  size_t offset;
  size_t width;
};
// Each fixed field keeps room for its NUL.
constexpr TextField kFrom{0, kUserNameLength + 1}, kTo{36, kUserNameLength + 1},
    kSubject{72, kSubjectLength + 1}, kDate{144, kDateTextLength + 1};

void putField(unsigned char* out, TextField f, const std::string& text) {
  // Writes no padding: the NULs after a short text come from the memset in encodeStoredHeader,
  // which has to run first.
  std::memcpy(out + f.offset, text.data(), text.size() < f.width ? text.size() : f.width);
}

std::string getField(const unsigned char* in, TextField f) { return fieldToString(in + f.offset, f.width); }

}  // namespace

bool readsAsAnnouncement(const StoredMessageHeader& h) {
  // Case does not matter but the whole name must match: "ArcMail" counts, "ARCMAIL 2" does not.
  return upperCased(h.fromUserName) == "ARCMAIL" && (h.attribute & kMsgFileAttached) != 0;
}

void encodeStoredHeader(const StoredMessageHeader& h, unsigned char out[kStoredHeaderSize]) {
  std::memset(out, 0, kStoredHeaderSize);
  putField(out, kFrom, h.fromUserName);
  putField(out, kTo, h.toUserName);
  putField(out, kSubject, h.subject);
  putField(out, kDate, h.dateTime);
  const uint16_t words[] = {h.timesRead, h.destNode,  h.origNode,  h.cost,    h.origNet,
                            h.destNet,   h.destZone,  h.origZone,  h.destPoint, h.origPoint,
                            h.replyTo,   h.attribute, h.nextReply};
  // The words start at 164, right after the date; thirteen of them take 26 bytes and end exactly
  // at 190.
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) store16(out + 164 + 2 * i, words[i]);
}

StoredMessageHeader decodeStoredHeader(const unsigned char in[kStoredHeaderSize]) {
  StoredMessageHeader h;
  h.fromUserName = getField(in, kFrom);
  h.toUserName = getField(in, kTo);
  h.subject = getField(in, kSubject);
  h.dateTime = getField(in, kDate);
  // Pointers to the members, so that the loop below stores each word straight into h.
  uint16_t* words[] = {&h.timesRead, &h.destNode,  &h.origNode,  &h.cost,    &h.origNet,
                       &h.destNet,   &h.destZone,  &h.origZone,  &h.destPoint, &h.origPoint,
                       &h.replyTo,   &h.attribute, &h.nextReply};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) *words[i] = load16(in + 164 + 2 * i);
  return h;
}

}  // namespace vorlan
