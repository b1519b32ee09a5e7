// What the fuzz targets share: one scratch directory per process, entered
// once, with the console silenced and the log's beeps undelayed, so that an
// input costs only the reading it exercises.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "dupes/message_id_record.h"
#include "msgbase/message_base.h"
#include "outbound/packet_slots.h"
#include "platform/dir_search.h"
#include "platform/file.h"

namespace vorlan::fuzz {

// Creates <prefix>.XXXXXX with the given subdirectories in memory (/dev/shm,
// else /tmp) and works inside it from then on. Returns the directory with a
// trailing '/'. Every input writes and rereads its files, so on a disk most of
// an execution would be file system time that tells the fuzzer nothing.
// The directory goes when the process ends normally (a crash leaves it for
// a look).
inline std::string enterScratchDirectory(const char* prefix,
                                         std::initializer_list<const char*> subdirectories = {}) {
  static std::string pattern;
  for (const char* parent : {"/dev/shm/", "/tmp/"}) {
    pattern = std::string(parent) + prefix + ".XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) break;
    pattern.clear();
  }
  if (pattern.empty() || ::chdir(pattern.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
  });
  for (const char* d : subdirectories) platform::makeDirectory(d);
  ::setenv("VORLAN_NO_DELAY", "1", 1);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return pattern + "/";
}

inline void clearDirectory(const std::string& directory) {
  for (const std::string& name : platform::findNormalFiles(directory + "*.*")) {
    platform::deleteFile(directory + name);
  }
}

inline void writeInput(const std::string& path, const uint8_t* data, size_t size) {
  if (platform::writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(data), size)) != 0) {
    std::abort();
  }
}

// The small system the tossing targets run, with a fresh control file: its
// directories in the scratch directory, AKA 2:250/100, the uplink 2:250/1 and
// the downlink 2:250/2 on the stored FIDO.TECH (board 1), the uplink on the
// pass-through PASS.THRU. Returns the uplink for a target's own additions.
inline NodeRecord* configureTossingSystem() {
  resetSettings();
  resetTables();
  settings.MAILPATH = "MAIL/";
  settings.HOLDPATH = "HOLD/";
  settings.DUPPATH = "DUP/";
  settings.TEMPPATH = "TEMP/";
  settings.QUICKBBSPATH = "QBBS/";
  settings.MSGBUFSIZE = 2048;
  addAka(NetAddress{2, 250, 100, 0, ""});
  NodeRecord* uplink = getNode(NetAddress{2, 250, 1, 0, ""});
  AreaRecord* stored = findOrAddArea("FIDO.TECH");
  stored->board = 1;
  addNodeToArea(uplink->address, stored);
  addNodeToArea(NetAddress{2, 250, 2, 0, ""}, stored);
  addNodeToArea(uplink->address, findOrAddArea("PASS.THRU"));
  return uplink;
}

// The start of a run as far as tossing needs it, once per process: the
// message buffer of MSGBUFSIZE, the open base in QUICKBBSPATH, the dupes and
// the packet slots.
inline void openTossingSystem() {
  if (!allocateMessageBuffer(settings.MSGBUFSIZE)) std::abort();
  startMessageBase();
  startDupeDatabase();
  startOutboundPackets();
  openMessageBase();
  if (!messageBaseOpen()) std::abort();
  loadDupeDatabase();
  loadMessageIds();
}

}  // namespace vorlan::fuzz
