/*
 * Checks that format_uuid_v4 writes fixed version and variant bits over its 16 bytes, and that
 * new_uuid_v4 yields well-formed ids without repeats.
 */
#include "uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace app {
namespace {

TEST(Uuid, FormatSetsVersionAndVariantOverTheRandomBytes) {
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  // All-ones bytes show 4 and b where the version and variant bits are forced; all-zero bytes show
  // them as 4 and 8.
  EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
}

TEST(Uuid, NewIdsHaveTheLayoutAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = new_uuid_v4();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t at : {8, 13, 18, 23}) EXPECT_EQ(id[at], '-') << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    for (char c : id) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace app
