/*
 * Writes, checks and replays a small text journal of file renames. commitPackSwap builds it under
 * a temporary name, syncs it and renames it into place; completePackSwap parses it, does the
 * renames and deletes it last. Replay can be repeated, because a step whose source file is gone is
 * skipped.
 */
#include "msgbase/pack_journal.h"

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace vorlan {
namespace {

constexpr const char* kFirstLine = "VLPACK SWAP";
constexpr const char* kLastLine = "END";
constexpr const char* kJournalBeingWritten = "VLPACK.NEW";
constexpr int kInvalidData = 13;

// Names from the journal stay inside the base directory.
bool plainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Everything up to the blank is refused, so a second blank in a step line, which ends up in
    // `to`, fails the whole journal. The unsigned cast keeps bytes from 0x80 up from counting as
    // negative.
    if (platform::isPathSeparator(c) || c == ':' || static_cast<unsigned char>(c) < 0x21) return false;
  }
  return true;
}

// Steps are appended as lines are read, so on false `steps` may hold the ones before the bad line
// and must not be used.
bool parseJournal(const std::string& text, std::vector<SwapStep>& steps) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;  // every line of ours is ended
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() < 2 || lines.front() != kFirstLine || lines.back() != kLastLine) return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const size_t blank = lines[i].find(' ');
    if (blank == std::string::npos) return false;
    SwapStep s{lines[i].substr(0, blank), lines[i].substr(blank + 1)};
    if (!plainName(s.from) || !plainName(s.to)) return false;
    steps.push_back(s);
  }
  return true;
}

}  // namespace

bool packSwapPending(const std::string& baseDir) {
  return platform::fileExists(baseDir + kPackJournalName);
}

int commitPackSwap(const std::string& baseDir, const std::vector<SwapStep>& steps) {
  std::string text = std::string(kFirstLine) + "\r\n";
  for (const SwapStep& s : steps) text += s.from + " " + s.to + "\r\n";
  text += std::string(kLastLine) + "\r\n";
  const std::string temp = baseDir + kJournalBeingWritten;
  platform::File f;
  if (int e = f.open(temp, platform::OpenMode::kCreate)) return e;
  if (int e = f.write(text)) return e;
  // The content has to be on disk before the rename gives it the journal's name, or a crash could
  // leave that name on a partial file.
  if (int e = f.sync()) return e;
  if (int e = f.close()) return e;
  if (int e = platform::replaceFile(temp, baseDir + kPackJournalName)) return e;
  return platform::syncDirectory(baseDir);
}

int completePackSwap(const std::string& baseDir, bool* found) {
  if (found != nullptr) *found = false;
  const std::string journal = baseDir + kPackJournalName;
  if (!platform::fileExists(journal)) return platform::kOk;
  // Set before the journal is read, so it is true even when an error is returned.
  if (found != nullptr) *found = true;
  std::string text;
  if (int e = platform::readWholeFile(journal, &text)) return e;
  std::vector<SwapStep> steps;
  if (!parseJournal(text, steps)) return kInvalidData;
  for (const SwapStep& s : steps) {
    // A step whose new file is gone was done before the kill.
    if (!platform::fileExists(baseDir + s.from)) continue;
    // On failure the journal stays, and the next call resumes with the steps whose source still
    // exists.
    if (int e = platform::replaceFile(baseDir + s.from, baseDir + s.to)) return e;
  }
  // The renames are made durable before the journal goes; the other way round, a crash could lose
  // both.
  if (int e = platform::syncDirectory(baseDir)) return e;
  if (int e = platform::deleteFile(journal)) return e;
  return platform::syncDirectory(baseDir);
}

}  // namespace vorlan
