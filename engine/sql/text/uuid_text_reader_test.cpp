/*
 * Checks the uuid text reader from both entry points. The first two tests call read_uuid_text with
 * text after the uuid, which it must ignore, and compare the bytes. The table then runs
 * is_uuid_text, where the same kind of trailing text must fail.
 */
#include "engine/sql/text/uuid_text_reader.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tolvane::sql {
namespace engine_sql_text_uuid_text_reader_test {

TEST(UuidTextReader, ReadsTheBytesInOrder) {
  // Mixed letter case and the trailing words are part of the test: both hex letter ranges must
  // decode alike, and reading must stop after 36 characters.
  const auto uuid = read_uuid_text("0189D6E3-8eac-703a-9a48-1730aa2d9e85 and more");
  ASSERT_TRUE(uuid.has_value());
  const Uuid expected{{0x01, 0x89, 0xd6, 0xe3, 0x8e, 0xac, 0x70, 0x3a, 0x9a, 0x48, 0x17, 0x30, 0xaa, 0x2d,
                       0x9e, 0x85}};
  EXPECT_EQ(*uuid, expected);
}

TEST(UuidTextReader, ReadsTheNilUuid) {
  // The closing quote stands for what follows the literal in a query, so the nil shortcut has to
  // compare only the first 36 characters.
  const auto nil = read_uuid_text("00000000-0000-0000-0000-000000000000'");
  ASSERT_TRUE(nil.has_value());
  EXPECT_EQ(*nil, Uuid{});
}

TEST(UuidTextReader, WholeTextTable) {
  struct Case {
    std::string_view text;
    bool uuid;
  };
  // The false rows each break one rule: one digit too many or too few, version 9 or 0, missing
  // dashes, and empty text.
  for (const Case& c : std::vector<Case>{{"e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11", true},
                                         {"E2B1AD24-4BD6-8BD6-9FD4-C1A48D3A4A11", true},
                                         {"e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a112", false},
                                         {"e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a1", false},
                                         {"e2b1ad24-4bd6-9bd6-9fd4-c1a48d3a4a11", false},
                                         // the nil uuid has no version digit; other version 0s fail
                                         {"00000000-0000-0000-0000-000000000000", true},
                                         {"00000000-0000-0000-0000-000000000001", false},
                                         {"0189d6e3-8eac-003a-9a48-1730aa2d9e85", false},
                                         {"00000000-0000-0000-0000-0000000000000", false},
                                         {"e2b1ad244bd64bd69fd4c1a48d3a4a11", false},
                                         {"", false}}) {
    EXPECT_EQ(is_uuid_text(c.text), c.uuid) << c.text;
  }
}

}  // namespace engine_sql_text_uuid_text_reader_test
}  // namespace tolvane::sql
