// Stored messages (*.MSG): one message per file, named by its number, with the
// 190-byte FTS-0001 header and the NUL-terminated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan {

constexpr size_t kStoredHeaderSize = 190;

struct StoredMessageHeader {
  std::string fromUserName;  // 36
  std::string toUserName;    // 36
  std::string subject;       // 72
  std::string dateTime;      // 20
  uint16_t timesRead = 0, destNode = 0, origNode = 0, cost = 0, origNet = 0, destNet = 0,
           destZone = 0, origZone = 0, destPoint = 0, origPoint = 0, replyTo = 0,
           attribute = 0, nextReply = 0;
};


// A stored message from ARCMAIL with a file attached reads as the mailer's
// announcement of a bundle it received.
bool readsAsAnnouncement(const StoredMessageHeader& h);

// The first line of the text of every such message written from a packet:
// what came from another system never acts as this mailer's announcement,
// and its reader still gets it whole, file attach and all.
constexpr std::string_view kTossedMark = "\x01VORLAN: tossed\r";

void encodeStoredHeader(const StoredMessageHeader& h, unsigned char out[kStoredHeaderSize]);
StoredMessageHeader decodeStoredHeader(const unsigned char in[kStoredHeaderSize]);

}  // namespace vorlan
