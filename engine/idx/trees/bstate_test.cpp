// The stored state of an index B-tree: the written revision, the older layouts it still reads,
// and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/bstate.h"

namespace tolvane::idx {
namespace engine_idx_trees_bstate_test {

TEST(BState, FreshStateAndItsBytes) {
  const BState fresh = BState::fresh(100).value();
  EXPECT_EQ(fresh, (BState{100, std::nullopt, 0, 0}));
  EXPECT_EQ(fresh.try_to_val().value(), (kvs::Val{2, 100, 0, 0, 0}));
  const BState grown{3, 300, 70000, 9};
  // Traced by field: revision 2, degree 3, root tag 1, then root id 300 as marker 251 and two
  // little-endian bytes, since 0x012c is 300. The next id 70000 is 0x00011170, so it takes marker
  // 252 and four bytes. Generation 9 fits in one byte.
  EXPECT_EQ(grown.try_to_val().value(), (kvs::Val{2, 3, 1, 251, 0x2c, 0x01, 252, 0x70, 0x11, 0x01, 0x00, 9}));
  EXPECT_EQ(BState::try_from_val(grown.try_to_val().value()).value(), grown);
}

TEST(BState, DegreeBelowTwoIsRefused) {
  for (const std::uint32_t degree : {0u, 1u}) {
    // The refusal comes back as an error value, so the loop can check both degrees below the limit
    // in one test.
    auto got = BState::fresh(degree);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), "Internal database error: Minimum degree should be >= 2");
  }
}

TEST(BState, ReadsEveryLayout) {
  struct Case {
    std::string name;
    kvs::Val val;
    BState want;
  };
  // The first row reads as revision 2, degree 4, root tag 1 with id 7, next id 8, generation 5. In
  // the last row the degree 4 is written as 251, 4, 0, which a reader accepts although one byte
  // would do.
  const std::vector<Case> cases = {
      {"revision 2", {2, 4, 1, 7, 8, 5}, {4, 7, 8, 5}},
      {"revision 1 has no generation", {1, 4, 1, 7, 8}, {4, 7, 8, 0}},
      {"trailing bytes are ignored", {2, 4, 0, 8, 5, 99, 99}, {4, std::nullopt, 8, 5}},
      {"a longer varint form", {2, 251, 4, 0, 0, 0, 0}, {4, std::nullopt, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = BState::try_from_val(c.val);
    ASSERT_TRUE(got.has_value()) << got.error().to_string();
    EXPECT_EQ(*got, c.want);
  }
  // The older layouts, read from inside an owner's record.
  const kvs::Val skip = {1, 4, 1, 7, 8, 1};
  sql::stored::StoredReader in{std::span<const std::uint8_t>(skip)};
  // The last byte, 1, is the dropped bool. The cursor must stand after it, or the owner's next
  // field would be read from the wrong place; the empty check below pins that.
  EXPECT_EQ(BState::decode_from(in, BStateLayout::V1Skip).value(), (BState{4, 7, 8, 0}));
  EXPECT_TRUE(in.empty());
  // The bool is dropped but still checked: 2 is no bool, so the read fails.
  const kvs::Val bad_flag = {1, 4, 1, 7, 8, 2};
  sql::stored::StoredReader flag_in{std::span<const std::uint8_t>(bad_flag)};
  EXPECT_FALSE(BState::decode_from(flag_in, BStateLayout::V1Skip).has_value());
  const kvs::Val rev2 = {2, 4, 0, 0, 0};
  sql::stored::StoredReader v1_in{std::span<const std::uint8_t>(rev2)};
  // Asked for one layout, decode_from does not fall back to another; the error names BState1, not
  // BState.
  auto v1 = BState::decode_from(v1_in, BStateLayout::V1);
  ASSERT_FALSE(v1.has_value());
  EXPECT_EQ(sql::stored::to_engine_error(v1.error()).to_string(),
            "Versioned error: A deserialization error occured: Unknown 'BState1' variant 2.");
}

TEST(BState, UnreadableStatesReportTheFirstAttempt) {
  struct Case {
    std::string name;
    kvs::Val val;
    std::string text;
  };
  // In the third row marker 253 announces eight little-endian bytes that give 2^32, one more than
  // a u32 can hold. The fourth row ends after the root tag, before the id it promises; the fifth
  // has not even a revision byte.
  const std::vector<Case> cases = {
      {"revision 3", {3, 4, 0, 0, 0}, "Versioned error: A deserialization error occured: Unknown 'BState' variant 3."},
      {"root tag 2", {2, 4, 2, 0, 0}, "Versioned error: A deserialization error occured: Invalid option value 2"},
      {"degree beyond u32", {2, 253, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
       "Versioned error: A deserialization error occured: Custom(\"Invalid u32 4294967296: you may have a version disagreement?\")"},
      {"cut short", {2, 4, 1}, "Versioned error: A deserialization error occured: Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {"empty", {}, "Versioned error: A deserialization error occured: Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = BState::try_from_val(c.val);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), c.text);
  }
}

}  // namespace engine_idx_trees_bstate_test
}  // namespace tolvane::idx
