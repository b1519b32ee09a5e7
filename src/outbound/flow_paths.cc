#include "outbound/flow_paths.h"

#include "config/settings.h"
#include "formats/message_attributes.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"

namespace vorlan {
namespace {

const FlowDomain* domainEntry(const NetAddress& address) {
  const std::string domain = address.domain.empty() ? domainOfZone(address.zone) : address.domain;
  for (const FlowDomain& d : settings.OUTBOUND) {
    if (d.domain == domain) return &d;
  }
  // An address of a domain without its own line goes where the mailer puts
  // addresses it cannot place: the first (default) domain.
  return &settings.OUTBOUND.front();
}

}  // namespace

bool flowOutboundOn() { return !settings.OUTBOUND.empty(); }

std::string hexDigits(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    s[static_cast<size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return s;
}

bool flowPlace(const NetAddress& address, FlowPlace& out, int* error) {
  const FlowDomain& d = *domainEntry(address);
  platform::ResolvedPath r = platform::resolvePath(d.path);
  // The directory is the mailer's, named in its configuration with the case
  // it has on disk; made here it would get the upper-cased name of ours.
  if (r.error == 0 && !platform::directoryExists(r.path)) r.error = platform::kPathNotFound;
  if (r.error != 0) {
    if (error != nullptr) *error = r.error;
    return false;
  }
  std::string dir = r.path;
  // The mailer reads the flow files' paths as they stand, from wherever it runs.
  if (dir.empty() || dir[0] != '/') {
    const std::string cwd = platform::currentDirectory();
    dir = (cwd == "/" ? "" : cwd) + "/" + dir;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (address.zone != d.defaultZone) dir += "." + hexDigits(address.zone, 3);
  dir += "/";
  const std::string node = hexDigits(address.net, 4) + hexDigits(address.node, 4);
  if (address.point != 0) {
    dir += node + ".pnt/";
    out.base = "0000" + hexDigits(address.point, 4);
  } else {
    out.base = node;
  }
  out.directory = dir;
  return true;
}

Flavour nodeFlavour(const NodeRecord& node) {
  if (node.attachAttribute & 0x0002) return Flavour::kCrash;
  if (node.flags & kNodeDirect) return Flavour::kDirect;
  if (node.attachAttribute & kMsgHold) return Flavour::kHold;
  return Flavour::kNormal;
}

std::string flowExtension(Flavour f) {
  switch (f) {
    case Flavour::kCrash: return ".clo";
    case Flavour::kHold: return ".hlo";
    case Flavour::kDirect: return ".dlo";
    case Flavour::kNormal: break;
  }
  return ".flo";
}

std::string netmailExtension(Flavour f) {
  switch (f) {
    case Flavour::kCrash: return ".cut";
    case Flavour::kHold: return ".hut";
    case Flavour::kDirect: return ".dut";
    case Flavour::kNormal: break;
  }
  return ".out";
}

}  // namespace vorlan
