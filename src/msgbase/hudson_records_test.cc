/*
 * Pins the record layouts by encoding known values and checking raw bytes at literal offsets, then
 * decoding them again. The literal offsets matter: a round trip alone would still pass if an
 * encoder and its decoder moved a field together. Damaged lengths and board numbers just outside
 * the range are covered too.
 */
#include "msgbase/hudson_records.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace vorlan {
namespace {

TEST(HudsonRecords, HeaderFieldsSitAtTheirOffsets) {
  MessageHeader h;
  h.messageNumber = -2;
  h.timesRead = 0x0102;
  h.startBlock = 0xFFFE;
  h.blockCount = 3;
  h.destZone = 2;
  h.messageAttributes = 0x68;
  h.netAttributes = 0x02;
  h.board = 200;
  h.postTime = "09:05";
  h.postDate = "03-07-24";
  h.toName = std::string(40, 'T');  // cut to 35
  h.fromName = "Sysop";
  h.subject = "Hi";
  unsigned char raw[kMessageHeaderSize];
  encodeMessageHeader(h, raw);
  std::string s(reinterpret_cast<char*>(raw), sizeof raw);
  // The signed -2 and the unsigned start block 0xFFFE give the same two bytes; only the decoder's
  // cast tells them apart.
  EXPECT_EQ(test::get16(s, 0), 0xFFFE);
  EXPECT_EQ(test::get16(s, 6), 0x0102);
  EXPECT_EQ(test::get16(s, 8), 0xFFFE);
  EXPECT_EQ(test::get16(s, 10), 3);
  EXPECT_EQ(raw[20], 2);
  EXPECT_EQ(raw[24], 0x68);
  EXPECT_EQ(raw[25], 0x02);
  EXPECT_EQ(raw[26], 200);
  // The literal is split because a hex escape would otherwise take the digits of the time as its
  // own.
  EXPECT_EQ(s.substr(27, 6), std::string("\x05" "09:05"));
  EXPECT_EQ(s.substr(33, 9), std::string("\x08" "03-07-24"));
  EXPECT_EQ(raw[42], 35);
  EXPECT_EQ(s.substr(78, 6), std::string("\x05" "Sysop"));
  EXPECT_EQ(s.substr(114, 3), std::string("\x02" "Hi"));
  // The text ends at 116, leaving 70 bytes up to 187. The buffer starts uninitialised, so these
  // zeros must come from the encoder.
  EXPECT_EQ(s.substr(117), std::string(70, '\0'));

  MessageHeader back = decodeMessageHeader(raw);
  EXPECT_EQ(back.messageNumber, -2);
  EXPECT_EQ(back.toName, std::string(35, 'T'));
  EXPECT_EQ(back.subject, "Hi");
  EXPECT_EQ(back.board, 200);
}

TEST(HudsonRecords, DamagedLengthBytesAreCutToTheField) {
  unsigned char raw[kMessageHeaderSize] = {};
  raw[27] = 0xFF;  // postTime claims 255 characters
  // Subject is the last field, so 255 characters from offset 115 would run past the 187-byte
  // record.
  raw[114] = 0xFF;
  MessageHeader h = decodeMessageHeader(raw);
  EXPECT_EQ(h.postTime.size(), 5u);
  EXPECT_EQ(h.subject.size(), 72u);
}

TEST(HudsonRecords, InfoBoardCountsAndTheirBounds) {
  MessageInfo info;
  info.lowMessage = 1;
  info.highMessage = 9;
  info.totalMessages = 4;
  *info.boardCount(1) = 3;
  *info.boardCount(200) = 1;
  EXPECT_EQ(info.boardCount(0), nullptr);
  EXPECT_EQ(info.boardCount(201), nullptr);
  unsigned char raw[kMessageInfoSize];
  encodeMessageInfo(info, raw);
  std::string s(reinterpret_cast<char*>(raw), sizeof raw);
  EXPECT_EQ(test::get16(s, 4), 4);
  EXPECT_EQ(test::get16(s, 6), 3);
  // Board 200 sits at 4 + 2 * 200 = 404.
  EXPECT_EQ(test::get16(s, 404), 1);
  EXPECT_EQ(decodeMessageInfo(raw).boardMessages, info.boardMessages);
}

TEST(HudsonRecords, IndexAndToIndexAndTextBlock) {
  unsigned char idx[kMessageIndexSize];
  encodeMessageIndex({-1, 7}, idx);
  EXPECT_EQ(idx[0], 0xFF);
  EXPECT_EQ(idx[1], 0xFF);
  EXPECT_EQ(idx[2], 7);
  EXPECT_EQ(decodeMessageIndex(idx).messageNumber, -1);

  unsigned char to[kToIndexSize];
  encodeToIndex({"Jane"}, to);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(to), 5), "\x04Jane");
  // Last byte of the 36, well behind the four letters: the padding reaches the end of the field.
  EXPECT_EQ(to[35], 0);
  EXPECT_EQ(decodeToIndex(to).toName, "Jane");

  TextBlock b;
  b.used = 2;
  b.text[0] = 'o';
  b.text[1] = 'k';
  unsigned char raw[kTextBlockSize];
  encodeTextBlock(b, raw);
  EXPECT_EQ(raw[0], 2);
  EXPECT_EQ(raw[2], 'k');
  // This is text[254], zero because TextBlock starts cleared; the encoder copies it rather than
  // padding after used.
  EXPECT_EQ(raw[255], 0);
  EXPECT_EQ(decodeTextBlock(raw).text[1], 'k');
}

}  // namespace
}  // namespace vorlan
