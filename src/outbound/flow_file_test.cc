/*
 * Checks the reading and the writing of flow files on small samples in a temporary directory. The
 * expected strings are exact, so they also fix the order of the lines and the CR LF endings.
 */
#include "outbound/flow_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlan {
namespace {

// The samples mix the cases the reader must handle: a sent line, a blank one, a path without a
// marker, a trailing space, a last line with LF alone, an empty file and another node's file. The
// .CLO path comes first because its file is found before the .flo.
TEST(FlowFile, ListedFilesOfEveryFlavourWithoutMarkersOrSentLines) {
  test::TempDir dir;
  FlowPlace place{dir.path() + "/", "00fa0002"};
  test::writeFile(dir.file("00fa0002.flo"),
                  "#/o/00000062.MO0\r\n~/o/00000062.SU3\r\n^/o/1acf73cb.pkt\r\n\r\n/files/a.zip\n");
  test::writeFile(dir.file("00fa0002.CLO"), "#/o/00000062.MO1 \r\n");
  test::writeFile(dir.file("00fa0002.ilo"), "");
  test::writeFile(dir.file("00fa0003.flo"), "#/o/00000061.MO0\r\n");
  const std::vector<std::string> listed = listedFiles(place);
  EXPECT_EQ(listed, (std::vector<std::string>{"/o/00000062.MO1", "/o/00000062.MO0",
                                              "/o/1acf73cb.pkt", "/files/a.zip"}));
  EXPECT_TRUE(isListed(listed, "/o/00000062.mo0")) << "names found whatever their case";
  EXPECT_FALSE(isListed(listed, "/o/00000062.SU3")) << "a line binkd marked sent";
  EXPECT_FALSE(isListed(listed, "/p/00000062.MO0")) << "another directory";
}

// The second call finds the file and adds to it, so the first line must survive.
TEST(FlowFile, AppendMakesTheFileThenAddsToIt) {
  test::TempDir dir;
  FlowPlace place{dir.path() + "/", "00fa0002"};
  EXPECT_EQ(appendFlowLines(place, Flavour::kCrash, {}), 0);
  EXPECT_FALSE(test::exists(dir.file("00fa0002.clo"))) << "nothing to list, no file";
  EXPECT_EQ(appendFlowLines(place, Flavour::kCrash, {"#/o/a.MO0"}), 0);
  EXPECT_EQ(appendFlowLines(place, Flavour::kCrash, {"^/o/b.pkt", "/f/c"}), 0);
  EXPECT_EQ(test::readFile(dir.file("00fa0002.clo")), "#/o/a.MO0\r\n^/o/b.pkt\r\n/f/c\r\n");
}

}  // namespace
}  // namespace vorlan
