// Property: a plain or unique index never changes an answer. Random records (numbers of all three
// kinds with equal values among them, some near ±2^63, datetimes of every fraction length, texts
// with non-ASCII letters, arrays, lists and objects holding numbers of mixed kinds, missing fields)
// are indexed field by field, and random equalities, ranges and element conditions are answered
// through the indexes and again WITH NOINDEX: the two must hold the same records, each as often (an
// array's elements are entries of their own, so a range may meet a record twice). A unique index,
// of elements or of whole lists, lets in no value equal to another record's.
// The seeds and the budget: testing/random_index_values.h.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/compare.h"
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

// Why the values a unique index let in are not all unequal, or nothing: each record's entries
// (the elements of its field `v`, or its whole `v` when `whole`; NONE and NULL make none) against
// every other record's.
std::string unique_breach(const Result<Value>& rows, bool whole) {
  if (!rows) return "error: " + rows.error().to_string();
  const auto* array = std::get_if<tolvane::sql::Array>(&rows->variant());
  if (array == nullptr) return "not an array";
  std::vector<std::pair<std::string, Value>> entries;
  for (const Value& row : array->values) {
    const auto& fields = std::get<tolvane::sql::Object>(row.variant()).entries;
    const auto id = fields.find("id");
    const auto m = fields.find("v");
    if (id == fields.end() || m == fields.end()) continue;
    const auto* list = whole ? nullptr : std::get_if<tolvane::sql::Array>(&m->second.variant());
    for (const Value& e : list != nullptr ? list->values : std::vector<Value>{m->second}) {
      if (std::holds_alternative<Value::None>(e.variant()) || std::holds_alternative<Value::Null>(e.variant())) continue;
      entries.emplace_back(tolvane::sql::display(id->second), e);
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (entries[i].first != entries[j].first && tolvane::sql::value_eq(entries[i].second, entries[j].second)) {
        return fmt::format("{} and {} both hold {}", entries[i].first, entries[j].first,
                           tolvane::sql::display(entries[i].second));
      }
    }
  }
  return "";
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
    for (const char* field : {"n", "g", "d", "s", "m"}) {
      schema += fmt::format("DEFINE INDEX p_{0} ON p FIELDS {0}; DEFINE INDEX u_{0} ON u FIELDS {0} UNIQUE;\n", field);
    }
    // A flattened field's index holds each list whole, where the others hold its elements.
    schema += "DEFINE INDEX f_m ON f FIELDS m…; DEFINE INDEX uf_m ON uf FIELDS m… UNIQUE;\n";
    for (const auto& answer : store.run(schema)) ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
    (void)store.run(random.records("p", kRecords));
    (void)store.run(random.records("f", kRecords));
    // One statement at a time: a unique conflict fails its own CREATE only.
    (void)store.run(random.records("u", kRecords));
    (void)store.run(random.records("uf", kRecords));
    for (const char* field : {"n", "g", "m"}) {
      EXPECT_EQ(unique_breach(store.last(fmt::format("SELECT id, {} AS v FROM u", field)), false), "") << field;
    }
    EXPECT_EQ(unique_breach(store.last("SELECT id, m… AS v FROM uf"), true), "");
    const auto compare = [&](const char* table, const std::string& cond) {
      const std::string through = fmt::format("SELECT VALUE id FROM {} WHERE {}", table, cond);
      const std::string scanned = fmt::format("SELECT VALUE id FROM {} WITH NOINDEX WHERE {}", table, cond);
      ++asked;
      if (plans_index(store.last(fmt::format("SELECT id FROM {} WHERE {} EXPLAIN", table, cond)))) ++indexed;
      EXPECT_EQ(answer_set(store.last(through)), answer_set(store.last(scanned))) << through;
    };
    for (std::size_t i = 0; i < kConditions; ++i) {
      const std::string cond = random.condition();
      for (const char* table : {"p", "u"}) compare(table, cond);
      // The same condition over the flattened fields, where it names `m` (no literal holds the
      // letter on its own).
      const std::regex m_field("\\bm\\b");
      if (std::regex_search(cond, m_field)) {
        const std::string flat = std::regex_replace(cond, m_field, "m…");
        for (const char* table : {"f", "uf"}) compare(table, flat);
      }
    }
  }
  // The comparison means something only when many conditions are planned on an index (a range on
  // a unique index reads the table).
  EXPECT_GT(indexed * 3, asked) << indexed << " of " << asked << " conditions used an index";
}

}  // namespace engine_idx_index_answers_property_test
