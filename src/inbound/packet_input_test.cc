/*
 * Tests the packet reader against small files written to a temporary directory: first its
 * end-of-file and string-splitting behaviour alone, then a loop over whole packets that joins it
 * with the header checks. The reader is one global object, so the fixture resets it before and
 * after each test, and openWith() takes it through assign and open.
 */
#include "inbound/packet_input.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

class PacketInputTest : public ::testing::Test {
 protected:
  void SetUp() override { resetPacketInput(); }
  void TearDown() override { resetPacketInput(); }
  void openWith(const std::string& data) {
    test::writeFile(dir.file("IN.PKT"), data);
    PacketInput.assign(dir.file("IN.PKT"));
    ASSERT_EQ(inputStatus, 0);
    PacketInput.open();
    ASSERT_EQ(inputStatus, 0);
  }
  std::string readString(uint16_t max) {
    std::string out(max, '\0');
    uint16_t got = 0;
    // The buffer has max bytes and is then cut to what was delivered, so a NUL that was read stays
    // in the result and can be compared.
    PacketInput.readString(out.data(), max, &got);
    out.resize(got);
    return out;
  }
  test::TempDir dir;
};

TEST_F(PacketInputTest, ZeroedObjectIsNotAtEndUntilAssigned) {
  // After a reset count is 0, not -1, and atEnd() tests only for a negative count.
  EXPECT_FALSE(PacketInput.atEnd());
  PacketInput.assign("X.PKT");
  EXPECT_TRUE(PacketInput.atEnd());
}

TEST_F(PacketInputTest, ShortBlockAtEndSetsAtEnd) {
  openWith(std::string(56, 'h') + "zz");
  unsigned char b[64];
  uint16_t got = 0;
  PacketInput.readBlock(b, 56, &got);
  EXPECT_EQ(got, 56);
  // Two of the 14 bytes are left. readBlock takes them, calls fill() for more, and the empty read
  // sets count to -1.
  PacketInput.readBlock(b, 14, &got);
  EXPECT_EQ(got, 2);
  EXPECT_TRUE(PacketInput.atEnd());
  PacketInput.readBlock(b, 14, &got);  // end of file is sticky
  EXPECT_EQ(got, 0);
}

TEST_F(PacketInputTest, ExactBlockLeavesAtEndFalseUntilNextRead) {
  openWith(std::string(14, 'x'));
  unsigned char b[14];
  uint16_t got = 0;
  PacketInput.readBlock(b, 14, &got);
  EXPECT_EQ(got, 14);
  // The request was met from the buffer without another fill(), so the end of the file is not yet
  // noticed. A caller can't take atEnd() being false as a promise of more data.
  EXPECT_FALSE(PacketInput.atEnd());
  EXPECT_EQ(readString(10), "");
  EXPECT_TRUE(PacketInput.atEnd());
}

// The first string fills 1020 bytes with its NUL, which leaves 4 of the first 1024-byte block.
// "crossing" and its NUL need 9, so 4 come from that block and 5 from the next.
TEST_F(PacketInputTest, StringAcrossBlockBoundaryComesWhole) {
  std::string data(1020, 'a');
  data.back() = '\0';
  data += std::string("crossing") + '\0' + "next" + '\0';
  openWith(data);
  EXPECT_EQ(readString(2000).size(), 1020u);
  EXPECT_EQ(readString(2000), std::string("crossing") + '\0');
  EXPECT_EQ(readString(2000), std::string("next") + '\0');
  EXPECT_EQ(readString(2000), "");
}

TEST_F(PacketInputTest, OverlongStringIsSplitAndRestComesNext) {
  openWith(std::string("ABCDEFG") + '\0' + '\0');
  EXPECT_EQ(readString(5), "ABCDE");
  EXPECT_EQ(readString(5), std::string("FG") + '\0');
  EXPECT_EQ(readString(5), std::string(1, '\0'));  // an empty string is one byte
  EXPECT_EQ(readString(5), "");                    // at end of file
}

TEST_F(PacketInputTest, StringCutByEndOfFileHasNoNul) {
  openWith(std::string(3000, 'q'));
  // Three fills bring 1024, 1024 and 952 bytes; a fourth finds nothing and ends the string without
  // a NUL.
  EXPECT_EQ(readString(65000), std::string(3000, 'q'));
  EXPECT_TRUE(PacketInput.atEnd());
}

TEST_F(PacketInputTest, MissingFileReportsStatusAndReadsNothing) {
  PacketInput.assign(dir.file("NONE.PKT"));
  PacketInput.open();
  // 2 is the DOS error code for a file not found.
  EXPECT_EQ(inputStatus, 2);
  unsigned char b[4];
  // Starts at a wrong value to show that readBlock sets it to 0 even when it reads nothing.
  uint16_t got = 9;
  PacketInput.readBlock(b, 4, &got);
  EXPECT_EQ(got, 0);
}

// The validity rules as tossing applies them: header, then messages until a
// short or non-type-2 packed header.
struct ScanResult {
  bool bad = false;
  int messages = 0;
};


class PacketValidityTest : public PacketInputTest {
 protected:
  ScanResult scan(const std::string& data) {
    openWith(data);
    ScanResult r;
    unsigned char header[kPacketHeaderSize];
    uint16_t got = 0;
    PacketInput.readBlock(header, kPacketHeaderSize, &got);
    if (!packetHeaderValid(header, got)) {
      r.bad = true;
      return r;
    }
    for (;;) {
      unsigned char packed[kPackedHeaderSize];
      PacketInput.readBlock(packed, kPackedHeaderSize, &got);
      PackedHeaderVerdict v = judgePackedHeader(packed, got);
      if (v == PackedHeaderVerdict::kBadPacket) r.bad = true;
      if (v != PackedHeaderVerdict::kMessage) break;
      // Date, to-name, from-name, subject and text, as message() writes them.
      for (int i = 0; i < 5; ++i) readString(1000);
      ++r.messages;
    }
    return r;
  }
  static std::string header(uint16_t version = 2) {
    std::string h(58, '\0');
    h[18] = static_cast<char>(version);
    return h;
  }
  static std::string message() {
    std::string m;
    // Seven 16-bit words make the 14-byte packed header; the leading 2 is the message type.
    for (uint16_t w : {2, 1, 2, 3, 4, 0, 0}) test::put16(m, w);
    return m + "date" + '\0' + "to" + '\0' + "from" + '\0' + "subj" + '\0' + "text\r" + '\0';
  }
};

// The terminator is two zero bytes, read as the start of another packed header. With 11 stray
// bytes that read gets 13 bytes, a short header, which ends the packet quietly. With 12 it gets a
// full 14 whose type is 0, and the packet is bad, though the message before it still counts.
TEST_F(PacketValidityTest, Cases) {
  const std::string term("\0\0", 2);
  struct Case {
    const char* name;
    std::string data;
    bool bad;
    int messages;
  };
  const Case cases[] = {
      {"header and terminator", header() + term, false, 0},
      {"header without terminator", header(), false, 0},
      {"short header", header().substr(0, 57), true, 0},
      {"version 1", header(1) + message() + term, true, 0},
      {"two messages", header() + message() + message() + term, false, 2},
      {"11 stray bytes", header() + message() + term + std::string(11, 'x'), false, 1},
      {"12 stray bytes", header() + message() + term + std::string(12, 'x'), true, 1},
  };
  for (const Case& c : cases) {
    ScanResult r = scan(c.data);
    EXPECT_EQ(r.bad, c.bad) << c.name;
    EXPECT_EQ(r.messages, c.messages) << c.name;
    PacketInput.close();
  }
}

}  // namespace
}  // namespace vorlan
