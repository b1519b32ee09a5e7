// A full export scan of a base of 30,000 messages, 1,000 of them local and
// waiting, each going to the five nodes of its area.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "msgbase/message_base.h"
#include "outbound/packet_slots.h"
#include "platform/exit.h"
#include "scan/export_scan.h"

namespace {

// Builds a message base in memory, writes it to a scratch directory and times scanOutbound
// together with closeAllPackets over it. makeBase makes the two file images once; each round
// writes them out afresh with the clock stopped, so that every scan meets the same waiting
// messages whatever the one before did to the files. Packets land in the same directory and are
// deleted at the end of each round.
constexpr int kMessages = 30000;
constexpr int kWaiting = 1000;
constexpr int kNodes = 5;

void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

// A length byte, then the text padded with zeros to a fixed width: "All" in 35 takes 36 bytes. The
// text must not exceed the width, as the subtraction is unsigned.
void putPascal(std::string& s, const std::string& text, size_t width) {
  s += static_cast<char>(text.size());
  s += text;
  s.append(width - text.size(), '\0');
}

// MSGHDR.BBS and MSGTXT.BBS as BBS software leaves them: every 30th message
// local and waiting, the others tossed ones; texts of two blocks.
void makeBase(std::string& headers, std::string& blocks) {
  const std::string text =
      std::string("\x01MSGID: 1:234/5 12345678\r") + std::string(300, 'x') + "\r" +
      "--- BBS\r * Origin: Bench (1:234/5)\r";
  for (int i = 0; i < kMessages; ++i) {
    const bool waiting = i % (kMessages / kWaiting) == 0;
    const uint16_t start = static_cast<uint16_t>(blocks.size() / 256);
    uint16_t count = 0;
    // Tossed messages are never read; only the waiting ones need a text.
    if (waiting) {
      // Each block is a length byte and 255 bytes of room. The text of 361 bytes makes one block
      // with 255 used and one with 106, so count ends at 2.
      for (size_t at = 0; at < text.size(); at += 255, ++count) {
        std::string chunk = text.substr(at, 255);
        blocks += static_cast<char>(chunk.size());
        blocks += chunk;
        blocks.append(255 - chunk.size(), '\0');
      }
    }
    std::string h;
    put16(h, static_cast<uint16_t>(i + 1));
    put16(h, 0); put16(h, 0); put16(h, 1);
    put16(h, waiting ? start : 0);
    put16(h, waiting ? count : 2);
    h.append(12, '\0');
    h += static_cast<char>(waiting ? 0x60 : 0x00);
    h += '\0';
    h += '\x01';
    putPascal(h, "09:03", 5);
    putPascal(h, "01-05-94", 8);
    putPascal(h, "All", 35);
    putPascal(h, "Sysop", 35);
    putPascal(h, "Bench " + std::to_string(i), 72);
    headers += h;
  }
}

void writeFile(const std::string& name, const std::string& data) {
  std::ofstream(name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

void BM_FullExportScan(benchmark::State& state) {
  char tmpl[] = "/tmp/vorlan-export-bench-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  std::string headers, blocks;
  makeBase(headers, blocks);
  using namespace vorlan;
  resetSettings();
  resetTables();
  settings.QUICKBBSPATH = dir + "/";
  settings.TEMPPATH = dir + "/";
  options.noDupeCheck = true;  // every round exports the same messages again
  allocateMessageBuffer(settings.MSGBUFSIZE);
  const NetAddress own{1, 234, 5, 0, ""};
  addZone(1, "");
  SetPrimary(own);
  AreaRecord* area = findOrAddArea("BENCH");
  area->board = 1;
  for (int n = 0; n < kNodes; ++n) {
    addNodeToArea(NetAddress{1, 234, static_cast<uint16_t>(100 + n), 0, ""}, area);
  }
  // The scan's console lines go nowhere; the results still reach the terminal.
  std::fflush(stdout);
  const int savedStdout = ::dup(1);
  const int devNull = ::open("/dev/null", O_WRONLY);
  ::dup2(devNull, 1);
  for (auto _ : state) {
    state.PauseTiming();
    writeFile(dir + "/MSGHDR.BBS", headers);
    writeFile(dir + "/MSGTXT.BBS", blocks);
    platform::resetExitRoutinesForTesting();
    startMessageBase();
    startOutboundPackets();
    // The packets of the round before are gone, so the state kept about them in the flags has to
    // go too.
    for (auto& node : tables.nodes) node->flags = 0;
    openMessageBase();
    state.ResumeTiming();
    scanOutbound();
    closeAllPackets();
    state.PauseTiming();
    closeMessageBase();
    for (auto& node : tables.nodes) std::remove((dir + "/" + node->packetName).c_str());
    state.ResumeTiming();
  }
  // Flushed before descriptor 1 is put back, or scan lines still in the buffer would reach the
  // terminal after all.
  std::fflush(stdout);
  ::dup2(savedStdout, 1);
  ::close(savedStdout);
  ::close(devNull);
  // This kind of counter is multiplied by the iterations and divided by the time: 10 rounds in 2
  // seconds give 150,000 scanned a second. The exported figure counts messages, not the five
  // copies of each.
  state.counters["scanned/s"] =
      benchmark::Counter(static_cast<double>(kMessages), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["exported/s"] =
      benchmark::Counter(static_cast<double>(kWaiting), benchmark::Counter::kIsIterationInvariantRate);
  if (std::system(("rm -rf " + dir).c_str()) != 0) state.SkipWithError("cleanup failed");
}
BENCHMARK(BM_FullExportScan)->Unit(benchmark::kMillisecond);

}  // namespace
