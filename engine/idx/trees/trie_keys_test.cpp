// The stored segment of TrieKeys: its bytes for an empty set, what decoding accepts (repeated keys,
// trailing bytes) and what it refuses, with the engine error of each refusal.
#include "engine/idx/trees/trie_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/idx/trees/snappy_frame.h"
#include "engine/rt/memory_account.h"
#include "engine/util/encoding.h"

namespace tolvane::idx {
namespace engine_idx_trees_trie_keys_test {

using Bytes = std::vector<std::uint8_t>;

KeySpan k(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

void put_u64(Bytes& out, std::uint64_t n) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

// A segment around an entry list written by hand.
Bytes segment_of(const Bytes& plain) {
  Bytes framed = snappy_frame_encode(plain);
  Bytes out;
  put_u64(out, framed.size());
  out.insert(out.end(), framed.begin(), framed.end());
  return out;
}

Bytes entry_list(const std::vector<std::pair<std::string, std::uint64_t>>& entries, std::uint64_t count) {
  Bytes out;
  put_u64(out, count);
  for (const auto& [key, payload] : entries) {
    put_u64(out, key.size());
    out.insert(out.end(), key.begin(), key.end());
    put_u64(out, payload);
  }
  return out;
}

Result<TrieKeys> decode(const Bytes& bytes) {
  sql::stored::StoredReader in(bytes);
  return TrieKeys::decode_from(in);
}

TEST(TrieKeys, EmptySetSegment) {
  sql::stored::StoredBytes out;
  ASSERT_TRUE(TrieKeys().encode_into(out).has_value());
  // Length 26: the stream identifier, then one stored chunk of the 8-byte zero count.
  EXPECT_EQ(util::hex_encode(out), "1a00000000000000" "ff060000734e61507059" "010c0000" + [] {
    Bytes zeros(8, 0);
    Bytes framed = snappy_frame_encode(zeros);
    return util::hex_encode(std::span<const std::uint8_t>(framed).subspan(14));
  }());
  auto back = decode(out);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->is_empty());
}

TEST(TrieKeys, SegmentIsSelfDelimiting) {
  TrieKeys keys;
  keys.insert(k("cam_a"), 1);
  keys.insert(k("cam_b"), 2);
  sql::stored::StoredBytes out{0x02};  // a node-kind byte before, child ids after
  ASSERT_TRUE(keys.encode_into(out).has_value());
  put_u64(out, 77);
  sql::stored::StoredReader in(out);
  ASSERT_EQ(*in.byte(), 0x02);
  auto back = TrieKeys::decode_from(in);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, keys);
  EXPECT_EQ(*in.le<std::uint64_t>(), 77u);
  EXPECT_TRUE(in.empty());
}

TEST(TrieKeys, DecodeKeepsTheLastOfARepeatedKeyAndIgnoresTrailingBytes) {
  Bytes plain = entry_list({{"a", 1}, {"b", 2}, {"a", 3}}, 3);
  plain.insert(plain.end(), {9, 9, 9});
  auto back = decode(segment_of(plain));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(back->to_string(), "a=>3, b=>2");
  EXPECT_EQ(back->len(), 2u);
}

TEST(TrieKeys, DecodeRefuses) {
  Bytes huge_length;
  put_u64(huge_length, ~0ull);  // announces far more than there is: nothing is reserved for it
  huge_length.push_back(0xff);
  Bytes bad_stream;
  put_u64(bad_stream, 4);
  bad_stream.insert(bad_stream.end(), {0x01, 0x00, 0x00, 0x00});
  const std::vector<std::pair<std::string, Bytes>> cases_codec = {
      {"no length", {1, 2, 3}},
      {"length past the end", huge_length},
      {"no count", segment_of({1, 2})},
      {"count past the entries", segment_of(entry_list({{"a", 1}}, 2))},
      {"key length past the end", segment_of(entry_list({}, 1))},
  };
  for (const auto& [name, bytes] : cases_codec) {
    auto r = decode(bytes);
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().to_string(), "Bincode error: io error: failed to fill whole buffer") << name;
  }
  Bytes key_too_long;
  put_u64(key_too_long, 1);
  put_u64(key_too_long, 1000);
  key_too_long.insert(key_too_long.end(), {'a', 'b'});
  auto r = decode(segment_of(key_too_long));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "Bincode error: io error: failed to fill whole buffer");

  auto io = decode(bad_stream);
  ASSERT_FALSE(io.has_value());
  EXPECT_TRUE(io.error().to_string().starts_with("I/O error: snappy frame: ")) << io.error().to_string();
}

