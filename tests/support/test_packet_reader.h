// A small packet reader for the export scan's tests, written from the
// FTS-0001 layout and independent of the program's own packet code: a 58-byte
// header, packed messages (type 2, six words, four NUL-terminated strings,
// a NUL-terminated text), a zero word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlan::test {

struct PackedMessage {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0, cost = 0;
  std::string date, to, from, subject, text;
};

struct PacketContents {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  std::vector<PackedMessage> messages;
  bool terminated = false;  // ended by the zero word with nothing after it
};

inline std::string takeString(const std::string& data, size_t& at) {
  size_t end = data.find('\0', at);
  if (end == std::string::npos) end = data.size();
  std::string s = data.substr(at, end - at);
  at = end < data.size() ? end + 1 : end;
  return s;
}

inline PacketContents readPacketFile(const std::string& path) {
  const std::string data = readFile(path);
  PacketContents p;
  if (data.size() < 60) return p;
  p.origNode = get16(data, 0);
  p.destNode = get16(data, 2);
  p.origNet = get16(data, 20);
  p.destNet = get16(data, 22);
  size_t at = 58;
  while (at + 2 <= data.size()) {
    uint16_t type = get16(data, at);
    if (type == 0) {
      p.terminated = at + 2 == data.size();
      break;
    }
    if (type != 2 || at + 14 > data.size()) break;
    PackedMessage m;
    m.origNode = get16(data, at + 2);
    m.destNode = get16(data, at + 4);
    m.origNet = get16(data, at + 6);
    m.destNet = get16(data, at + 8);
    m.attribute = get16(data, at + 10);
    m.cost = get16(data, at + 12);
    at += 14;
    m.date = takeString(data, at);
    m.to = takeString(data, at);
    m.from = takeString(data, at);
    m.subject = takeString(data, at);
    m.text = takeString(data, at);
    p.messages.push_back(m);
  }
  return p;
}

}  // namespace vorlan::test
