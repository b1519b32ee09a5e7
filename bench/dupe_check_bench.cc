// checkDuplicate over a full ring of 10920 entries: every lookup finds its
// message, so the ring stays as it is and only the walk is measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"

namespace {

// Records one generated message head per ring entry in a scratch directory, then times looking the
// same heads up again in the order they went in. The heads differ only in the number in their
// subject. Each one is copied by put into the shared CurrentMessage, where checkDuplicate finds
// it, as that call is given nothing but the area.
std::string messageHead(uint32_t i) {
  std::string s = "01 Jan 94  00:00:00";
  s += '\0';
  s += "All";
  s += '\0';
  s += "Sysop";
  s += '\0';
  s += "Subject " + std::to_string(i);
  s += '\0';
  s += "AREA:BENCH\r";
  return s;
}

void put(const std::string& head) {
  std::memcpy(vorlan::CurrentMessage.MessageBuffer, head.data(), head.size());
  // The last 11 bytes are AREA:BENCH and its CR, so the offset lands on the A; a tag of another
  // length in messageHead needs another number here.
  vorlan::CurrentMessage.areaLineOffset = static_cast<uint16_t>(head.size() - 11);
}

void BM_CheckDuplicateFullRing(benchmark::State& state) {
  char tmpl[] = "/tmp/vorlan_dupe_bench_XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr || !std::filesystem::exists(dir)) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  vorlan::resetSettings();
  vorlan::resetTables();
  vorlan::startDupeDatabase();
  vorlan::allocateMessageBuffer(16384);
  vorlan::findOrAddArea("BENCH");
  vorlan::loadDupeDatabase();
  const uint16_t area = vorlan::findArea("BENCH")->dupeArea;
  std::vector<std::string> heads;
  for (uint32_t i = 0; i < vorlan::kDupeEntryCount; ++i) {
    heads.push_back(messageHead(i));
    put(heads.back());
    vorlan::checkDuplicate(area);
  }
  size_t k = 0;
  int64_t found = 0;
  for (auto _ : state) {
    put(heads[k]);
    found += vorlan::checkDuplicate(area) ? 1 : 0;
    if (++k == heads.size()) k = 0;
  }
  // One miss is enough to fail the run, since every timed lookup asks for a head recorded in the
  // filling loop.
  if (found != state.iterations()) state.SkipWithError("a recorded message was not found");
  state.SetItemsProcessed(state.iterations());
  vorlan::closeDupeDatabase();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_CheckDuplicateFullRing);

}  // namespace
