/*
 * Tests the map that holds its entries as a sequence sorted by key, through Object's entry type.
 * Each way of putting entries in is held against the expected key order, repeated keys against the
 * value that should win, and a long random run of operations against std::map as a model. The last
 * tests cover reserved room and equality.
 */
#include "engine/sql/value/detail/sorted_entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_value_sorted_entries_test {

using Entries = Object::Entries;

Value integer(std::int64_t i) { return Value(Number(i)); }

// Keys in iteration order, not sorted here, so that a misplaced entry shows.
std::vector<std::string> keys_of(const Entries& e) {
  std::vector<std::string> out;
  for (const auto& [k, v] : e) out.push_back(k);
  return out;
}

// The order is the unsigned byte order of the key, whatever order the keys come in and whichever
// way they are put in.
TEST(SortedEntries, KeepsUnsignedByteOrderForEveryWayIn) {
  // Bytes from 0x80 up come after z only when compared unsigned: 0xC3 is 195 against 122, but -61
  // as a signed char. The key made of b and a NUL needs its length of 2 given, and follows b as
  // the longer of the two.
  const std::vector<std::string> sorted = {"", "A", "a", "ab", "b", std::string("b\0", 2), "z", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  const std::vector<std::vector<std::string>> orders = {
      sorted,
      {sorted.rbegin(), sorted.rend()},
      {"z", "", "\xF0\x9F\x98\x80", "ab", std::string("b\0", 2), "A", "\xC3\xA9", "b", "a"},
  };
  for (const auto& order : orders) {
    // One container for each way in. Sorted input makes the end hint right and the begin hint
    // wrong, reversed input the other way round, and neither may change the order.
    Entries by_emplace, by_hint_end, by_hint_begin, by_assign, by_index;
    for (const std::string& k : order) {
      by_emplace.emplace(k, integer(1));
      by_hint_end.emplace_hint(by_hint_end.end(), k, integer(1));
      by_hint_begin.try_emplace(by_hint_begin.begin(), k, integer(1));
      by_assign.insert_or_assign(k, integer(1));
      by_index[k] = integer(1);
    }
    for (const Entries* e : {&by_emplace, &by_hint_end, &by_hint_begin, &by_assign, &by_index}) {
      EXPECT_EQ(keys_of(*e), sorted);
    }
    Entries::container_type given;
    for (const std::string& k : order) given.emplace_back(k, integer(1));
    // Sorted input takes the early return of from_unsorted; the other two orders go through its
    // sort.
    EXPECT_EQ(keys_of(Entries::from_unsorted(std::move(given), Entries::Repeated::kLaterWins)), sorted);
  }
}

// A repeated key: emplace, try_emplace and the list constructor keep the first value,
// insert_or_assign and operator[] take the later one; the bulk form keeps the one it is told to.
TEST(SortedEntries, RepeatedKeys) {
  Entries e;
  EXPECT_TRUE(e.emplace("k", integer(1)).second);
  EXPECT_FALSE(e.emplace("k", integer(2)).second);
  EXPECT_FALSE(e.try_emplace("k", integer(3)).second);
  EXPECT_EQ(e.at("k"), integer(1));
  EXPECT_FALSE(e.insert_or_assign("k", integer(4)).second);
  EXPECT_EQ(e.at("k"), integer(4));
  e["k"] = integer(5);
  EXPECT_EQ(e.size(), 1u);
  EXPECT_EQ(e.at("k"), integer(5));

  const Entries listed{{"b", integer(1)}, {"a", integer(2)}, {"b", integer(3)}};
  EXPECT_EQ(keys_of(listed), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(listed.at("b"), integer(1));

  // A stable sort gives a 2, b 1, b 3, b 4, so the first of the run of b is 1 and the last is 4.
  const Entries::container_type given = {{"b", integer(1)}, {"a", integer(2)}, {"b", integer(3)}, {"b", integer(4)}};
  const Entries first = Entries::from_unsorted(given, Entries::Repeated::kFirstWins);
  const Entries later = Entries::from_unsorted(given, Entries::Repeated::kLaterWins);
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(first.at("b"), integer(1));
  EXPECT_EQ(later.at("b"), integer(4));
  EXPECT_EQ(later.at("a"), integer(2));
}

// Every operation gives what an ordered map gives, over a long random run of small keys (so
// that keys repeat, go in at both ends and in the middle, and are erased again).
TEST(SortedEntries, AnswersAsAnOrderedMap) {
  std::mt19937 rng(17);
  std::map<std::string, std::int64_t> model;
  Entries e;
  // One or two of the same letter, a to f, with or without a two-byte ending: 24 possible keys, so
  // 4000 steps repeat them often.
  const auto key = [&] { return std::string(1 + rng() % 2, static_cast<char>('a' + rng() % 6)) + (rng() % 3 == 0 ? "\xC3\xA9" : ""); };
  for (int step = 0; step < 4000; ++step) {
    const std::string k = key();
    // The step number makes each write distinct, so a value wrongly kept or replaced can be told
    // apart in the final walk.
    const std::int64_t v = step;
    switch (rng() % 8) {
      case 0: EXPECT_EQ(e.emplace(k, integer(v)).second, model.emplace(k, v).second); break;
      case 1: EXPECT_EQ(e.try_emplace(k, integer(v)).second, model.try_emplace(k, v).second); break;
      case 2: EXPECT_EQ(e.insert_or_assign(k, integer(v)).second, model.insert_or_assign(k, v).second); break;
      case 3: {
        // The hint is a random place, end included, right or wrong; the added 1 also keeps the
        // modulus from being zero when the container is empty. The returned iterator has to name
        // the entry of k, new or old.
        const auto at = e.emplace_hint(e.begin() + static_cast<std::ptrdiff_t>(rng() % (e.size() + 1)), k, integer(v));
        model.emplace(k, v);
        EXPECT_EQ(at->first, k);
        break;
      }
      case 4: e[k] = integer(v); model[k] = v; break;
      case 5: EXPECT_EQ(e.erase(k), model.erase(k)); break;
      case 6:
        if (!e.empty()) {
          const std::size_t i = rng() % e.size();
          const auto next = e.erase(e.begin() + static_cast<std::ptrdiff_t>(i));
          const auto model_next = model.erase(std::next(model.begin(), static_cast<std::ptrdiff_t>(i)));
          EXPECT_EQ(next == e.end(), model_next == model.end());
          if (next != e.end()) EXPECT_EQ(next->first, model_next->first);
        }
        break;
      default: {
        EXPECT_EQ(e.contains(k), model.contains(k));
        EXPECT_EQ(e.count(k), model.count(k));
        // Iterators of two containers cannot be compared with each other, so their distances from
        // the start are.
        EXPECT_EQ(e.lower_bound(k) - e.begin(), std::distance(model.begin(), model.lower_bound(k)));
        EXPECT_EQ(e.upper_bound(k) - e.begin(), std::distance(model.begin(), model.upper_bound(k)));
        const auto found = e.find(k);
        EXPECT_EQ(found == e.end(), model.find(k) == model.end());
        break;
      }
    }
    ASSERT_EQ(e.size(), model.size());
  }
  auto m = model.begin();
  // The sizes were asserted equal after each step, so m cannot pass the end of the model.
  for (const auto& [k, v] : e) {
    EXPECT_EQ(k, m->first);
    EXPECT_EQ(v, integer(m->second));
    ++m;
  }
  std::vector<std::string> reversed;
  for (auto it = e.rbegin(); it != e.rend(); ++it) reversed.push_back(it->first);
  EXPECT_EQ(reversed.size(), model.size());
  EXPECT_EQ(reversed.empty() ? std::string() : reversed.front(), model.empty() ? std::string() : model.rbegin()->first);
}

// Appending keys in order after reserving room makes no new room: each goes in at the end.
TEST(SortedEntries, AppendsInOrderWithinTheRoomReserved) {
  Entries e;
  e.reserve(64);
  // @ is the byte before A, so it stays first while the keys Aa to Ck follow in ascending order; 1
  // + 63 entries fill the 64 reserved.
  e.emplace("@", integer(-1));
  const Value* const first = &e.begin()->second;
  for (int i = 0; i < 63; ++i) {
    const std::string k = std::string(1, static_cast<char>('A' + i / 26)) + static_cast<char>('a' + i % 26);
    if (i % 2 == 0) {
      e.emplace_hint(e.end(), k, integer(i));
    } else {
      e.emplace(k, integer(i));
    }
  }
  // New room would have moved the first value to another address.
  EXPECT_EQ(&e.begin()->second, first);
  EXPECT_EQ(e.size(), 64u);
  EXPECT_EQ(e.begin()->second, integer(-1));
  EXPECT_EQ(e.rbegin()->second, integer(62));
}

// Equality compares keys and values in order, as the objects' equality does.
TEST(SortedEntries, Equality) {
  const Entries a{{"x", integer(1)}, {"y", integer(2)}};
  Entries b;
  b.emplace("y", integer(2));
  b.emplace("x", integer(1));
  EXPECT_EQ(a, b);
  b.insert_or_assign("y", integer(3));
  EXPECT_NE(a, b);
  EXPECT_NE(a, (Entries{{"x", integer(1)}}));
  // Objects are equal whatever order their entries were given in.
  EXPECT_EQ(Object{a}, (Object{Entries{{"y", integer(2)}, {"x", integer(1)}}}));
}

}  // namespace engine_sql_value_sorted_entries_test
}  // namespace tolvane::sql
