#include "inbound/archive_unpacking.h"

#include "common/current_message.h"
#include "inbound/echomail_tossing.h"
#include "inbound/packet_reader.h"
#include "platform/file.h"

namespace vorlan {
namespace {

bool extensionBegins(const std::string& name, const std::string& extension) {
  const size_t dot = name.find('.');
  return dot != std::string::npos && name.compare(dot, extension.size(), extension) == 0;
}

}  // namespace

void TossArc(const std::string& directory, const std::string& nameIn) {
  const std::string name = upperCased(nameIn);
  if (extensionBegins(name, ".PKT")) {
    tossPacket(directory, name);
    return;
  }
  if (extensionBegins(name, ".MSG")) {
    retossMessageFile(directory, name);
    return;
  }
  // TODO(archive unpacking): identify the archiver by the first bytes, run it,
  // delete the bundle and toss the unpacked packets; set aside what cannot be
  // opened, identified or unpacked. Until then a bundle stays where it is.
}

void tossArchives(const std::string& directory, const std::string& pattern) {
  for (;;) {
    const std::string found = firstFileToToss(directory, pattern);
    if (found.empty()) return;
    TossArc(directory, found);
    // A stored message that is not re-tossed, or a file that neither deletes
    // nor moves, stays: the sweep goes on with the next name.
    if (platform::fileExists(directory + found)) passOver(directory + found);
  }
}

}  // namespace vorlan
