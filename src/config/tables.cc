/*
 * Builds and searches the sorted lists of own addresses, zones, nodes and areas that the
 * configuration fills. Adding an own address also registers its zone, and SetPrimary ties such an
 * address to a zone record; matchAka, domainOfZone and guessOriginZone later read those records,
 * so their answers depend on the order in which zones were declared. Areas point to node records
 * shared through getNode. Bad or repeated input is reported on the console and the existing record
 * kept.
 */
#include "config/tables.h"

#include <algorithm>

#include "config/settings.h"
#include "platform/console.h"
#include "platform/module_state.h"

namespace vorlan {

Tables tables;

// Destroys the records along with the lists, so a pointer handed out earlier must not be used
// afterwards.
void resetTables() { tables = Tables(); }

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kConfig, "tables", resetTables);

using platform::consoleLineEnd;
using platform::consoleWrite;

// Sorted insertion: the first element whose address is not less than `a`.
template <typename Vec, typename Key>
typename Vec::iterator lowerBoundByAddress(Vec& v, const NetAddress& a, Key key) {
  // The list must already be sorted by compareAddress. The result may be the end or a larger
  // address, so callers test sameAddress before they take it as a hit.
  return std::lower_bound(v.begin(), v.end(), a, [&](const auto& elem, const NetAddress& x) {
    return compareAddress(key(elem), x) < 0;
  });
}

const NetAddress& akaKey(const std::unique_ptr<AkaRecord>& r) { return r->address; }
const NetAddress& nodeKey(const std::unique_ptr<NodeRecord>& r) { return r->address; }
const NetAddress& cellKey(NodeRecord* const& r) { return r->address; }

// Adding and finding both cut the tag the same way, so a name of 26 letters is stored and found by
// its first 19.
std::string cutTag(std::string_view tag) { return std::string(tag.substr(0, kTagLength)); }

}  // namespace

// A repeated address gives a warning and the record already there, so callers get a usable pointer
// either way. The zone is registered in both cases.
AkaRecord* addAka(const NetAddress& address) {
  auto it = lowerBoundByAddress(tables.akas, address, akaKey);
  AkaRecord* result;
  if (it != tables.akas.end() && sameAddress((*it)->address, address)) {
    consoleWrite("*** Duplicate AKA specified:  ");
    consoleLineEnd();
    writeAddress(address);
    consoleWrite(" ***");
    consoleLineEnd();
    result = it->get();
  } else {
    auto rec = std::make_unique<AkaRecord>();
    rec->address = address;
    result = rec.get();
    tables.akas.insert(it, std::move(rec));
  }
  addZone(address.zone, address.domain);
  return result;
}

// Compares the pair with just the first record of its zone, and a new record goes in front of the
// others of that zone. With 1@fidonet present, adding 1@othernet puts othernet first, and lookups
// by zone number alone then find othernet.
void addZone(uint16_t zone, const std::string& domain) {
  auto it = tables.zones.begin();
  while (it != tables.zones.end() && (*it)->zone < zone) ++it;
  if (it != tables.zones.end() && (*it)->zone == zone && (*it)->domain == domain) return;
  auto rec = std::make_unique<ZoneRecord>();
  rec->zone = zone;
  rec->domain = domain;
  tables.zones.insert(it, std::move(rec));
}

// The primary goes to the first record that matches by zone or by domain, in zone order. With
// 1@fidonet and 2@fidonet, 2:250/1@fidonet becomes the primary of the zone 1 record. A record that
// has a primary keeps it, but the refused address stays in the AKA list.
void SetPrimary(const NetAddress& address) {
  AkaRecord* aka = addAka(address);
  for (auto& z : tables.zones) {
    if (z->zone == address.zone || z->domain == address.domain) {
      if (z->primary != nullptr) {
        consoleWrite("Aka already specified for zone " + std::to_string(address.zone) + "@" +
                     address.domain);
        consoleLineEnd();
        return;
      }
      z->primary = aka;
      return;
    }
  }
  consoleWrite("Zone and domain not found for " + fullAddress(address) + " in SetPrimary");
  consoleLineEnd();
}

// Creates the record when there is none; use findNode where a lookup must not add a node.
NodeRecord* getNode(const NetAddress& address) {
  auto it = lowerBoundByAddress(tables.nodes, address, nodeKey);
  if (it != tables.nodes.end() && sameAddress((*it)->address, address)) return it->get();
  auto rec = std::make_unique<NodeRecord>();
  rec->address = address;
  NodeRecord* result = rec.get();
  tables.nodes.insert(it, std::move(rec));
  return result;
}

NodeRecord* findNode(const NetAddress& address) {
  auto it = lowerBoundByAddress(tables.nodes, address, nodeKey);
  if (it != tables.nodes.end() && sameAddress((*it)->address, address)) return it->get();
  return nullptr;
}

AreaRecord* findOrAddArea(std::string_view tagIn) {
  std::string tag = cutTag(tagIn);
  auto it = std::lower_bound(tables.areas.begin(), tables.areas.end(), tag,
                             [](const auto& a, const std::string& t) { return a->tag < t; });
  if (it != tables.areas.end() && (*it)->tag == tag) {
    consoleWrite("*** Duplicate area name specified:  " + tag + " ***");
    consoleLineEnd();
    return it->get();
  }
  auto rec = std::make_unique<AreaRecord>();
  rec->tag = tag;
  AreaRecord* result = rec.get();
  tables.areas.insert(it, std::move(rec));
  return result;
}

