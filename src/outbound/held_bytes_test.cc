#include "outbound/held_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlan {
namespace {

std::string joined(const HeldBytes& held) {
  std::vector<platform::ByteSpan> spans;
  held.spans(&spans);
  std::string s;
  for (const platform::ByteSpan& sp : spans) s.append(static_cast<const char*>(sp.data), sp.size);
  return s;
}

void put(HeldBytes& held, size_t at, const std::string& text) {
  held.put(at, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Overlays and appends that cross the pieces' edges read back as one run of
// bytes, and every piece goes back to the store with a clear or a move.
TEST(HeldBytesTest, BytesAcrossPiecesReadBackWholeAndPiecesComeBack) {
  const size_t before = HeldBytes::piecesInUse();
  HeldBytes held;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    std::string m(997 + static_cast<size_t>(i) * 211, static_cast<char>('a' + i % 26));
    m += std::string(2, '\0');
    // Each message steps back over the terminator the last one left.
    const size_t at = expected.empty() ? 0 : expected.size() - 2;
    put(held, at, m);
    expected.replace(at, std::string::npos, m);
  }
  put(held, 3 * HeldBytes::kPiece - 1, "XY");  // over one edge, inside
  expected.replace(3 * HeldBytes::kPiece - 1, 2, "XY");
  EXPECT_EQ(held.size(), expected.size());
  EXPECT_EQ(joined(held), expected);
  const size_t pieces = (expected.size() + HeldBytes::kPiece - 1) / HeldBytes::kPiece;
  EXPECT_EQ(HeldBytes::piecesInUse(), before + pieces);

  HeldBytes moved(std::move(held));
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(joined(moved), expected);
  HeldBytes other;
  put(other, 0, "x");
  other = std::move(moved);  // what `other` held goes back first
  EXPECT_EQ(HeldBytes::piecesInUse(), before + pieces);
  other.clear();
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(HeldBytes::piecesInUse(), before);
}

}  // namespace
}  // namespace vorlan