TEST(TrieKeys, CopiesAreDeepAndMovesLeaveAnEmptySet) {
  TrieKeys a;
  a.insert(k("x"), 1);
  TrieKeys b = a;
  b.insert(k("y"), 2);
  EXPECT_EQ(a.to_string(), "x=>1");
  EXPECT_EQ(b.to_string(), "x=>1, y=>2");
  TrieKeys c = std::move(b);
  EXPECT_TRUE(b.is_empty());
  b.insert(k("z"), 3);
  EXPECT_EQ(b.to_string(), "z=>3");
  EXPECT_EQ(c.len(), 2u);
}

// Removing keys that share runs of half-bytes joins the edges back, and the rest stay found.
TEST(TrieKeys, RemoveKeepsTheRestReachable) {
  TrieKeys keys;
  const std::vector<std::string> all = {"", "a", "ab", "abc", "abd", "b", std::string(1, '\x10'), std::string(1, '\x11'), "abcdefgh"};
  for (std::size_t i = 0; i < all.size(); ++i) keys.insert(k(all[i]), i);
  for (std::size_t gone = 0; gone < all.size(); ++gone) {
    EXPECT_EQ(keys.remove(k(all[gone])), gone);
    for (std::size_t i = 0; i < all.size(); ++i)
      EXPECT_EQ(keys.get(k(all[i])), i > gone ? std::optional<std::uint64_t>(i) : std::nullopt) << gone << " " << i;
  }
  EXPECT_TRUE(keys.is_empty());
  EXPECT_EQ(keys.to_string(), "");
}

// A refused allocation lands between whole steps: each edit of the set is done or not, a move
// never allocates (a refusal there would end the process), and the count agrees with the entries.
TEST(TrieKeys, AnAllocationRefusedAnywhereLeavesTheSetWholeAtAStepBoundary) {
  const auto fill = [] {
    TrieKeys keys;
    for (const char* key : {"apple", "apply", "banana", "band", "bandana"}) keys.insert(k(key), 1);
    return keys;
  };
  // The steps: an insert splitting an edge, a remove joining one, two moves, an insert.
  const auto steps = [](TrieKeys& keys) {
    keys.insert(k("applesauce"), 2);
    keys.insert(k("ban"), 3);
    keys.remove(k("band"));
    TrieKeys moved(std::move(keys));
    keys = std::move(moved);
    keys.insert(k("cherry"), 4);
    keys.remove(k("apply"));
  };
  std::vector<std::vector<KeyEntry>> boundaries;
  {
    TrieKeys keys = fill();
    boundaries.push_back(keys.entries());
    const std::vector<std::function<void(TrieKeys&)>> each = {
        [](TrieKeys& t) { t.insert(k("applesauce"), 2); }, [](TrieKeys& t) { t.insert(k("ban"), 3); },
        [](TrieKeys& t) { t.remove(k("band")); },          [](TrieKeys& t) { t.insert(k("cherry"), 4); },
        [](TrieKeys& t) { t.remove(k("apply")); }};
    for (const auto& step : each) {
      step(keys);
      boundaries.push_back(keys.entries());
    }
  }
  for (std::uint64_t n = 1;; ++n) {
    TrieKeys keys = fill();
    bool refused = false;
    {
      rt::MemoryAccount probe(std::uint64_t{1} << 40);
      probe.refuse_nth(n);
      const rt::MemoryAccount statement(std::uint64_t{1} << 40);
      try {
        steps(keys);
      } catch (const rt::MemoryLimitPassed&) {
        refused = true;
      }
      EXPECT_EQ(refused, probe.refused_nth());
    }
    const std::vector<KeyEntry> now = keys.entries();
    EXPECT_EQ(keys.len(), now.size()) << "refused at allocation " << n;
    // The counts each node keeps for positions agree with what it holds.
    for (std::size_t i = 0; i < now.size(); ++i) {
      EXPECT_EQ(keys.key_at(i), now[i].first) << "refused at allocation " << n;
      EXPECT_EQ(keys.child_position(now[i].first), i) << "refused at allocation " << n;
    }
    EXPECT_EQ(keys.key_at(now.size()), std::nullopt) << "refused at allocation " << n;
    EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), now), boundaries.end()) << "refused at allocation " << n;
    if (!refused) {
      EXPECT_TRUE(now == boundaries.back());
      break;
    }
  }
}

