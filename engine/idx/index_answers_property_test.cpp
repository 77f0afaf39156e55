// Property: a plain or unique index never changes an answer. Random records (numbers of all three
// kinds with equal values among them, some near ±2^63, datetimes of every fraction length, texts
// with non-ASCII letters, arrays, lists and objects holding numbers of mixed kinds, missing fields)
// are indexed field by field, and random equalities, ranges and element conditions are answered
// through the indexes and again WITH NOINDEX: the two must hold the same records, each as often (an
// array's elements are entries of their own, so a range may meet a record twice). A unique index,
// of elements or of whole lists, lets in no value equal to another record's.
// A second round draws texts with their substrings, uuids and their texts, points and polygons,
// record ids holding numbers of every kind, shapes holding -0.0 and regular expressions, with
// containment operators whose operands are texts, shapes, regular expressions and empty lists,
// comparisons nested in comparisons and under NOT, and ORs beside bare fields, values and
// parameters; over plain, flattened and unique indexes, and MATCHES in the same places over a
// full-text index, which must hold for the records whose words hold the searched ones.
// The seeds and the budget: testing/random_index_values.h.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <regex>
#include <set>
#include <string_view>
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


// Values and conditions of the second round, as query text.
class RandomContainment {
 public:
  explicit RandomContainment(std::uint64_t seed) : random_(seed) {}

  std::string scalar() {
    switch (random_.below(9)) {
      case 0:
      case 1: return pick(kTexts);
      case 2: return pick(kUuids);
      case 3: return pick(kShapes);
      case 4:
      case 5: return pick(kRecordIds);
      case 6: return pick(kZeros);
      case 7: return random_.chance(50) ? "NULL" : "true";
      default: return random_.small_number();
    }
  }
  std::string value() {
    // A stored regular expression equals the texts it matches.
    if (random_.chance(4)) return pick(kRegexes);
    if (!random_.chance(30)) return scalar();
    const std::size_t n = random_.below(4);
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += (i > 0 ? ", " : "") + scalar();
    return out + "]";
  }
  // An operand of a containment: a value, now and then a regular expression (in a list only:
  // alone it is no operand the planner reads).
  std::string operand_list() {
    if (random_.chance(10)) return "[]";
    const std::size_t n = 1 + random_.below(3);
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += (i > 0 ? ", " : "") + (random_.chance(25) ? pick(kRegexes) : scalar());
    return out + "]";
  }

  std::string records(std::string_view table, std::size_t count) {
    std::string out;
    for (std::size_t id = 1; id <= count; ++id) {
      std::string sets;
      if (!random_.chance(6)) sets += "v = " + value();
      if (random_.chance(60)) sets += std::string(sets.empty() ? "" : ", ") + (random_.chance(50) ? "w = true" : "w = false");
      if (random_.chance(85)) sets += std::string(sets.empty() ? "" : ", ") + "t = '" + words() + "'";
      out += sets.empty() ? fmt::format("CREATE {}:{};\n", table, id) : fmt::format("CREATE {}:{} SET {};\n", table, id, sets);
    }
    return out;
  }

  // One comparison of `v`, or a MATCHES of `t`.
  std::string comparison(bool text) {
    if (text && random_.chance(35)) return fmt::format("t @@ '{}'", pick(kWords));
    switch (random_.below(10)) {
      case 0: return fmt::format("v = {}", value());
      case 1: return fmt::format("v CONTAINS {}", scalar());
      case 2: return fmt::format("{} INSIDE v", scalar());
      case 3: return fmt::format("v IN {}", operand_list());
      case 4: return fmt::format("v CONTAINSANY {}", operand_list());
      case 5: return fmt::format("v CONTAINSALL {}", operand_list());
      case 6: return fmt::format("v CONTAINSNONE {}", operand_list());
      case 7: return fmt::format("v INSIDE {}", random_.chance(50) ? operand_list() : scalar());
      case 8: return fmt::format("v != {}", value());
      default: return fmt::format("{} CONTAINS v", value());
    }
  }
  // A comparison, nested in another or negated now and then, alone or beside another condition
  // or a bare field, value or parameter under AND or OR.
  std::string condition(bool text) {
    const auto one = [&] {
      const std::string c = comparison(text);
      switch (random_.below(10)) {
        case 0: return fmt::format("({}) = false", c);
        case 1: return fmt::format("({}) != true", c);
        case 2: return fmt::format("!({})", c);
        case 3: return fmt::format("!!({})", c);
        default: return c;
      }
    };
    const auto bare = [&]() -> std::string {
      static constexpr std::array<std::string_view, 5> kBare{"w", "true", "false", "$yes", "$no"};
      return std::string(kBare[random_.below(kBare.size())]);
    };
    switch (random_.below(7)) {
      case 0: return fmt::format("{} OR {}", one(), random_.chance(50) ? bare() : one());
      case 1: return fmt::format("{} OR {}", bare(), one());
      case 2: return fmt::format("{} AND {}", one(), random_.chance(30) ? bare() : one());
      default: return one();
    }
  }

