// vlshow's inspectors on arbitrary bytes: the same bytes read as a packet, a
// stored message, VORLAN.DUP and (cut into the five files by the first bytes)
// a message base, each rendered as text and as JSON. None may crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/file.h"
#include "show/base_view.h"
#include "show/dupe_view.h"
#include "show/packet_view.h"
#include "show/stored_view.h"

namespace {

using namespace vorlan;
using namespace vorlan::show;

const std::string& scratch() {
  static const std::string dir = fuzz::enterScratchDirectory("show_fuzz");
  return dir;
}

template <typename View>
void render(const View& v, void (*text)(const View&, TextReport&),
            void (*json)(const View&, JsonWriter&)) {
  TextReport t;
  text(v, t);
  JsonWriter j;
  json(v, j);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = scratch() + "INPUT.BIN";
  platform::writeWholeFile(file, bytes);
  render(inspectPacket(file), renderPacketText, writePacketJson);
  render(inspectStoredMessage(file), renderStoredText, writeStoredJson);
  render(inspectDupes(file), renderDupesText, writeDupesJson);

  // Five files: the first five bytes give each one's share of the rest.
  static const char* const names[] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS",
                                      "MSGTXT.BBS"};
  size_t at = size < 5 ? size : 5;
  for (size_t i = 0; i < 5; ++i) {
    const size_t share = i < size ? size_t{data[i]} * 8 : 0;
    const size_t n = share < size - at ? share : size - at;
    platform::writeWholeFile(scratch() + names[i], bytes.substr(at, n));
    at += n;
  }
  const BaseView base = inspectBase(scratch());
  TextReport t;
  renderBaseText(base, BaseShowOptions{0, true}, t);
  JsonWriter j;
  writeBaseJson(base, BaseShowOptions{0, true}, j);
  return 0;
}
