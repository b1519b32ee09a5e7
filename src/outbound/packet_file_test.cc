#include "outbound/packet_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/path.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

// Messages appended with a terminator each, stepping back over it as the
// slots do: nothing reaches the file before a flush, a released file keeps
// what it holds, and a flush or close writes it behind what the file had.
TEST(PacketFileTest, HeldBytesWaitThroughAReleaseAndLandBehindWhatTheFileHad) {
  platform::clearPathCache();
  test::TempDir dir;
  const std::string name = dir.file("00000001.PKT");
  test::writeFile(name, std::string("HEAD\0\0", 6));
  PacketFile f;
  EXPECT_EQ(f.write("x"), platform::kFileNotOpen);
  ASSERT_EQ(f.open(name, platform::OpenMode::kReadWrite), platform::kOk);
  EXPECT_EQ(f.sizeAtOpen(), 6);
  ASSERT_EQ(f.seek(4), platform::kOk);
  for (const char* m : {"one", "two"}) {
    ASSERT_EQ(f.write(std::string(m) + std::string("\0\0", 2)), platform::kOk);
    ASSERT_EQ(f.seek(f.position() - 2), platform::kOk);
  }
  EXPECT_EQ(f.held(), 8u);
  ASSERT_EQ(f.release(), platform::kOk);
  EXPECT_EQ(test::readFile(name), std::string("HEAD\0\0", 6));
  ASSERT_EQ(f.write(std::string("three\0\0", 7)), platform::kOk);
  ASSERT_EQ(f.flush(), platform::kOk);  // opened again by itself
  EXPECT_EQ(test::readFile(name), std::string("HEADonetwothree\0\0", 17));
  ASSERT_EQ(f.seek(f.position() - 2), platform::kOk);
  ASSERT_EQ(f.write(std::string("four\0\0", 6)), platform::kOk);
  EXPECT_EQ(f.close(), platform::kOk);
  EXPECT_EQ(test::readFile(name), std::string("HEADonetwothreefour\0\0", 21));
  EXPECT_EQ(f.flush(), platform::kFileNotOpen);
}

}  // namespace
}  // namespace vorlan
