// Forwarding one realistic echomail message (3 kB of text, 60 SEEN-BY entries,
// a PATH of 8) to 50 destinations with MAXFCBS 10, so that every destination
// also costs an eviction and a reopen. Console lines go to standard output:
// run with >/dev/null and read the figures from --benchmark_out.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/current_message.h"
#include "config/address_parser.h"
#include "config/settings.h"
#include "config/tables.h"
#include "outbound/forwarding.h"
#include "outbound/packet_slots.h"
#include "platform/file.h"
#include "support/message_layout.h"

namespace {

using namespace vorlan;

// Lays one fixed message out in CurrentMessage again and again and times forwardMessage sending it
// to the nodes of one area. loadMessage runs inside the timed loop, so its cost is part of the
// figures; it gives every round the same starting text and offsets, whatever the forwarding before
// left there. Packets pile up on disk between the clean-ups, which are not timed.
constexpr int kDestinations = 50;

std::string makeText() {
  std::string text = "\x01MSGID: 1:100/5 12345678\r";
  while (text.size() < 3000) text += "A line of ordinary echomail text that wraps at about seventy.\r";
  text += "--- Editor 1.0\r * Origin: A realistic system (1:100/5)\r";
  std::string seen = "SEEN-BY:";
  std::string lines;
  for (int i = 0; i < 60; ++i) {
    // Six nodes share a net and the nets go up in steps of 7: i = 13 gives 114/14, and the last
    // entry is 163/60.
    std::string entry = " " + std::to_string(100 + (i / 6) * 7) + "/" + std::to_string(i + 1);
    // A line ends before it would pass 75 bytes. The first takes ten entries and stands at 69; the
    // eleventh, 107/11 with its space, would make it 76 and opens the next line.
    if (seen.size() + entry.size() > 75) {
      lines += seen + "\r";
      seen = "SEEN-BY:";
    }
    seen += entry;
  }
  lines += seen + "\r";
  text += lines + "\x01PATH: 100/5 200/1 300/2 400/3 500/4 600/5 700/6 800/7\r";
  return text;
}

void loadMessage(const std::string& text) {
  test::layOutMessage("Joe Sysop", "A subject", text);
  CurrentMessage.origAddress = parseAddress("1:100/5", NetAddress());
  findTearAndOrigin();
  // Each search starts from the offset found before it, so the order matters: origin line, then
  // SEEN-BY, then PATH.
  CurrentMessage.seenByOffset = findLine(CurrentMessage.originOffset, "SEEN-BY:");
  CurrentMessage.pathOffset = findLine(CurrentMessage.seenByOffset, "\x01PATH:");
}

void BM_ForwardToFiftyDestinations(benchmark::State& state) {
  char dirTemplate[] = "/tmp/vorlan-bench-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (dir == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  resetSettings();
  resetTables();
  settings.TEMPPATH = std::string(dir) + "/";
  settings.MAXFCBS = 10;
  SetPrimary(parseAddress("1:100/1", NetAddress()));
  AreaRecord* area = findOrAddArea("BENCH");
  for (int i = 0; i < kDestinations; ++i) {
    // Nets 200 to 249 stay clear of the SEEN-BY nets, 100 to 163, so no destination is listed
    // there as having the message already.
    addNodeToArea(parseAddress("1:" + std::to_string(200 + i) + "/1", NetAddress()), area);
  }
  allocateMessageBuffer(settings.MSGBUFSIZE);
  startOutboundPackets();
  const std::string text = makeText();

  int64_t messages = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    loadMessage(text);
    forwardMessage(*area, false);
    ++messages;
    bytes += CurrentMessage.textLength;
    if (messages % 200 == 0) {
      // Keep the packets small: a fresh run's worth of packets every 200 messages.
      state.PauseTiming();
      closeAllPackets();
      for (NodeRecord* n : area->nodes) {
        platform::deleteFile(settings.TEMPPATH + n->packetName);
        n->flags = 0;
      }
      startOutboundPackets();
      state.ResumeTiming();
    }
  }
  closeAllPackets();
  for (NodeRecord* n : area->nodes) {
    // If no message followed the last clean-up, the flags are 0 and the files already gone; only
    // packets made since then are left to delete. rmdir needs the directory empty.
    if (n->flags & kPacketCreated) platform::deleteFile(settings.TEMPPATH + n->packetName);
  }
  rmdir(dir);
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages),
                                                    benchmark::Counter::kIsRate);
  state.counters["destinations/s"] = benchmark::Counter(
      static_cast<double>(messages * kDestinations), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes * kDestinations);
}
BENCHMARK(BM_ForwardToFiftyDestinations)->Unit(benchmark::kMicrosecond);

}  // namespace
