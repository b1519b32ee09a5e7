// The tables built from the configuration: own addresses (AKAs), zones with
// their domains and primary addresses, nodes, and echo areas with the nodes
// that receive them. Records are allocated once and never freed, so pointers
// to them stay valid for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/message_attributes.h"
#include "formats/net_address.h"

namespace vorlan {

struct AkaRecord {
  NetAddress address;
};

struct ZoneRecord {
  uint16_t zone = 0;
  std::string domain;
  AkaRecord* primary = nullptr;
};

// NodeRecord flag bits.
enum : uint8_t {
  kMailWritten = 0x01,
  kPacketCreated = 0x02,
  kReuseBundle = 0x04,
  kAttachExists = 0x08,
  kNodeFsc0045 = 0x10,
  kProductCodeSet = 0x20,
  kNodeDirect = 0x40,  // DIRECT: its flow file is the direct one (.dlo)
};

struct NodeRecord {
  NetAddress address;
  const std::string* packCommand = nullptr;  // shared text; none = DEFAULTARC
  uint16_t attachAttribute = kMsgPrivate | kMsgFileAttached | kMsgKillSent | kMsgLocal;
  uint16_t packetSlot = 0;
  uint8_t flags = 0;
  uint8_t productCode = 0;
  std::string packetName;  // at most 12
  std::string bundleName;  // at most 12
  std::string password;    // at most 8, upper case
  // Packets of interrupted runs found in TEMPPATH, packed before packetName.
  std::vector<std::string> leftoverPackets;
};

struct AreaRecord {
  std::string tag;  // at most 19, upper case
  uint16_t board = 0;
  uint16_t dupeArea = 0;
  std::vector<NodeRecord*> nodes;  // sorted by address, no node twice
  bool tossed = false;
};

constexpr size_t kTagLength = 19;

struct Tables {
  // Each list is kept sorted as specified; the vectors own the records.
  std::vector<std::unique_ptr<AkaRecord>> akas;      // AkaList
  std::vector<std::unique_ptr<ZoneRecord>> zones;    // ZoneTable
  std::vector<std::unique_ptr<NodeRecord>> nodes;    // NodeList
  std::vector<std::unique_ptr<AreaRecord>> areas;    // AreaList
  std::vector<std::unique_ptr<std::string>> packCommands;  // shared PACK texts
};

extern Tables tables;
void resetTables();

AkaRecord* addAka(const NetAddress& address);
void addZone(uint16_t zone, const std::string& domain);
void SetPrimary(const NetAddress& address);
NodeRecord* getNode(const NetAddress& address);
NodeRecord* findNode(const NetAddress& address);
AreaRecord* findOrAddArea(std::string_view tag);
AreaRecord* findArea(std::string_view tag);
void addNodeToArea(const NetAddress& address, AreaRecord* area);
NetAddress matchAka(const NetAddress& address);

void pointNetToPoint(NetAddress& address);
void pointToPointNet(NetAddress& address);
bool isOwnAddress(uint16_t zone, uint16_t net, uint16_t node, uint16_t point);
std::string domainOfZone(uint16_t zone);
void guessOriginZone(NetAddress& address);
// True when ZoneTable holds the pair (zone, domain); used by parseAddress.
bool zoneHasDomain(uint16_t zone, const std::string& domain);

// The shared copy of a PACK command text (an equal text already stored by a
// node is reused).
const std::string* sharePackCommand(const std::string& command);

}  // namespace vorlan
