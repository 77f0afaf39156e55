// Property: a plain or unique index never changes an answer. Random records (numbers of all three
// kinds with equal values among them, datetimes of every fraction length, texts with non-ASCII
// letters, arrays, missing fields) are indexed field by field, and random equalities and ranges
// are answered through the indexes and again WITH NOINDEX: the two must hold the same records,
// each as often (an array's elements are entries of their own, so a range may meet a record twice).
// The seeds and the budget: testing/random_index_values.h.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>
#include <set>
#include <string>

#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_file.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"

namespace engine_idx_index_answers_property_test {

using tolvane::Result;
using tolvane::sql::Value;
using tolvane::test::QueryStore;
using tolvane::test::RandomIndexValues;

constexpr std::size_t kRecords = 40;
constexpr std::size_t kConditions = 60;

// The answer's record ids, sorted, each as often as it came (a record answered twice shows),
// or its error text.
std::string answer_set(const Result<Value>& answer) {
  if (!answer) return "error: " + answer.error().to_string();
  const auto* array = std::get_if<tolvane::sql::Array>(&answer->variant());
  if (array == nullptr) return "not an array: " + tolvane::test::answer_text(answer);
  std::multiset<std::string> ids;
  for (const Value& v : array->values) ids.insert(tolvane::sql::display(v));
  std::string out;
  for (const std::string& id : ids) out += id + " ";
  return out;
}

bool plans_index(const Result<Value>& explain) {
  return explain && tolvane::test::answer_text(explain).find("Iterate Index") != std::string::npos;
}

TEST(IndexAnswersProperty, IndexedAnswersEqualTableScans) {
  std::size_t indexed = 0;
  std::size_t asked = 0;
  for (const std::uint64_t seed : tolvane::test::index_property_seeds(20261217, 3)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, seed));
    QueryStore store;
    RandomIndexValues random(seed);
    std::string schema;
    for (const char* field : {"n", "d", "s", "m"}) {
      schema += fmt::format("DEFINE INDEX p_{0} ON p FIELDS {0}; DEFINE INDEX u_{0} ON u FIELDS {0} UNIQUE;\n", field);
    }
    // A flattened field's index holds each list whole, where the others hold its elements.
    schema += "DEFINE INDEX f_m ON f FIELDS m…;\n";
    for (const auto& answer : store.run(schema)) ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
    (void)store.run(random.records("p", kRecords));
    (void)store.run(random.records("f", kRecords));
    // One statement at a time: a unique conflict fails its own CREATE only.
    (void)store.run(random.records("u", kRecords));
    for (std::size_t i = 0; i < kConditions; ++i) {
      const std::string cond = random.condition();
      for (const char* table : {"p", "u"}) {
        const std::string through = fmt::format("SELECT VALUE id FROM {} WHERE {}", table, cond);
        const std::string scanned = fmt::format("SELECT VALUE id FROM {} WITH NOINDEX WHERE {}", table, cond);
        ++asked;
        if (plans_index(store.last(fmt::format("SELECT id FROM {} WHERE {} EXPLAIN", table, cond)))) ++indexed;
        EXPECT_EQ(answer_set(store.last(through)), answer_set(store.last(scanned))) << through;
      }
      // The same condition over the flattened field, where it names `m` (no literal holds the
      // letter on its own).
      if (cond.starts_with("m ")) {
        const std::string flat = std::regex_replace(cond, std::regex("\\bm\\b"), "m…");
        const std::string through = fmt::format("SELECT VALUE id FROM f WHERE {}", flat);
        const std::string scanned = fmt::format("SELECT VALUE id FROM f WITH NOINDEX WHERE {}", flat);
        ++asked;
        if (plans_index(store.last(fmt::format("SELECT id FROM f WHERE {} EXPLAIN", flat)))) ++indexed;
        EXPECT_EQ(answer_set(store.last(through)), answer_set(store.last(scanned))) << through;
      }
    }
  }
  // The comparison means something only when many conditions are planned on an index (a range on
  // a unique index reads the table).
  EXPECT_GT(indexed * 3, asked) << indexed << " of " << asked << " conditions used an index";
}

}  // namespace engine_idx_index_answers_property_test
