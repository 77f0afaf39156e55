// The key-set contract that both forms keep (order, positions, split, append, text form, stored
// round trip), run once per form, and on a compiled FSTKeys set as well as an editable one.
#include "engine/idx/trees/bkeys.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/idx/trees/fst_keys.h"
#include "engine/idx/trees/trie_keys.h"

namespace tolvane::idx {
namespace engine_idx_trees_bkeys_test {

// Checked at compile time, so a form that drifts from the concept fails here, by name, before any
// test runs.
static_assert(BKeys<TrieKeys>);
static_assert(BKeys<FSTKeys>);

// Borrows the characters of s, so the string must outlive the span. A std::string key keeps its
// zero bytes, which the random test relies on.
KeySpan k(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
// Copies the key. Each char converts modulo 256, so "\xff" becomes 255 even where char is signed.
KeyBytes kb(std::string_view s) { return KeyBytes(s.begin(), s.end()); }

// A set of the form under test; `compiled` stores and reads back an FSTKeys set first, so every
// read below runs on the map as well.
template <class K>
K keys_of(const std::vector<std::pair<std::string, std::uint64_t>>& entries, bool compiled) {
  K keys;
  for (const auto& [key, payload] : entries) keys.insert(k(key), payload);
  if (compiled) {
    EXPECT_TRUE(keys.to_map().has_value());
    sql::stored::StoredBytes bytes;
    EXPECT_TRUE(keys.encode_into(bytes).has_value());
    sql::stored::StoredReader in(bytes);
    auto back = K::decode_from(in);
    EXPECT_TRUE(back.has_value()) << back.error().to_string();
    // Decoding must consume exactly what encode_into wrote; a set is stored with other data after
    // it only if its end is found exactly.
    EXPECT_TRUE(in.empty());
    return std::move(*back);
  }
  return keys;
}

template <class K>
class KeySetContract : public ::testing::Test {};

struct TrieForm {
  using Keys = TrieKeys;
  static constexpr bool compiled = false;
};
struct FstEditable {
  using Keys = FSTKeys;
  static constexpr bool compiled = false;
};
// Each set starts out decoded from stored bytes, so the inserts, removals, appends and splits
// below must also work on a set that was not built by insert.
struct FstCompiled {
  using Keys = FSTKeys;
  static constexpr bool compiled = true;
};
using Forms = ::testing::Types<TrieForm, FstEditable, FstCompiled>;
// Every TYPED_TEST below is instantiated once per form: four tests, twelve runs.
TYPED_TEST_SUITE(KeySetContract, Forms);

TYPED_TEST(KeySetContract, ChildPositionAndReads) {
  using K = typename TypeParam::Keys;
  constexpr bool c = TypeParam::compiled;
  EXPECT_EQ(keys_of<K>({}, c).child_position(k("a")), 0u);
  const K bd = keys_of<K>({{"b", 1}, {"d", 2}}, c);
  // child_position is the number of keys sorting before the searched one, so a key that is present
  // gets its own index. With b and d, "c" has one key before it and gives 1, "d" also gives 1, and
  // "e" gives 2.
  for (auto [searched, want] : std::vector<std::pair<std::string, std::size_t>>{{"a", 0}, {"b", 0}, {"c", 1}, {"d", 1}, {"e", 2}, {"", 0}})
    EXPECT_EQ(bd.child_position(k(searched)), want) << searched;
  const K prefix = keys_of<K>({{"b", 1}, {"ba", 2}}, c);
  EXPECT_EQ(prefix.child_position(k("b")), 0u);
  // "bb" sorts after both "b" and its extension "ba", hence 2.
  EXPECT_EQ(prefix.child_position(k("bb")), 2u);
  EXPECT_EQ(prefix.child_position(k("ba")), 1u);

  // Inserted out of order on purpose. Bytes compare as unsigned, so "\xff" must come last;
  // compared as signed chars it would sort before "a". The empty key is an ordinary key and comes
  // first.
  const K set = keys_of<K>({{"m", 3}, {"", 9}, {"\xff", 4}, {"ab", 1}, {"a", 2}}, c);
  EXPECT_EQ(set.len(), 5u);
  EXPECT_EQ(set.get(k("")), 9u);
  EXPECT_EQ(set.get(k("a")), 2u);
  EXPECT_EQ(set.get(k("ab")), 1u);
  // Two kinds of miss: "abc" runs on past a stored key, and "b" falls between stored keys.
  EXPECT_EQ(set.get(k("abc")), std::nullopt);
  EXPECT_EQ(set.get(k("b")), std::nullopt);
  EXPECT_EQ(set.key_at(0), kb(""));
  EXPECT_EQ(set.key_at(1), kb("a"));
  EXPECT_EQ(set.key_at(4), kb("\xff"));
  EXPECT_EQ(set.key_at(5), std::nullopt);
  EXPECT_EQ(set.first_entry(), (KeyEntry{kb(""), 9}));
  EXPECT_EQ(set.last_entry(), (KeyEntry{kb("\xff"), 4}));
  EXPECT_EQ(keys_of<K>({}, c).first_entry(), std::nullopt);
  EXPECT_EQ(keys_of<K>({}, c).last_entry(), std::nullopt);
  // The byte 0xff is not valid UTF-8, so the text form shows it as the replacement character
  // U+FFFD; the empty key shows nothing before its arrow.
  EXPECT_EQ(set.to_string(), "=>9, a=>2, ab=>1, m=>3, \xef\xbf\xbd=>4");
  EXPECT_EQ(keys_of<K>({{"a", 1}, {"b", 2}}, c).to_string(), "a=>1, b=>2");
  EXPECT_EQ(keys_of<K>({}, c).to_string(), "");
}

TYPED_TEST(KeySetContract, InsertRemoveAppend) {
  using K = typename TypeParam::Keys;
  constexpr bool c = TypeParam::compiled;
  K set = keys_of<K>({{"a", 1}, {"b", 2}}, c);
  // Replacing a key hands back the old payload and leaves the length alone; only a new key returns
  // nullopt and adds one.
  EXPECT_EQ(set.insert(k("a"), 7), 1u);
  EXPECT_EQ(set.len(), 2u);
  EXPECT_EQ(set.insert(k(""), 5), std::nullopt);
  EXPECT_EQ(set.len(), 3u);
  EXPECT_EQ(set.remove(k("zz")), std::nullopt);
  EXPECT_EQ(set.len(), 3u);
  EXPECT_EQ(set.remove(k("")), 5u);
  EXPECT_EQ(set.remove(k("")), std::nullopt);
  EXPECT_EQ(set.to_string(), "a=>7, b=>2");

  K other = keys_of<K>({{"b", 20}, {"c", 30}}, c);
  // On a key both sets hold, the appended payload wins: b goes from 2 to 20, and the length
  // becomes 3, not 4.
  set.append(std::move(other));
  EXPECT_EQ(set.to_string(), "a=>7, b=>20, c=>30");
  set.append(keys_of<K>({}, c));
  EXPECT_EQ(set.len(), 3u);
}

TYPED_TEST(KeySetContract, Split) {
  using K = typename TypeParam::Keys;
  constexpr bool c = TypeParam::compiled;
  struct Case {
    std::vector<std::pair<std::string, std::uint64_t>> entries;
    std::string left, median, right;
    std::uint64_t position, payload;
  };
  // The median sits at index n / 2 rounded down and goes to neither half. Four keys give position
  // 2: a and b go left, c is the median and d goes right. A single key leaves both halves empty.
  const std::vector<Case> cases = {
      {{{"a", 1}}, "", "a", "", 0, 1},
      {{{"a", 1}, {"b", 2}, {"c", 3}}, "a=>1", "b", "c=>3", 1, 2},
      {{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, "a=>1, b=>2", "c", "d=>4", 2, 3},
      {{{"", 1}, {"x", 2}, {"xy", 3}, {"xyz", 4}, {"y", 5}}, "=>1, x=>2", "xy", "xyz=>4, y=>5", 2, 3},
  };
  for (const Case& t : cases) {
    auto split = keys_of<K>(t.entries, c).split_keys();
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->left.to_string(), t.left);
    EXPECT_EQ(split->right.to_string(), t.right);
    EXPECT_EQ(split->median_key, kb(t.median));
    EXPECT_EQ(split->median_position, t.position);
    EXPECT_EQ(split->median_payload, t.payload);
  }
  // An empty set has no median to hand up, so the split must return an error.
  auto empty = keys_of<K>({}, c).split_keys();
  ASSERT_FALSE(empty.has_value());
  // An FSTKeys set splits as its trie, so the trie names the fault.
  EXPECT_EQ(empty.error().to_string(), "The database encountered unreachable logic: BKeys/TrieKeys::split_keys");
}

// Random sorted sets against a std::map: every read, and the stored round trip.
TYPED_TEST(KeySetContract, RandomSetsMatchAnOrderedMap) {
  using K = typename TypeParam::Keys;
  // A fixed seed makes each run draw the same sets, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::map<std::string, std::uint64_t> model;
    K set;
    const int n = static_cast<int>(rng() % 300);
    // Key bytes stay below the alphabet size. At size 1 only six keys exist (zero to five zero
    // bytes), so replacements and successful removals are frequent; large sizes give mostly
    // distinct keys.
    const int alphabet = 1 + static_cast<int>(rng() % 255);
    for (int i = 0; i < n; ++i) {
      std::string key(rng() % 6, '\0');
      for (char& ch : key) ch = static_cast<char>(rng() % alphabet);
      // Every third round draws payloads from the full 64 bits, the others below 1000, so both
      // wide and small values are stored.
      std::uint64_t payload = round % 3 == 0 ? rng() : rng() % 1000;
      if (rng() % 5 == 0) {
        auto had = model.find(key);
        std::optional<std::uint64_t> want;
        // The payload is copied before the erase, which invalidates the iterator.
        if (had != model.end()) want = had->second, model.erase(had);
        EXPECT_EQ(set.remove(k(key)), want);
        continue;
      }
      auto had = model.find(key);
      // Taken before the model is written, since had would then show the new payload instead of
      // the replaced one.
      std::optional<std::uint64_t> want = had == model.end() ? std::nullopt : std::optional(had->second);
      model[key] = payload;
      EXPECT_EQ(set.insert(k(key), payload), want);
    }
    // Reads below then run on the map too.
    if constexpr (std::is_same_v<K, FSTKeys>) {
      if (TypeParam::compiled) {
        ASSERT_TRUE(set.to_map().has_value());
      }
    }
    // Copied before the to_map below, so for FstEditable this copy is still the editable set while
    // set itself becomes a map. The loop further down then compares the editable, compiled and
    // decoded states with one model.
    const K kept = set;
    sql::stored::StoredBytes bytes;
    if constexpr (std::is_same_v<K, FSTKeys>) {
      ASSERT_TRUE(set.to_map().has_value());
    }
    ASSERT_TRUE(set.encode_into(bytes).has_value());
    sql::stored::StoredReader in(bytes);
    auto back = K::decode_from(in);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    for (const K* s : std::vector<const K*>{&kept, &set, &*back}) {
      ASSERT_EQ(s->len(), model.size());
      std::size_t i = 0;
      // std::map orders std::string keys by unsigned bytes with a proper prefix first, the same
      // order the sets keep, so i is the expected position for both key_at and child_position.
      for (const auto& [key, payload] : model) {
        ASSERT_EQ(s->get(k(key)), payload);
        ASSERT_EQ(s->key_at(i), kb(key));
        ASSERT_EQ(s->child_position(k(key)), i);
        ++i;
      }
      std::vector<KeyEntry> want;
      for (const auto& [key, payload] : model) want.emplace_back(kb(key), payload);
      EXPECT_EQ(s->entries(), want);
    }
  }
}

}  // namespace engine_idx_trees_bkeys_test
}  // namespace tolvane::idx
