/*
 * Prints the configuration tables and main settings to the console as plain text, in a fixed
 * order: zones, own addresses, pack commands, paths, then areas. It changes nothing and expects
 * the configuration to have been read already.
 */
#include "config/config_report.h"

#include <string>

#include "config/settings.h"
#include "config/tables.h"
#include "platform/console.h"

namespace vorlan {
namespace {

using platform::consoleLineEnd;
using platform::consoleWrite;

void line(const std::string& text) {
  consoleWrite(text);
  consoleLineEnd();
}

// "Area", board in 5, blank, tag padded to 19: the node list starts in
// column 31, under the header's "Send-To".
std::string areaLine(const AreaRecord& area) {
  // The widths add up as 4 + 5 + 1 + 19 = 29, and the blank before the first address fills column
  // 30.
  std::string s = "Area";
  if (area.board == 0) {
    s += " PASS";
  } else {
    std::string board = std::to_string(area.board);
    // The size is unsigned, so subtracting without this test could wrap to a huge count; the tag
    // below is guarded in the same way.
    if (board.size() < 5) s.append(5 - board.size(), ' ');
    s += board;
  }
  s += " " + area.tag;
  if (area.tag.size() < kTagLength) s.append(kTagLength - area.tag.size(), ' ');
  for (const NodeRecord* node : area.nodes) s += " " + fullAddress(node->address);
  return s;
}

}  // namespace

void writeConfigurationReport() {
  for (const auto& z : tables.zones) {
    // A zone with a primary address gets a "Domain" line in place of its "Zone" line.
    if (z->primary != nullptr) {
      line("Domain " + z->domain + " " + fullAddress(z->primary->address));
    } else {
      line("Zone " + std::to_string(z->zone) + " " + z->domain);
    }
  }
  if (!tables.zones.empty()) line("");
  for (const auto& a : tables.akas) line("Aka  " + fullAddress(a->address));
  if (!tables.akas.empty()) line("");
  for (const auto& n : tables.nodes) {
    if (n->packCommand != nullptr) line("Pack " + fullAddress(n->address) + " " + *n->packCommand);
  }
  line("");
  line("PointNet     " + std::to_string(settings.POINTNET));
  line("DupPath      " + settings.DUPPATH);
  line("MailPath     " + settings.MAILPATH);
  line("FilesPath    " + settings.FILESPATH);
  line("ArchivePath  " + settings.ARCHIVEPATH);
  line("QuickBBSPath " + settings.QUICKBBSPATH);
  line("DefaultArc   " + settings.DEFAULTARC);
  line("");
  // 14 characters of heading and 16 blanks put "Send-To" in column 31.
  if (!tables.areas.empty()) line(";Board #  Name" + std::string(16, ' ') + "Send-To");
  for (const auto& area : tables.areas) line(areaLine(*area));
  line("");
}

}  // namespace vorlan
