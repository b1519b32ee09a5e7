// The settings of the control file, named by their keywords, and the command
// line switches. Filled once at start, then read-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/net_address.h"

namespace vorlan {

// The largest MessageBuffer: its offsets are 16-bit, and the control file
// has always capped MSGBUFSIZE here.
constexpr uint16_t kLargestMessageBuffer = 65000;

// One OUTBOUND line: the flow-file outbound of a domain, laid out as the
// mailer's `domain` line lays it out (the default zone in `path`, other zones
// in `path`.zzz).
struct FlowDomain {
  std::string domain;  // lower case
  std::string path;    // as written, without a trailing separator
  uint16_t defaultZone = 0;
};

// An address pattern of a ROUTE line: each part a number or any (-1).
struct AddressPattern {
  int32_t zone = -1, net = -1, node = -1, point = -1;
};

// ROUTE: netmail for addresses matching `pattern` goes to `via`.
struct RouteRule {
  AddressPattern pattern;
  NetAddress via;
};

// A busy flag older than this is left over from a crash (the age binkd's
// sample configuration gives its kill-old-bsy).
constexpr int64_t kDefaultBusyAge = 12 * 3600;

struct Settings {
  std::string DUPPATH, MAILPATH, FILESPATH, ARCHIVEPATH, TEMPPATH, HOLDPATH, QUICKBBSPATH;
  std::string DEFAULTARC = "pkpak -oct -a";
  std::string UNARCCOMMAND = "pkunpak /r";
  std::string areasFileName = "AREAS.BBS";
  uint16_t POINTNET = 0;
  // The 16384 of old only suited DOS memory: without a MSGBUFSIZE line a
  // message may take all the room there is.
  uint16_t MSGBUFSIZE = kLargestMessageBuffer;
  uint8_t PRODCODE = 255;
  int MAXFCBS = 10;
  // Seconds any external program may run before it is ended; 0: no limit.
  unsigned PROGRAMTIMEOUT = 300;
  // What one bundle may unpack: bytes in all, files, and bytes per byte of
  // the bundle (never less than kUnpackRatioFloor); 0: no bound of that kind.
  int64_t MAXUNPACKSIZE = 64 * 1024 * 1024;
  uint32_t MAXUNPACKFILES = 1000;
  uint32_t MAXUNPACKRATIO = 100;
  // Seconds a run waits for another run in the same system directory to end.
  int LOCKWAIT = 60;
  bool TOSSPATH = false, TOSSSEEN = false, TINYSEEN = false, STRICT = false, SECURE = false,
       FSC0045 = false, RETEAR = false, STRIPTEAR = false, PIDKLUDGE = false, MULTI = false,
       SKIPSEEN = false;
  // The flow-file outbound; empty = bundles are announced by file attaches.
  std::vector<FlowDomain> OUTBOUND;
  std::vector<RouteRule> ROUTE;  // in control-file order; the first match wins
  int64_t BUSYAGE = kDefaultBusyAge;  // seconds; 0 = a busy flag is never stale
};

struct Options {
  bool debugMode = false;
  bool inboundOnly = false;
  bool outboundOnly = false;
  bool noDupeCheck = false;
  bool dupesToDupPath = true;
  bool controlFileGiven = false;
  std::string controlFileOption;
  bool replyLinkGiven = false;
  std::string replyLinkFile;
  // --check: read and check the configuration, change nothing.
  bool checkOnly = false;
};

extern Settings settings;
extern Options options;

// Program-start defaults of both.
void resetSettings();

// The build defines it, from the one place the version is kept.
#ifndef VORLAN_VERSION
#error "VORLAN_VERSION must be defined by the build"
#endif
constexpr const char* kVersion = VORLAN_VERSION;
constexpr int kMaxFcbsLimit = 10;
// The ratio bound never holds a bundle back for unpacking less than this.
constexpr int64_t kUnpackRatioFloor = 1024 * 1024;
constexpr int kMaxLockWait = 86400;

}  // namespace vorlan
