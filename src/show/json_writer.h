// Output for scripts: a small streaming JSON writer. Texts of the mail files
// are bytes in the BBS's own code page, not UTF-8, so every byte from 0x80 on
// becomes the code point of the same value (\u0080..\u00ff): a script gets
// each byte back exactly, and the document is always valid JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::show {

std::string jsonQuoted(std::string_view bytes);

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // Inside an object: the name of the next value.
  void key(std::string_view name);
  void string(std::string_view bytes);
  void number(int64_t value);
  void real(double value);
  void boolean(bool value);
  void null();

  // Shorthands for a named value.
  void field(std::string_view name, std::string_view bytes) { key(name); string(bytes); }
  void field(std::string_view name, const char* bytes) { key(name); string(bytes); }
  void field(std::string_view name, int64_t value) { key(name); number(value); }
  void field(std::string_view name, bool value) { key(name); boolean(value); }
  void stringArray(std::string_view name, const std::vector<std::string>& values);

  const std::string& text() const { return out_; }

 private:
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  std::string out_;
  // One entry per open container: whether it holds a value yet.
  std::vector<bool> hasValue_;
  bool afterKey_ = false;
};

}  // namespace vorlan::show
