// `vlshow msg`: stored messages (*.MSG), decoded by the tosser's own codec.
#pragma once

#include <string>

#include "formats/stored_message.h"
#include "show/findings.h"
#include "show/json_writer.h"

namespace vorlan::show {

struct StoredMessageView {
  std::string file;
  size_t size = 0;
  bool headerRead = false;
  StoredMessageHeader header;
  std::string text;  // up to its NUL
  bool textEnded = false;  // a NUL ends the text
  Findings findings;
};

StoredMessageView inspectStoredMessage(const std::string& file);
void renderStoredText(const StoredMessageView& view, TextReport& out);
void writeStoredJson(const StoredMessageView& view, JsonWriter& json);

}  // namespace vorlan::show