AreaRecord* findArea(std::string_view tagIn) {
  std::string tag = cutTag(tagIn);
  auto it = std::lower_bound(tables.areas.begin(), tables.areas.end(), tag,
                             [](const auto& a, const std::string& t) { return a->tag < t; });
  if (it != tables.areas.end() && (*it)->tag == tag) return it->get();
  return nullptr;
}

void addNodeToArea(const NetAddress& address, AreaRecord* area) {
  auto it = lowerBoundByAddress(area->nodes, address, cellKey);
  if (it != area->nodes.end() && sameAddress((*it)->address, address)) {
    consoleWrite("*** Node " + fullAddress(address) + " already listed for " + area->tag +
                 " ***");
    consoleLineEnd();
    return;
  }
  // getNode may insert into tables.nodes, not into area->nodes, so the position found above still
  // holds.
  NodeRecord* node = getNode(address);
  area->nodes.insert(it, node);
}

// Tries the primary of the zone, then a primary of the same domain, then an AKA of the same zone.
// If none fits, it warns and gives the first AKA, or an all-zero address when there are no AKAs.
NetAddress matchAka(const NetAddress& address) {
  const AkaRecord* candidate = nullptr;
  for (const auto& z : tables.zones) {
    if (z->zone == address.zone && (address.domain.empty() || z->domain == address.domain)) {
      // This may be null for a zone without a primary; the search still stops here and the later
      // steps take over.
      candidate = z->primary;
      break;
    }
  }
  if (candidate == nullptr && !address.domain.empty()) {
    for (const auto& z : tables.zones) {
      if (z->domain == address.domain) {
        candidate = z->primary;
        break;
      }
    }
  }
  if (candidate == nullptr) {
    for (const auto& a : tables.akas) {
      if (a->address.zone == address.zone &&
          (address.domain.empty() || a->address.domain == address.domain)) {
        candidate = a.get();
        break;
      }
    }
  }
  if (candidate != nullptr) return candidate->address;
  consoleWrite("\a*** Can't find an AKA to match ");
  writeAddress(address);
  consoleWrite("! ***");
  consoleLineEnd();
  if (tables.akas.empty()) return NetAddress();
  return tables.akas.front()->address;
}

// With POINTNET 999 and the AKA 2:200/300, 2:999/4 becomes 2:200/300.4. The node must move to the
// point before it is overwritten.
void pointNetToPoint(NetAddress& address) {
  if (settings.POINTNET == 0 || address.net != settings.POINTNET) return;
  NetAddress aka = matchAka(address);
  address.point = address.node;
  address.net = aka.net;
  address.node = aka.node;
}

// The reverse step: 2:200/300.4 becomes 2:999/4. The boss net and node are dropped, and
// pointNetToPoint gets them back from the matching AKA.
void pointToPointNet(NetAddress& address) {
  if (address.point == 0) return;
  address.net = settings.POINTNET;
  address.node = address.point;
  address.point = 0;
}

// Net and node alone decide, so with the AKA 1:100/1 the address 2:100/1.5 counts as own too.
bool isOwnAddress(uint16_t /*zone*/, uint16_t net, uint16_t node, uint16_t /*point*/) {
  for (const auto& a : tables.akas) {
    if (a->address.net == net && a->address.node == node) return true;
  }
  return false;
}

std::string domainOfZone(uint16_t zone) {
  for (const auto& z : tables.zones) {
    if (z->zone == zone) return z->domain;
  }
  // An empty table (a DOMAIN line before any ZONE or AKA line) knows no domain.
  return tables.zones.empty() ? std::string() : tables.zones.front()->domain;
}

bool zoneHasDomain(uint16_t zone, const std::string& domain) {
  for (const auto& z : tables.zones) {
    if (z->zone == zone && z->domain == domain) return true;
  }
  return false;
}

// Replaces zone and domain and leaves net, node and point alone. The net is the clue: a packet
// from net 400 takes its zone from the first record whose primary is in net 400.
void guessOriginZone(NetAddress& address) {
  if (tables.zones.empty()) return;  // nothing to guess from: keep what the packet said
  const ZoneRecord* pick = nullptr;
  for (const auto& z : tables.zones) {
    if (z->primary != nullptr && z->primary->address.net == address.net) {
      pick = z.get();
      break;
    }
  }
  if (pick == nullptr) pick = tables.zones.front().get();
  if (pick->primary != nullptr) {
    address.zone = pick->primary->address.zone;
    address.domain = pick->primary->address.domain;
  } else {
    // A zone declared without a primary: its own zone and domain are the best guess.
    address.zone = pick->zone;
    address.domain = pick->domain;
  }
}

// Each text has its own allocation, so the pointers returned stay good when the list grows. The
// match is exact, including case and blanks.
const std::string* sharePackCommand(const std::string& command) {
  for (const auto& text : tables.packCommands) {
    if (*text == command) return text.get();
  }
  tables.packCommands.push_back(std::make_unique<std::string>(command));
  return tables.packCommands.back().get();
}

}  // namespace vorlan
