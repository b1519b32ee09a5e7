// The dupe check with and without the MSGID confirmation of VORLAN.MID
// (argument 0: the ring alone, as before; 1: the ring confirmed by the
// record), on real files in a scratch directory:
//
// - BM_BusyArea: 100,000 distinct messages (every MSGID different) in one
//   busy area, checked one after another as tossing checks them. Every
//   message it calls a duplicate is a false duplicate; the counters give how
//   many and the share, and the time per message includes the saves of both
//   files every 100 new entries.
// - BM_LookAlikePair: the two messages of the report (same date, names and
//   subject, different MSGIDs and texts); false_dups is 1 or 0 of the pair.
// - BM_CheckNew and BM_CheckHit: the cost per message of one check, a new
//   message (recorded) or a copy found in a full ring.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "dupes/message_id_record.h"

namespace {

using namespace vorlan;

// A scratch system directory holding VORLAN.DUP (and VORLAN.MID) for one run.
class Scratch {
 public:
  explicit Scratch(bool confirm) {
    char tmpl[] = "/tmp/vorlan_look_alike_bench_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    ok_ = dir != nullptr;
    if (!ok_) return;
    dir_ = dir;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    resetSettings();
    resetTables();
    startDupeDatabase();
    allocateMessageBuffer(kLargestMessageBuffer);
    findOrAddArea("BUSY.AREA");
    loadDupeDatabase();
    if (confirm) loadMessageIds();
    area_ = findArea("BUSY.AREA")->dupeArea;
  }
  ~Scratch() {
    if (!ok_) return;
    closeDupeDatabase();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  bool ok() const { return ok_; }
  uint16_t area() const { return area_; }

 private:
  bool ok_ = false;
  std::string dir_;
  std::filesystem::path previous_;
  uint16_t area_ = 0;
};

struct Message {
  std::string date, to, from, subject, msgid, text;
};

// Puts a message into MessageBuffer as the packet reader and tossing leave it.
void put(const Message& m) {
  CurrentMessageState& c = CurrentMessage;
  std::string b = m.date + '\0';
  c.toOffset = static_cast<uint16_t>(b.size());
  b += m.to + '\0';
  c.fromOffset = static_cast<uint16_t>(b.size());
  b += m.from + '\0';
  c.subjectOffset = static_cast<uint16_t>(b.size());
  b += m.subject + '\0';
  c.areaLineOffset = static_cast<uint16_t>(b.size());
  b += "AREA:BUSY.AREA\r\x01MSGID: " + m.msgid + "\r\x01" "CHRS: LATIN-1 2\r" + m.text + '\0';
  c.bodyOffset = static_cast<uint16_t>(c.areaLineOffset + 15);
  std::memcpy(c.MessageBuffer, b.data(), b.size());
  c.textLength = static_cast<uint16_t>(b.size());
}

std::string dateText(long seconds) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const long day = seconds / 86400, s = seconds % 86400;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld %s %02ld  %02ld:%02ld:%02ld", 1 + day % 28,
                kMonths[(day / 28) % 12], 26 + day / 336, s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

// A busy area: messages every few seconds, from 400 writers, a third to
// someone by name and the rest to All, on 3000 threads ("Re: " after the
// first); each with its own MSGID. Fixed seed, the same for both arguments.
std::vector<Message> busyArea(size_t n) {
  std::mt19937 rng(20260301);
  std::vector<std::string> names, subjects;
  for (int i = 0; i < 400; ++i) names.push_back("Writer " + std::to_string(i * 7919 % 10007));
  for (int i = 0; i < 3000; ++i) subjects.push_back("Thread " + std::to_string(i * 104729 % 1000003));
  std::vector<Message> out;
  out.reserve(n);
  long clock = 0;
  for (size_t i = 0; i < n; ++i) {
    clock += static_cast<long>(rng() % 60);
    Message m;
    m.date = dateText(clock);
    m.from = names[rng() % names.size()];
    m.to = rng() % 3 == 0 ? names[rng() % names.size()] : "All";
    const std::string& s = subjects[rng() % subjects.size()];
    m.subject = rng() % 4 == 0 ? s : "Re: " + s;
    char id[48];
    std::snprintf(id, sizeof id, "2:250/%u %08zx", static_cast<unsigned>(1 + rng() % 200), i);
    m.msgid = id;
    m.text = "Line one of " + m.msgid + "\r--- \r * Origin: Busy (2:250/1)\r";
    out.push_back(std::move(m));
  }
  return out;
}

void BM_BusyArea(benchmark::State& state) {
  const std::vector<Message> messages = busyArea(100000);
  int64_t falseDups = 0;
  for (auto _ : state) {
    Scratch s(state.range(0) != 0);
    if (!s.ok()) {
      state.SkipWithError("mkdtemp failed");
      return;
    }
    falseDups = 0;
    for (const Message& m : messages) {
      put(m);
      falseDups += checkDuplicate(s.area()) ? 1 : 0;
    }
  }
  state.counters["messages"] = static_cast<double>(messages.size());
  state.counters["false_dups"] = static_cast<double>(falseDups);
  state.counters["false_dup_pct"] = 100.0 * static_cast<double>(falseDups) / static_cast<double>(messages.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(messages.size()));
}

void BM_LookAlikePair(benchmark::State& state) {
  Message a{"01 Mar 26  20:00:00", "All", "Jane Doe", "Meeting tonight", "2:250/1 0000aaaa",
            "Room 1 at eight.\r"};
  Message b = a;
  b.msgid = "2:250/5 0000bbbb";
  b.text = "Room 2, not room 1!\r";
  int64_t falseDups = 0;
  for (auto _ : state) {
    Scratch s(state.range(0) != 0);
    put(a);
    checkDuplicate(s.area());
    put(b);
    falseDups = checkDuplicate(s.area()) ? 1 : 0;
  }
  state.counters["false_dups"] = static_cast<double>(falseDups);
}

// A ring filled with `fill` distinct messages of the busy workload.
void fillRing(const std::vector<Message>& messages, size_t fill, uint16_t area) {
  for (size_t i = 0; i < fill; ++i) {
    put(messages[i]);
    checkDuplicate(area);
  }
}

void BM_CheckNew(benchmark::State& state) {
  const std::vector<Message> messages = busyArea(100000);
  Scratch s(state.range(0) != 0);
  fillRing(messages, kDupeEntryCount, s.area());
  size_t k = kDupeEntryCount;
  for (auto _ : state) {
    put(messages[k]);
    benchmark::DoNotOptimize(checkDuplicate(s.area()));
    // Round again: what was recorded then has left the ring by now.
    if (++k == messages.size()) k = kDupeEntryCount;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CheckHit(benchmark::State& state) {
  const std::vector<Message> messages = busyArea(kDupeEntryCount);
  Scratch s(state.range(0) != 0);
  fillRing(messages, kDupeEntryCount, s.area());
  size_t k = 0;
  int64_t found = 0;
  for (auto _ : state) {
    put(messages[k]);
    found += checkDuplicate(s.area()) ? 1 : 0;
    if (++k == messages.size()) k = 0;
  }
  if (found != state.iterations()) state.SkipWithError("a recorded message was not found");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BusyArea)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookAlikePair)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckNew)->Arg(0)->Arg(1);
BENCHMARK(BM_CheckHit)->Arg(0)->Arg(1);

}  // namespace
