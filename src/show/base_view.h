// `vlshow base`: the Hudson message base, read with the base's own record
// codecs but never through the base access module, which creates and writes
// files: the inspector only reads, and reports damage instead of stopping.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/hudson_records.h"
#include "show/findings.h"
#include "show/json_writer.h"

namespace vorlan::show {

struct BaseFileView {
  const char* name = "";
  size_t recordSize = 0;
  bool present = false;
  size_t bytes = 0;
  size_t records = 0;   // whole records
  size_t cutBytes = 0;  // bytes of a record cut off at the end
};

struct BaseMessageView {
  uint32_t record = 0;
  MessageHeader header;
  std::string text;  // the used bytes of its blocks that lie in MSGTXT.BBS
};

struct BaseView {
  std::string directory;
  std::array<BaseFileView, 5> files;  // info, index, to-index, headers, text
  MessageInfo info;
  bool infoRead = false;
  std::vector<BaseMessageView> messages;  // all of them, whatever the --board filter
  // Per board 1..200 (index board - 1): headers not deleted, and deleted.
  std::array<uint32_t, kBoardCount> activeOnBoard{};
  std::array<uint32_t, kBoardCount> deletedOnBoard{};
  uint32_t activeMessages = 0;
  int lowestNumber = 0, highestNumber = 0;  // of the headers not deleted; 0: none
  Findings findings;
};

struct BaseShowOptions {
  int board = 0;  // 0: all boards
  bool withText = false;
};

// `directory` is a DOS or host prefix; a separator is added when it lacks one.
BaseView inspectBase(const std::string& directory);
void renderBaseText(const BaseView& view, const BaseShowOptions& options, TextReport& out);
void writeBaseJson(const BaseView& view, const BaseShowOptions& options, JsonWriter& json);

}  // namespace vorlan::show
