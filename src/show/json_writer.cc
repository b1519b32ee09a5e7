/*
 * Builds a JSON document piece by piece in out_ and puts in commas, line breaks and indentation
 * itself. Keys, values and opening brackets first go through beforeValue(), which works from two
 * pieces of state: hasValue_, a stack of the open containers, and afterKey_, set between a key and
 * its value. Callers must pair begin and end calls and write a key before each value of an object,
 * as nothing here checks it.
 */
#include "show/json_writer.h"

#include <cmath>
#include <cstdio>

namespace vorlan::show {

std::string jsonQuoted(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

// A value right after its key stays on the key's line. Otherwise it gets a new line, after a comma
// unless it is the container's first; at top level nothing is added.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasValue_.empty()) return;
  if (hasValue_.back()) out_.push_back(',');
  hasValue_.back() = true;
  out_.push_back('\n');
  out_.append(2 * hasValue_.size(), ' ');
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_.push_back(bracket);
  hasValue_.push_back(false);
}

void JsonWriter::close(char bracket) {
  const bool any = !hasValue_.empty() && hasValue_.back();
  // Popped before indenting, so the bracket lines up with the line that opened it; an empty
  // container closes at once, as [].
  if (!hasValue_.empty()) hasValue_.pop_back();
  if (any) {
    out_.push_back('\n');
    out_.append(2 * hasValue_.size(), ' ');
  }
  out_.push_back(bracket);
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
  beforeValue();
  out_ += jsonQuoted(name);
  out_ += ": ";
  afterKey_ = true;
}

void JsonWriter::string(std::string_view bytes) {
  beforeValue();
  out_ += jsonQuoted(bytes);
}

void JsonWriter::number(int64_t value) {
  beforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::real(double value) {
  beforeValue();
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  out_ += text;
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

void JsonWriter::stringArray(std::string_view name, const std::vector<std::string>& values) {
  key(name);
  beginArray();
  for (const auto& v : values) string(v);
  endArray();
}

}  // namespace vorlan::show
