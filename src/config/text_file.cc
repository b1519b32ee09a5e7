/*
 * Cuts a byte stream into text lines, whether the bytes come from a file in blocks of 4096 or from
 * a string held in memory. nextLine pulls single bytes through nextByte, which refills the shared
 * buffer when it runs out. Open first, read until false, then look at error() and close.
 */
#include "config/text_file.h"

#include "formats/text_fields.h"

namespace vorlan {
namespace {

constexpr size_t kBlockSize = 4096;
constexpr int kCtrlZ = 0x1A;

}  // namespace

int TextFile::open(std::string_view dosName) {
  *this = TextFile();
  fromFile_ = true;
  return file_.open(dosName, platform::OpenMode::kRead);
}

void TextFile::openMemory(std::string data) {
  *this = TextFile();
  buffer_ = std::move(data);
  sourceDone_ = true;
}

int TextFile::nextByte() {
  if (position_ >= buffer_.size()) {
    if (sourceDone_) return -1;
    buffer_.resize(kBlockSize);
    size_t got = 0;
    int e = file_.read(buffer_.data(), kBlockSize, &got);
    buffer_.resize(e == 0 ? got : 0);
    position_ = 0;
    if (e != 0) error_ = e;
    if (e != 0 || got == 0) {
      sourceDone_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[position_++]);
}

bool TextFile::nextLine(std::string& line) {
  line.clear();
  if (ended_) return false;
  bool started = false;
  for (;;) {
    int c = nextByte();
    if (c < 0 || c == kCtrlZ) {
      ended_ = true;
      return started;
    }
    // The LF after a CR is dropped only when the next line is asked for, so a CR LF pair split
    // over two blocks still counts as one line end.
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r') {
      afterCr_ = true;
      return true;
    }
    if (c == '\n') return true;
    started = true;
    if (line.size() < kTextLineLength) line.push_back(static_cast<char>(c));
  }
}

int TextFile::close() {
  if (!fromFile_) return 0;
  fromFile_ = false;
  return file_.close();
}

void normalizeConfigLine(std::string& line) {
  upperCase(line);
  for (char& c : line) {
    if (c == '\t') c = ' ';
  }
}

}  // namespace vorlan
