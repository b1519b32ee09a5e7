// vlpack on a full base: 65,535 text blocks on 20 boards, one message in
// seven deleted, with LASTREAD.BBS for 200 users and ECHOMAIL.BBS.
// The real program runs as a child, so that its peak memory is its own
// (counter peak_rss_MB); the base is copied afresh for every run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/hudson_records.h"

extern char** environ;

namespace {

constexpr uint32_t kFullBlocks = 65535;

void put(std::string& file, const unsigned char* record, size_t n) {
  file.append(reinterpret_cast<const char*>(record), n);
}

void writeTo(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// The template base, written with the record codecs.
void writeTemplate(const std::string& dir, uint16_t blocksPerMessage) {
  std::string headers, index, toIndex, text, echomail;
  vorlan::MessageInfo info;
  uint32_t block = 0;
  int16_t number = 0;
  while (block < kFullBlocks) {
    // The last message takes what is left: with 2 blocks each, 32,767 messages.
    const uint32_t left = kFullBlocks - block;
    const uint16_t count = static_cast<uint16_t>(left < 2u * blocksPerMessage ? left : blocksPerMessage);
    vorlan::MessageHeader h;
    h.messageNumber = ++number;
    h.startBlock = static_cast<uint16_t>(block);
    h.blockCount = count;
    h.board = static_cast<uint8_t>(1 + number % 20);
    h.messageAttributes = number % 7 == 0 ? vorlan::kAttrDeleted : 0;
    if (number % 500 == 0) h.messageAttributes = vorlan::kAttrLocal | vorlan::kAttrEchoWaiting;
    h.postTime = "10:00";
    h.postDate = "06-01-24";
    h.toName = "All";
    h.fromName = "Bench Writer";
    h.subject = "Message " + std::to_string(number);
    unsigned char raw[vorlan::kMessageHeaderSize];
    vorlan::encodeMessageHeader(h, raw);
    put(headers, raw, sizeof raw);
    vorlan::encodeMessageIndex({h.messageNumber, h.board}, raw);
    put(index, raw, vorlan::kMessageIndexSize);
    vorlan::encodeToIndex({h.toName}, raw);
    put(toIndex, raw, vorlan::kToIndexSize);
    for (uint16_t b = 0; b < count; ++b, ++block) {
      vorlan::TextBlock t;
      t.used = 255;
      for (unsigned i = 0; i < 255; ++i) t.text[i] = static_cast<unsigned char>(i % 79 == 78 ? '\r' : 'a' + (i + block) % 26);
      unsigned char tb[vorlan::kTextBlockSize];
      vorlan::encodeTextBlock(t, tb);
      put(text, tb, sizeof tb);
    }
    if (!(h.messageAttributes & vorlan::kAttrDeleted)) {
      ++info.totalMessages;
      ++*info.boardCount(h.board);
      if (info.lowMessage == 0) info.lowMessage = static_cast<uint16_t>(number);
    }
    if (number % 500 == 0) {
      const uint16_t slot = static_cast<uint16_t>(number - 1);
      echomail += static_cast<char>(slot & 0xFF);
      echomail += static_cast<char>(slot >> 8);
    }
  }
  info.highMessage = static_cast<uint16_t>(number);
  unsigned char rawInfo[vorlan::kMessageInfoSize];
  vorlan::encodeMessageInfo(info, rawInfo);
  std::string infoFile;
  put(infoFile, rawInfo, sizeof rawInfo);
  std::string lastRead(200 * 400, '\0');
  for (size_t i = 0; i < lastRead.size(); i += 2) {
    const uint16_t n = static_cast<uint16_t>((i * 7) % static_cast<size_t>(number));
    lastRead[i] = static_cast<char>(n & 0xFF);
    lastRead[i + 1] = static_cast<char>(n >> 8);
  }
  writeTo(dir + "MSGINFO.BBS", infoFile);
  writeTo(dir + "MSGHDR.BBS", headers);
  writeTo(dir + "MSGIDX.BBS", index);
  writeTo(dir + "MSGTOIDX.BBS", toIndex);
  writeTo(dir + "MSGTXT.BBS", text);
  writeTo(dir + "LASTREAD.BBS", lastRead);
  writeTo(dir + "ECHOMAIL.BBS", echomail);
}

// Written once, by a child: a spawned program's peak memory counts the
// spawning process's pages, which must therefore stay few.
const std::string& templateDir(uint16_t blocksPerMessage) {
  static std::map<uint16_t, std::string> dirs;
  std::string& dir = dirs[blocksPerMessage];
  if (!dir.empty()) return dir;
  char tmpl[] = "/tmp/vorlan_pack_bench_XXXXXX";
  dir = std::string(::mkdtemp(tmpl)) + "/";
  const pid_t pid = ::fork();
  if (pid == 0) {
    writeTemplate(dir, blocksPerMessage);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return dir;
}

// state.range(0): text blocks per message, 9 (7,281 messages) or 2 (32,767:
// every message number taken as well).
void packOnce(benchmark::State& state, const std::vector<std::string>& extra) {
  const std::string& base = templateDir(static_cast<uint16_t>(state.range(0)));
  long peakKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    char tmpl[] = "/tmp/vorlan_pack_run_XXXXXX";
    const std::string dir = std::string(::mkdtemp(tmpl)) + "/";
    for (const auto& e : std::filesystem::directory_iterator(base)) {
      std::filesystem::copy_file(e.path(), dir + e.path().filename().string());
    }
    std::vector<std::string> args = {VORLAN_BINARY_DIR "/vlpack", "--base", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    state.ResumeTiming();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start vlpack");
      return;
    }
    int status = 0;
    struct rusage usage;
    ::wait4(pid, &status, 0, &usage);
    state.PauseTiming();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("vlpack failed");
      return;
    }
    peakKb = std::max(peakKb, usage.ru_maxrss);
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["blocks"] = kFullBlocks;
}

// Only the deleted go: the text of six in seven messages is copied.
void BM_PackFullBase(benchmark::State& state) { packOnce(state, {"--no-purge"}); }
// Purged to 100 messages a board as well.
void BM_PurgeAndPackFullBase(benchmark::State& state) { packOnce(state, {"--keep", "100"}); }
// Reads and plans only.
void BM_DryRunFullBase(benchmark::State& state) { packOnce(state, {"--dry-run"}); }

BENCHMARK(BM_PackFullBase)->Arg(9)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PurgeAndPackFullBase)->Arg(9)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DryRunFullBase)->Arg(9)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
