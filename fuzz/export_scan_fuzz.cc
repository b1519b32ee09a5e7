// The export scan over message base files and an ECHOMAIL.BBS list from
// elsewhere. Input: two 16-bit lengths (MSGHDR.BBS, ECHOMAIL.BBS; 0xFFFF for
// "no list"), one byte of settings bits, then the two files' bytes, and the
// rest is MSGTXT.BBS.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>


#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "fuzz_support.h"
#include "msgbase/message_base.h"
#include "outbound/packet_slots.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "scan/export_scan.h"

namespace {

// Splits each input into message base files, sets up three areas with fixed addresses and runs one
// complete scan, from opening the base to closing it. Nothing is compared at the end: an input
// fails by crashing or by what a sanitizer reports. Settings, tables and files are set afresh
// before every scan, so that a result does not hang on the input before.
std::string dir;

void writeFile(const std::string& name, const char* data, size_t n) {
  std::ofstream(dir + name, std::ios::binary).write(data, static_cast<std::streamsize>(n));
}

void setUp() {
  dir = vorlan::fuzz::enterScratchDirectory("export_scan_fuzz");
  vorlan::allocateMessageBuffer(65000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlan;
  static bool ready = (setUp(), true);
  (void)ready;
  if (size < 5) return 0;
  size_t headerBytes = data[0] | data[1] << 8;
  size_t listBytes = data[2] | data[3] << 8;
  const uint8_t bits = data[4];
  // Decided before the lengths are cut to fit, which would lose the 0xFFFF.
  const bool noList = listBytes == 0xFFFF;
  if (noList) listBytes = 0;
  data += 5;
  size -= 5;
  if (headerBytes > size) headerBytes = size;
  // The header bytes come first and the list gets what is left, so the subtraction cannot go below
  // zero: with 100 bytes, lengths 80 and 50 become 80 and 20, and the text file is empty.
  if (listBytes > size - headerBytes) listBytes = size - headerBytes;
  const char* p = reinterpret_cast<const char*>(data);

  for (const char* f : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "ECHOMAIL.BBS", "VORLAN.DUP"}) {
    std::remove((dir + f).c_str());
  }
  writeFile("MSGHDR.BBS", p, headerBytes);
  if (!noList) writeFile("ECHOMAIL.BBS", p + headerBytes, listBytes);
  writeFile("MSGTXT.BBS", p + headerBytes + listBytes, size - headerBytes - listBytes);

  resetSettings();
  resetTables();
  resetCurrentMessage();
  options = Options();
  options.noDupeCheck = true;
  settings.QUICKBBSPATH = dir;
  settings.TEMPPATH = dir;
  settings.PIDKLUDGE = bits & 1;
  settings.RETEAR = bits & 2;
  settings.STRIPTEAR = bits & 4;
  settings.MULTI = bits & 8;
  // Small buffers too, below the 512 bytes the scan keeps free.
  static const uint16_t sizes[] = {16384, 600, 511, 0};
  // Bits 4 and 5 pick the size: 0x20 gives index 2 and so 511. Only the setting changes here; the
  // buffer from setUp is not allocated again.
  settings.MSGBUFSIZE = sizes[(bits >> 4) & 3];
  const NetAddress own{1, 234, 5, 0, ""};
  addZone(1, "");
  SetPrimary(own);
  for (uint16_t board : {1, 2, 200}) {
    AreaRecord* a = findOrAddArea("AREA" + std::to_string(board));
    a->board = board;
    // Board 2 stays without nodes, so that an area with nowhere to send is covered too.
    if (board != 2) addNodeToArea(NetAddress{1, 234, static_cast<uint16_t>(10 + board), 0, ""}, a);
  }
  platform::resetExitRoutinesForTesting();
  startMessageBase();
  startOutboundPackets();
  openMessageBase();
  scanOutbound();
  closeAllPackets();
  closeMessageBase();
  for (auto& node : tables.nodes) {
    // Without a name the path would be the directory itself.
    if (!node->packetName.empty()) std::remove((dir + node->packetName).c_str());
  }
  return 0;
}
