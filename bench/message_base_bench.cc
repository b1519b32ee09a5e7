// Adding messages to a Hudson base: 20,000 messages of 2 kB each, with and
// without the MULTI lock around every message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/settings.h"
#include "msgbase/message_base.h"

namespace {

// Opens a base in a new scratch directory for each round and times filling and closing it. Both
// benchmarks run the same addMessages and differ only in the MULTI setting, which is set before
// the base is opened. The clock stands still while directories are made and removed.
constexpr int kMessages = 20000;

void addMessages(benchmark::State& state, bool multi) {
  std::string line(79, 'x');
  line += '\r';
  std::string body;
  while (body.size() < 2048) body += line;
  body.resize(2048);
  for (auto _ : state) {
    state.PauseTiming();
    char tmpl[] = "/tmp/vorlan_msgbase_bench_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    if (dir == nullptr) {
      state.SkipWithError("mkdtemp failed");
      return;
    }
    vorlan::resetSettings();
    vorlan::resetMessageBase();
    vorlan::settings.QUICKBBSPATH = std::string(dir) + "/";
    vorlan::settings.MULTI = multi;
    vorlan::openMessageBase();
    state.ResumeTiming();
    for (int i = 0; i < kMessages; ++i) {
      // Boards 1 to 200 in turn, so each gets 100 messages.
      vorlan::beginMessage(static_cast<uint16_t>(1 + i % 200), "All", "Sysop", "Benchmark", false);
      // Line by line, as tossing appends.
      for (size_t at = 0; at < body.size(); at += line.size()) {
        // A line is 80 bytes, so 2048 bytes take 26 calls: 25 full lines and a last piece of 48
        // bytes without a CR, which substr cuts short by itself.
        vorlan::appendText(std::string_view(body).substr(at, line.size()));
      }
      vorlan::finishMessage();
    }
    vorlan::closeMessageBase();
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * kMessages * 2048);
}

void BM_AddMessages(benchmark::State& state) { addMessages(state, false); }
void BM_AddMessagesMulti(benchmark::State& state) { addMessages(state, true); }

BENCHMARK(BM_AddMessages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddMessagesMulti)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