TEST(TrieKeys, AMovedFromSetIsEmptyAndUsable) {
  TrieKeys keys;
  keys.insert(k("one"), 1);
  TrieKeys moved(std::move(keys));
  EXPECT_TRUE(keys.is_empty());
  EXPECT_FALSE(keys.get(k("one")).has_value());
  EXPECT_FALSE(keys.remove(k("one")).has_value());
  EXPECT_TRUE(keys.entries().empty());
  EXPECT_EQ(keys.child_position(k("one")), 0u);
  EXPECT_EQ(keys.key_at(0), std::nullopt);
  EXPECT_EQ(keys.first_entry(), std::nullopt);
  EXPECT_EQ(keys.last_entry(), std::nullopt);
  EXPECT_TRUE(TrieKeys(keys) == TrieKeys());
  keys.insert(k("two"), 2);
  EXPECT_EQ(keys.get(k("two")).value_or(0), 2u);
  EXPECT_EQ(moved.get(k("one")).value_or(0), 1u);
}

// Positions against an ordered map, through inserts, removes, copies and a stored round trip: the
// position of any key, held or not (a prefix of held keys, an extension, one between, one before or
// after all), and the key at every position.
TEST(TrieKeys, PositionsFollowEveryEditLikeAnOrderedMap) {
  const std::uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  // Most rounds' keys share a prefix, as index keys share their index's names: at times cut short
  // (a key before all others), the tails long enough to differ past eight bytes.
  std::string prefix;
  const auto draw = [&](int alphabet) {
    std::string key = prefix.substr(0, rng() % 8 == 0 ? rng() % (prefix.size() + 1) : prefix.size());
    std::string tail(rng() % (prefix.empty() ? 5 : 12), '\0');
    // A narrow alphabet of bytes sharing their high halves.
    for (char& ch : tail) ch = static_cast<char>(0x40 + rng() % alphabet);
    return key + tail;
  };
  for (int round = 0; round < 30; ++round) {
    const int alphabet = 1 + static_cast<int>(rng() % 20);
    prefix.assign(round % 3 == 0 ? 0 : 1 + rng() % 48, static_cast<char>(0x40 + round % 5));
    // Long keys edited often leave enough removed bytes behind to be let go.
    const int steps = prefix.size() > 24 ? 600 : 120;
    std::map<std::string, std::uint64_t> model;
    TrieKeys keys;
    const auto agree = [&](const TrieKeys& set, const char* which) {
      ASSERT_EQ(set.len(), model.size()) << which;
      std::size_t i = 0;
      for (const auto& [key, payload] : model) {
        ASSERT_EQ(set.key_at(i), Bytes(key.begin(), key.end())) << which << " at " << i;
        ++i;
      }
      ASSERT_EQ(set.key_at(model.size()), std::nullopt) << which;
      for (int probe = 0; probe < 20; ++probe) {
        const std::string key = draw(alphabet + 1);
        const auto want = static_cast<std::size_t>(std::distance(model.begin(), model.lower_bound(key)));
        ASSERT_EQ(set.child_position(k(key)), want) << which << " '" << key << "'";
      }
      if (model.empty()) {
        ASSERT_EQ(set.first_entry(), std::nullopt) << which;
        ASSERT_EQ(set.last_entry(), std::nullopt) << which;
      } else {
        const auto& [lo, lo_payload] = *model.begin();
        const auto& [hi, hi_payload] = *model.rbegin();
        ASSERT_EQ(set.first_entry(), KeyEntry(Bytes(lo.begin(), lo.end()), lo_payload)) << which;
        ASSERT_EQ(set.last_entry(), KeyEntry(Bytes(hi.begin(), hi.end()), hi_payload)) << which;
      }
    };
    for (int step = 0; step < steps; ++step) {
      const std::string key = draw(alphabet);
      if (rng() % 3 == 0) {
        keys.remove(k(key));
        model.erase(key);
      } else {
        const std::uint64_t payload = rng() % 1000;
        keys.insert(k(key), payload);
        model[key] = payload;
      }
      if (step % 10 == 0) agree(keys, "edited");
    }
    agree(keys, "edited");
    agree(TrieKeys(keys), "copied");
    sql::stored::StoredBytes bytes;
    ASSERT_TRUE(keys.encode_into(bytes).has_value());
    auto back = decode(bytes);
    ASSERT_TRUE(back.has_value());
    agree(*back, "decoded");
    // The decoded set is built from the sorted list at once: it takes edits as the edited one does.
    {
      TrieKeys decoded = std::move(*back);
      const std::map<std::string, std::uint64_t> kept = model;
      for (int step = 0; step < 20; ++step) {
        const std::string key = draw(alphabet);
        if (rng() % 2 == 0) {
          decoded.remove(k(key));
          model.erase(key);
        } else {
          decoded.insert(k(key), 7);
          model[key] = 7;
        }
      }
      agree(decoded, "decoded, then edited");
      model = kept;
    }

    // A split moves whole subtrees: each half answers positions like the map cut at the median,
    // and takes edits after.
    if (model.empty()) continue;
    auto split = std::move(keys).split_keys();
    ASSERT_TRUE(split.has_value());
    auto median = model.begin();
    std::advance(median, static_cast<std::ptrdiff_t>(model.size() / 2));
    ASSERT_EQ(split->median_position, model.size() / 2);
    ASSERT_EQ(split->median_key, Bytes(median->first.begin(), median->first.end()));
    ASSERT_EQ(split->median_payload, median->second);
    std::map<std::string, std::uint64_t> right(std::next(median), model.end());
    model.erase(median, model.end());
    agree(split->left, "left half");
    std::swap(model, right);
    agree(split->right, "right half");
    for (int step = 0; step < 20; ++step) {
      const std::string key = draw(alphabet);
      const std::uint64_t payload = rng() % 1000;
      split->right.insert(k(key), payload);
      model[key] = payload;
      if (rng() % 2 == 0) {
        const std::string gone = draw(alphabet);
        split->right.remove(k(gone));
        model.erase(gone);
      }
    }
    agree(split->right, "right half edited");
  }
}