 private:
  static constexpr std::array<std::string_view, 9> kTexts{"'a'", "'b'", "'ab'", "'abc'", "'hello world'",
                                                          "'world'", "''", "'ad24'", "'t:1'"};
  static constexpr std::array<std::string_view, 3> kUuids{"u'0190ad24-7b3e-7d6f-9a1b-2c3d4e5f6a7b'",
                                                          "u'0190ad25-0000-7000-8000-000000000000'",
                                                          "'0190ad24-7b3e-7d6f-9a1b-2c3d4e5f6a7b'"};
  static constexpr std::array<std::string_view, 7> kShapes{
      "(1.0, 1.0)", "(0.0, 1.0)", "(-0.0, 1.0)", "(5.0, -0.0)",
      "{type: 'Polygon', coordinates: [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]}",
      "{type: 'Polygon', coordinates: [[[-0.0, 0], [2, 0], [2, 2], [0, 2], [-0.0, 0]]]}",
      "{type: 'LineString', coordinates: [[0, 1], [1, 1]]}"};
  static constexpr std::array<std::string_view, 10> kRecordIds{"t:1", "t:[1, 2]", "t:[1.0, 2]", "t:[1dec, 2.0]",
                                                               "t:[1.5]", "t:[1.50dec]", "t:{ a: 1 }",
                                                               "t:{ a: 1.0 }", "t:[u:[2.0]]", "t:[u:[2]]"};
  static constexpr std::array<std::string_view, 5> kZeros{"0", "0.0", "-0.0", "0dec", "[-0.0, 1]"};
  static constexpr std::array<std::string_view, 5> kRegexes{"/^a/", "/b/", "/ad24/", "/^t:/", "/world$/"};
  static constexpr std::array<std::string_view, 5> kWords{"alpha", "beta", "gamma", "delta", "smoke"};

  template <std::size_t N>
  std::string pick(const std::array<std::string_view, N>& pool) {
    return std::string(pool[random_.below(N)]);
  }
  std::string words() {
    std::string out;
    const std::size_t n = random_.below(4);
    for (std::size_t i = 0; i < n; ++i) {
      std::string word = pick(kWords);
      if (random_.chance(20)) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      out += (i > 0 ? " " : "") + word;
    }
    return out;
  }

  RandomIndexValues random_;
};

// The condition with each MATCHES written as the test of the record's words it stands for.
std::string matches_by_words(const std::string& cond) {
  static const std::regex match("t @@ '([a-z]+)'");
  return std::regex_replace(cond, match, "('$1' INSIDE string::split(string::lowercase(t ?? ''), ' '))");
}

TEST(IndexAnswersProperty, ContainmentNestedComparisonsAndOrsAnswerAsTableScans) {
  std::size_t indexed = 0;
  std::size_t asked = 0;
  for (const std::uint64_t seed : tolvane::test::index_property_seeds(20261219, 3)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, seed));
    QueryStore store;
    RandomContainment random(seed);
    const std::string schema =
        "DEFINE ANALYZER simple TOKENIZERS blank,class FILTERS lowercase;\n"
        "DEFINE INDEX p_v ON p FIELDS v; DEFINE INDEX p_t ON p FIELDS t SEARCH ANALYZER simple BM25;\n"
        "DEFINE INDEX u_v ON u FIELDS v UNIQUE;\n"
        "DEFINE INDEX f_v ON f FIELDS v…; DEFINE INDEX uf_v ON uf FIELDS v… UNIQUE;\n"
        "DEFINE PARAM $yes VALUE true; DEFINE PARAM $no VALUE false;\n";
    for (const auto& answer : store.run(schema)) ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
    for (const char* table : {"p", "u", "f", "uf"}) (void)store.run(random.records(table, kRecords));
    EXPECT_EQ(unique_breach(store.last("SELECT id, v FROM u"), false), "");
    EXPECT_EQ(unique_breach(store.last("SELECT id, v… AS v FROM uf"), true), "");
    const auto compare = [&](const char* table, const std::string& cond, const std::string& reference) {
      const std::string through = fmt::format("SELECT VALUE id FROM {} WHERE {}", table, cond);
      const std::string scanned = fmt::format("SELECT VALUE id FROM {} WITH NOINDEX WHERE {}", table, reference);
      ++asked;
      if (plans_index(store.last(fmt::format("SELECT id FROM {} WHERE {} EXPLAIN", table, cond)))) ++indexed;
      EXPECT_EQ(answer_set(store.last(through)), answer_set(store.last(scanned))) << through;
    };
    const std::regex v_field("\\bv\\b");
    for (std::size_t i = 0; i < kConditions; ++i) {
      // The full-text index's answer against the words themselves, read without it.
      const std::string text = random.condition(true);
      compare("p", text, matches_by_words(text));
      const std::string cond = random.condition(false);
      for (const char* table : {"p", "u"}) compare(table, cond, cond);
      compare("f", std::regex_replace(cond, v_field, "v…"), std::regex_replace(cond, v_field, "v…"));
      compare("uf", std::regex_replace(cond, v_field, "v…"), std::regex_replace(cond, v_field, "v…"));
    }
  }
  EXPECT_GT(indexed * 8, asked) << indexed << " of " << asked << " conditions used an index";
}

}  // namespace engine_idx_index_answers_property_test
