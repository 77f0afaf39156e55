// Property: an ORDER BY with a LIMIT, which keeps only its top rows while it collects, answers
// what the whole ordered answer picked by START and LIMIT afterwards answers; and START without an
// ORDER BY, whose rows are passed over as they come, what the whole answer sliced does. Random
// records with few distinct keys (so ties abound) are ordered by one or two fields, either way,
// with random START and LIMIT; the whole answer is sliced in the test. The seeds and the budget:
// testing/property_tests.md.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"

namespace engine_dbs_ordered_top_property_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace test = tolvane::test;

constexpr int kRecords = 120;
constexpr int kQueries = 40;  // per seed

std::string shown(const Result<Value>& r) {
  return r ? tolvane::sql::display(*r) : "error: " + r.error().to_string();
}

// The text of the whole answer's elements from `start`, at most `limit` of them.
std::string sliced(const Result<Value>& whole, std::size_t start, std::size_t limit) {
  if (!whole) return shown(whole);
  const auto* all = std::get_if<tolvane::sql::Array>(&whole->variant());
  if (all == nullptr) return shown(whole);
  tolvane::sql::Array part;
  for (std::size_t i = start; i < all->values.size() && part.values.size() < limit; ++i) {
    part.values.push_back(all->values[i]);
  }
  return tolvane::sql::display(Value(std::move(part)));
}

TEST(OrderedTopProperty, KeptTopRowsAnswerAsTheWholeOrderedAnswerSliced) {
  for (const std::uint64_t seed : test::index_property_seeds(20261219, 3)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, seed));
    std::mt19937_64 rng(seed);
    const auto draw = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    test::QueryStore store;
    std::string creates;
    for (int i = 0; i < kRecords; ++i) {
      creates += fmt::format("CREATE r:{} SET a = {}, b = {}, c = '{}' RETURN NONE;", i, draw(4), draw(3),
                             static_cast<char>('a' + draw(5)));
    }
    store.run(creates);
    const char* fields[] = {"a", "b", "c", "id"};
    for (int q = 0; q < kQueries; ++q) {
      std::string order = fmt::format("{} {}", fields[draw(3)], draw(2) ? "DESC" : "ASC");
      if (draw(2)) order += fmt::format(", {} {}", fields[draw(4)], draw(2) ? "DESC" : "ASC");
      const std::size_t start = static_cast<std::size_t>(draw(3) == 0 ? 0 : draw(kRecords + 10));
      const std::size_t limit = static_cast<std::size_t>(draw(4) == 0 ? draw(3) : draw(kRecords));
      const std::string base = "SELECT * FROM r";
      const std::string ordered = fmt::format("{} ORDER BY {}", base, order);
      const std::string picked = fmt::format("{} START {} LIMIT {}", ordered, start, limit);
      SCOPED_TRACE(picked);
      EXPECT_EQ(shown(store.last(picked)), sliced(store.last(ordered), start, limit));
      // Without an order the rows come in the table's order: START passes over the first ones.
      const std::string plain = fmt::format("{} START {} LIMIT {}", base, start, limit);
      EXPECT_EQ(shown(store.last(plain)), sliced(store.last(base), start, limit));
    }
  }
}

}  // namespace engine_dbs_ordered_top_property_test
