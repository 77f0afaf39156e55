// The two states of FSTKeys: which operations switch a set to its editable form, what storing
// asks of it, and what decoding refuses.
#include "engine/idx/trees/fst_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/idx/trees/fst_builder.h"

namespace tolvane::idx {
namespace engine_idx_trees_fst_keys_test {

using Bytes = std::vector<std::uint8_t>;

// Views the characters without copying them, so the string must outlive the span.
KeySpan k(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Takes the set by value: to_map compiles this copy, and the caller's set keeps the state it had.
Bytes stored(FSTKeys keys) {
  EXPECT_TRUE(keys.to_map().has_value());
  sql::stored::StoredBytes out;
  EXPECT_TRUE(keys.encode_into(out).has_value());
  return out;
}

Result<FSTKeys> decode(const Bytes& bytes) {
  sql::stored::StoredReader in(bytes);
  return FSTKeys::decode_from(in);
}

// Goes through stored bytes, so the tests read a decoded map. Entries may come in any order, since
// the trie sorts them before the builder sees them.
FSTKeys compiled(const std::vector<std::pair<std::string, std::uint64_t>>& entries) {
  FSTKeys keys;
  for (const auto& [key, payload] : entries) keys.insert(k(key), payload);
  auto back = decode(stored(std::move(keys)));
  EXPECT_TRUE(back.has_value());
  return std::move(*back);
}

TEST(FSTKeys, ReadsKeepTheSetCompiled) {
  // "sm" is a prefix of "smoke" with the larger payload. Both share the path s, m, and get() sums
  // the outputs along it, so the 3 of "sm" needs a final output on top of what "smoke" with its 2
  // can share.
  FSTKeys keys = compiled({{"fire", 1}, {"smoke", 2}, {"sm", 3}});
  ASSERT_TRUE(keys.is_compiled());
  EXPECT_EQ(keys.len(), 3u);
  EXPECT_EQ(keys.get(k("sm")), 3u);
  EXPECT_EQ(keys.key_at(2), (KeyBytes{'s', 'm', 'o', 'k', 'e'}));
  // Only "fire" orders before "s", so the position is 1, although "s" itself is not a key.
  EXPECT_EQ(keys.child_position(k("s")), 1u);
  EXPECT_EQ(keys.first_entry()->second, 1u);
  EXPECT_EQ(keys.last_entry()->second, 2u);
  EXPECT_EQ(keys.to_string(), "fire=>1, sm=>3, smoke=>2");
  EXPECT_TRUE(keys.is_compiled());
}

TEST(FSTKeys, ChangesSwitchToEditableAndStoreTheNewPayload) {
  FSTKeys keys = compiled({{"fire", 1}, {"smoke", 2}});
  EXPECT_EQ(keys.insert(k("fire"), 10), 1u);
  EXPECT_FALSE(keys.is_compiled());
  EXPECT_EQ(keys.len(), 2u);
  // Storing needs the map first.
  sql::stored::StoredBytes out;
  // encode_into checks for a map before it resizes, which is why `out` is still empty below.
  auto refused = keys.encode_into(out);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Bincode error: bkeys.to_map() should be called prior serializing");
  EXPECT_TRUE(out.empty());
  auto back = decode(stored(keys));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->get(k("fire")), 10u);

  FSTKeys removed = compiled({{"a", 1}, {"b", 2}});
  EXPECT_EQ(removed.remove(k("a")), 1u);
  EXPECT_FALSE(removed.is_compiled());
}

// An unpacked set answers every read as the compiled one did, at every position, and stores the
// same map; an empty or editable set is left as it is.
TEST(FSTKeys, UnpackChangesNoAnswer) {
  for (const std::size_t count : {0u, 1u, 2u, 7u, 40u}) {
    SCOPED_TRACE(count);
    std::vector<std::pair<std::string, std::uint64_t>> entries;
    // Keys order as text, not as numbers: for 7 entries the set runs 0, 14, 21, 28, 35, 42, 7, so
    // positions differ from insertion order.
    for (std::size_t i = 0; i < count; ++i) entries.emplace_back(std::to_string(i * 7), i);
    const FSTKeys before = compiled(entries);
    FSTKeys keys = before;
    keys.unpack();
    // Holds for count 0 too: an empty map is replaced by an empty trie.
    EXPECT_FALSE(keys.is_compiled());
    EXPECT_EQ(keys, before);
    EXPECT_EQ(keys.to_string(), before.to_string());
    EXPECT_EQ(keys.first_entry(), before.first_entry());
    EXPECT_EQ(keys.last_entry(), before.last_entry());
    // Runs one past the last entry, so key_at is also asked for a position that does not exist.
    for (std::size_t i = 0; i <= count; ++i) {
      // Mixes present and absent keys. A multiple of 7 plus 1 is never in the set, while an
      // appended 0 sometimes hits: with 40 entries, 7 gives 70, which is entry 10.
      for (const std::string probe : {std::to_string(i * 7), std::to_string(i * 7) + "0", std::to_string(i * 7 + 1)}) {
        EXPECT_EQ(keys.child_position(k(probe)), before.child_position(k(probe))) << probe;
        EXPECT_EQ(keys.get(k(probe)), before.get(k(probe))) << probe;
      }
      EXPECT_EQ(keys.key_at(i), before.key_at(i));
    }
    // `before` is written from its decoded map and `keys` is compiled anew from the trie, so equal
    // bytes show that the route does not matter.
    EXPECT_EQ(stored(keys), stored(before));
    keys.unpack();  // an editable set stays as it is
    EXPECT_EQ(keys, before);
  }
}

TEST(FSTKeys, AppendSwitchesOnlyForANonEmptySet) {
  FSTKeys keys = compiled({{"a", 1}});
  keys.append(FSTKeys());
  EXPECT_TRUE(keys.is_compiled());
  // An empty set in compiled form must count as empty too, not just the editable one above.
  keys.append(compiled({}));
  EXPECT_TRUE(keys.is_compiled());
  keys.append(compiled({{"a", 5}, {"b", 2}}));
  EXPECT_FALSE(keys.is_compiled());
  EXPECT_EQ(keys.to_string(), "a=>5, b=>2");
}

TEST(FSTKeys, SplitGivesEditableHalves) {
  auto split = compiled({{"a", 1}, {"b", 2}, {"c", 3}}).split_keys();
  ASSERT_TRUE(split.has_value());
  EXPECT_FALSE(split->left.is_compiled());
  EXPECT_FALSE(split->right.is_compiled());
  // "b" is the median and travels apart from the halves, so neither of them holds it.
  EXPECT_EQ(split->left.to_string(), "a=>1");
  EXPECT_EQ(split->right.to_string(), "c=>3");
}

TEST(FSTKeys, EmptySetCompilesToAMapWithoutKeys) {
  FSTKeys keys;
  ASSERT_TRUE(keys.to_map().has_value());
  ASSERT_TRUE(keys.is_compiled());
  // Three more than the 36 bytes of a map whose root is address 0. That address reads as a final
  // node, which would hold the empty key; a set without keys needs a real root that is not final,
  // made of a state, a count and a sizes byte.
  EXPECT_EQ(keys.map()->bytes().size(), 39u);
  EXPECT_EQ(keys.map()->len(), 0u);
  auto back = decode(stored(keys));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->is_empty());
  EXPECT_EQ(back->first_entry(), std::nullopt);
}

TEST(FSTKeys, DecodeRefuses) {
  auto segment = [](Bytes map) {
    Bytes out;
    // Writes the length lowest byte first, as decode_from reads it.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(map.size() >> (8 * i)));
    out.insert(out.end(), map.begin(), map.end());
    return out;
  };
  auto good_map = [] {
    FstBuilder b;
    EXPECT_TRUE(b.insert(k("a"), 1).has_value());
    return std::move(b).finish();
  };
  Bytes v9 = good_map();
  // The version is the first 8 bytes, lowest first, so this byte alone makes it 9.
  v9[0] = 9;
  Bytes broken = good_map();
  // The 8-byte root address sits before the 4-byte checksum, so its lowest byte is 12 from the
  // end. 0xee is 238, beyond this one-key map.
  broken[broken.size() - 12] = 0xee;  // the root past the nodes
  Bytes past_end = segment(good_map());
  // The length still names the full map, so the reader is asked for one byte more than it has.
  past_end.resize(past_end.size() - 1);
  struct Case {
    std::string name;
    Bytes bytes;
    std::string text;
  };
  // The 35 zero bytes would also fail as version 0, but accept checks the size first, so the size
  // is what the text reports.
  const std::vector<Case> cases = {
      {"no length", {1, 2}, "Bincode error: io error: failed to fill whole buffer"},
      {"map cut short", past_end, "Bincode error: io error: failed to fill whole buffer"},
      {"35 bytes", segment(Bytes(35, 0)), "FstError error: fst is 35 bytes, fewer than the 36 of an empty map"},
      {"version 9", segment(v9), "FstError error: fst version 9 is not supported (expected 1 to 3)"},
      {"root outside", segment(broken), "Index is corrupted: FSTKeys::decode_from"},
  };
  for (const Case& c : cases) {
    auto r = decode(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().to_string(), c.text) << c.name;
  }
}

}  // namespace engine_idx_trees_fst_keys_test
}  // namespace tolvane::idx