// Keys removed and put back over and over, long enough that their left-behind bytes are let go
// many times over: every key stays found with its last payload, in order.
TEST(TrieKeys, ChurnOfLongKeysKeepsEveryKeyFound) {
  const std::string names(64, 'n');
  std::map<std::string, std::uint64_t> model;
  TrieKeys keys;
  for (std::uint64_t i = 0; i < 3000; ++i) {
    const std::string key = names + std::to_string(i % 150);
    if (i % 4 == 3) {
      EXPECT_EQ(keys.remove(k(key)).has_value(), model.erase(key) == 1) << i;
    } else {
      keys.insert(k(key), i);
      model[key] = i;
    }
  }
  ASSERT_EQ(keys.len(), model.size());
  std::size_t at = 0;
  for (const auto& [key, payload] : model) {
    EXPECT_EQ(keys.get(k(key)), payload) << key;
    EXPECT_EQ(keys.child_position(k(key)), at++) << key;
  }
}

// A split refused at any allocation leaves the set whole.
TEST(TrieKeys, ASplitRefusedAtAnyAllocationLeavesTheSetWhole) {
  TrieKeys keys;
  for (const char* key : {"", "apple", "apply", "banana", "band", "bandana", "cherry", "b"}) keys.insert(k(key), 1);
  const std::vector<KeyEntry> whole = keys.entries();
  for (std::uint64_t n = 1;; ++n) {
    TrieKeys copy = keys;
    std::optional<Result<KeySplit<TrieKeys>>> split;
    bool refused = false;
    {
      rt::MemoryAccount probe(std::uint64_t{1} << 40);
      probe.refuse_nth(n);
      const rt::MemoryAccount statement(std::uint64_t{1} << 40);
      try {
        split.emplace(std::move(copy).split_keys());
      } catch (const rt::MemoryLimitPassed&) {
        refused = true;
      }
    }
    if (!refused) {
      ASSERT_TRUE(split->has_value());
      EXPECT_EQ((*split)->left.to_string(), "=>1, apple=>1, apply=>1, b=>1");
      EXPECT_EQ((*split)->median_key, Bytes({'b', 'a', 'n', 'a', 'n', 'a'}));
      EXPECT_EQ((*split)->right.to_string(), "band=>1, bandana=>1, cherry=>1");
      break;
    }
    EXPECT_EQ(copy.entries(), whole) << "refused at allocation " << n;
    EXPECT_EQ(copy.len(), whole.size()) << "refused at allocation " << n;
    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(copy.key_at(i), whole[i].first) << n;
  }
}

}  // namespace engine_idx_trees_trie_keys_test
}  // namespace tolvane::idx
