// A SELECT that sorts or splits holds its rows in their stored form (once it holds a share of its
// budget) until it hands them on: it
// answers at 1 MiB wherever the same rows read by SELECT * answer, and its answers are the rows
// SELECT * gives, sorted (stably, ties in the order read) and split as the test does it itself.
#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/held_rows.h"
#include "engine/err/within_memory.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/compare_path.h"
#include "testing/path_fixture.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"
#include "testing/random_stored_values.h"

namespace tolvane::eval {
namespace engine_eval_statements_held_rows_test {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::string shown(const Result<sql::Value>& r) { return r ? sql::display(*r) : "error: " + r.error().to_string(); }

// `count` records `tb`:i of seven short fields (a JSON text of about 150 bytes): v scattered, g in
// ten groups, two tags each.
std::string seven_fields(const std::string& tb, int count) {
  std::string text = "INSERT INTO " + tb + " [";
  for (int i = 0; i < count; ++i) {
    text += (i == 0 ? "{ id: " : ", { id: ") + std::to_string(i) + ", v: " + std::to_string((i * 7919) % 1009) +
            ", g: " + std::to_string(i % 10) + ", name: 'name-" + std::to_string(i) + "', tags: ['red', 'blue'], ok: " +
            (i % 3 == 0 ? "true" : "false") + ", at: 'road " + std::to_string(i % 97) + "' }";
  }
  return text + "] RETURN NONE";
}

// Over as many records as SELECT * answers at 1 MiB (900 of t; 450 of s, which split into 900),
// each sort and split answers there as at the process budget (each was refused at 1 MiB while it
// held its rows decoded).
TEST(HeldRows, SortsAndSplitsAnswerUnderOneMebibyteWhereTheirRowsAnswer) {
  test::QueryStore store;
  ASSERT_EQ(shown(store.last(seven_fields("t", 900))), "[]");
  ASSERT_EQ(shown(store.last(seven_fields("s", 450))), "[]");
  const auto at_small = [&](const std::string& s) { return shown(err::within_budget(kMiB, [&] { return store.last(s); })); };
  const std::string all = at_small("SELECT * FROM t");
  ASSERT_FALSE(all.starts_with("error")) << all;
  const char* const statements[] = {
      "SELECT * FROM t ORDER BY v",
      "SELECT * FROM t ORDER BY g, v DESC",
      "SELECT * FROM t ORDER BY name COLLATE",
      "SELECT * FROM t ORDER BY at NUMERIC DESC",
      "SELECT * FROM t ORDER BY v LIMIT 400 START 10",
      "SELECT * FROM s SPLIT tags",
      "SELECT * FROM s SPLIT tags ORDER BY tags, v",
      "SELECT * FROM s SPLIT tags ORDER BY v START 5",
  };
  for (const char* s : statements) {
    const std::string want = shown(store.last(s));
    ASSERT_FALSE(want.starts_with("error")) << s << ": " << want;
    EXPECT_EQ(at_small(s), want) << s;
  }
  // A random order holds every row once.
  const Result<sql::Value> shuffled = err::within_budget(kMiB, [&] { return store.last("SELECT * FROM t ORDER BY rand()"); });
  ASSERT_TRUE(shuffled.has_value()) << shuffled.error().to_string();
  const Result<sql::Value> read = store.last("SELECT * FROM t");
  ASSERT_TRUE(read.has_value());
  std::vector<sql::Value> rows = std::get<sql::Array>(shuffled->variant()).values;
  std::vector<sql::Value> each = std::get<sql::Array>(read->variant()).values;
  sql::sort_values(rows);
  sql::sort_values(each);
  EXPECT_EQ(rows, each);
}

// ---- the property: sorts and splits of random rows against the test's own ----

std::string random_text(test::StoredRng& rng) {
  static const std::string kPieces[] = {"a", "B", "file9", "file10", "\xC3\xA9", "z "};
  return test::random_pieces(rng, kPieces);
}

// A field value of any kind, as query text: the index tests' pools (numbers of mixed kinds,
// datetimes, texts, lists, objects) or any stored kind shown as text.
std::string random_field(test::StoredRng& rng, test::RandomIndexValues& pools) {
  static constexpr test::StoredValueKinds kKinds{"t", random_text, 4};
  switch (rng() % 6) {
    case 0: return pools.number();
    case 1: return pools.text();
    case 2: return pools.mixed();
    case 3: return pools.datetime();
    default: return sql::display(test::random_stored_value(rng, 2, kKinds));
  }
}

struct OrderItem {
  const char* text;  // as written after ORDER BY
  const char* path;
  bool collate = false;
  bool numeric = false;
  bool ascending = true;
};

const OrderItem kItems[] = {
    {"v", "v"},
    {"v DESC", "v", false, false, false},
    {"w.x", "w.x"},
    {"tags", "tags"},
    {"tags[0]", "tags[0]"},
    {"w COLLATE", "w", true},
    {"v NUMERIC DESC", "v", false, true, false},
    {"v COLLATE NUMERIC", "v", true, true},
    {"id", "id"},
};

// `rows` sorted stably by `items`, as ORDER BY sorts.
void sort_rows(std::vector<sql::Value>& rows, const std::vector<const OrderItem*>& items) {
  std::vector<sql::Idiom> paths;
  for (const OrderItem* o : items) paths.push_back(test::path(o->path));
  sql::stable_sort_by(rows, [&](const sql::Value& a, const sql::Value& b) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::partial_ordering r = items[i]->ascending
                                          ? sql::value_compare_at_path(a, b, paths[i].parts, items[i]->collate, items[i]->numeric)
                                          : sql::value_compare_at_path(b, a, paths[i].parts, items[i]->collate, items[i]->numeric);
      if (r == std::partial_ordering::less) return true;
      if (r == std::partial_ordering::greater) return false;
    }
    return false;
  });
}

// `rows` split at their field `field`: a row per element of a list there, none for an empty list,
// the row itself for anything else.
std::vector<sql::Value> split_rows(std::vector<sql::Value> rows, const std::string& field) {
  std::vector<sql::Value> out;
  for (sql::Value& r : rows) {
    auto& o = std::get<sql::Object>(r.variant());
    const auto at = o.entries.find(field);
    const auto* list = at == o.entries.end() ? nullptr : std::get_if<sql::Array>(&at->second.variant());
    if (list == nullptr) {
      out.push_back(std::move(r));
      continue;
    }
    for (const sql::Value& e : std::vector<sql::Value>(list->values)) {
      sql::Value c = r;
      std::get<sql::Object>(c.variant()).entries.insert_or_assign(field, e);
      out.push_back(std::move(c));
    }
  }
  return out;
}

std::string shown_rows(std::vector<sql::Value> rows) { return sql::display(sql::Value(sql::Array{std::move(rows)})); }

TEST(HeldRowsProperty, SortsAndSplitsAnswerTheRowsSortedAndSplitInTheTest) {
  for (const std::uint64_t seed : test::index_property_seeds(433, 3)) {
    test::StoredRng rng(seed);
    test::RandomIndexValues pools(seed);
    test::QueryStore store;
    // Records of every kind in v and w, lists (some empty, some not lists) in tags and more; a
    // field left out now and then.
    const int records = 40 + static_cast<int>(rng() % 80);
    for (int i = 0; i < records; ++i) {
      std::string fields = "id: " + std::to_string(i);
      if (rng() % 8 != 0) fields += ", v: " + random_field(rng, pools);
      if (rng() % 8 != 0) fields += ", w: " + (rng() % 2 == 0 ? "{ x: " + random_field(rng, pools) + " }" : random_field(rng, pools));
      for (const char* list : {"tags", "more"}) {
        std::string items;
        for (std::uint64_t n = rng() % 4; n > 0; --n) items += (items.empty() ? "" : ", ") + random_field(rng, pools);
        fields += std::string(", ") + list + ": " + (rng() % 6 == 0 ? random_field(rng, pools) : "[" + items + "]");
      }
      // A value the text cannot give back (NONE in a list, a future) leaves the record out.
      (void)store.last("CREATE t CONTENT { " + fields + " } RETURN NONE");
    }
    const Result<sql::Value> read = store.last("SELECT * FROM t");
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    const std::vector<sql::Value> all = std::get<sql::Array>(read->variant()).values;
    ASSERT_GT(all.size(), 20u) << "seed " << seed;
    for (int round = 0; round < 40; ++round) {
      std::vector<const OrderItem*> items;
      for (std::uint64_t n = rng() % 3; n > 0; --n) items.push_back(&kItems[rng() % std::size(kItems)]);
      std::vector<std::string> splits;
      for (const char* list : {"tags", "more"})
        if (rng() % 3 == 0) splits.push_back(list);
      if (items.empty() && splits.empty()) items.push_back(&kItems[0]);
      std::string statement = "SELECT * FROM t";
      std::vector<sql::Value> want = all;
      if (!splits.empty()) {
        statement += " SPLIT " + splits[0] + (splits.size() > 1 ? ", " + splits[1] : "");
        for (const std::string& s : splits) want = split_rows(std::move(want), s);
      }
      if (!items.empty()) {
        statement += " ORDER BY ";
        for (std::size_t i = 0; i < items.size(); ++i) statement += (i == 0 ? "" : ", ") + std::string(items[i]->text);
        sort_rows(want, items);
      }
      if (rng() % 4 == 0) {
        const std::size_t limit = rng() % (want.size() + 2);
        const std::size_t start = rng() % 8;
        statement += " LIMIT " + std::to_string(limit) + " START " + std::to_string(start);
        want.erase(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(std::min(start, want.size())));
        if (limit < want.size()) want.resize(limit);
      }
      const std::string expected = shown_rows(std::move(want));
      EXPECT_EQ(shown(store.last(statement)), expected)
          << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it): " << statement;
      // The same with the statement's memory past its share of the budget from its first row on,
      // so that every row is held in its stored form.
      const Result<sql::Value> compact = err::within_budget(4 * kMiB, [&] {
        const std::vector<char> ballast(kMiB + kMiB / 8, 1);
        asm volatile("" : : "r"(ballast.data()) : "memory");  // held, not left out by the compiler
        return store.last(statement);
      });
      EXPECT_EQ(shown(compact), expected)
          << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), stored rows: " << statement;
    }
  }
}

// A hold turns to the stored form once its statement passes its share; with the turn brought down
// to a small count (the rows before it held as they came, those from it on stored, the earlier
// ones stored at the turn), sorts and splits of tables of 0, 1, a count less one, the count, one
// more and several counts answer, and fail, as the rows held as they came do, and as the test
// sorts and splits them itself.
TEST(HeldRowsProperty, HoldsTurnedAtEveryCountAnswerAsRowsHeldAsTheyCame) {
  constexpr std::size_t kTurn = 6;
  for (const std::uint64_t seed : test::index_property_seeds(9127, 3)) {
    test::StoredRng rng(seed);
    test::RandomIndexValues pools(seed);
    for (const std::size_t records : {std::size_t{0}, std::size_t{1}, kTurn - 1, kTurn, kTurn + 1, 3 * kTurn + 2}) {
      test::QueryStore store;
      for (std::size_t i = 0; i < records; ++i) {
        std::string fields = "id: " + std::to_string(i);
        if (rng() % 5 != 0) fields += ", v: " + random_field(rng, pools);
        if (rng() % 5 != 0) fields += ", w: " + (rng() % 2 == 0 ? "{ x: " + random_field(rng, pools) + " }" : random_field(rng, pools));
        std::string items;
        for (std::uint64_t n = rng() % 4; n > 0; --n) items += (items.empty() ? "" : ", ") + random_field(rng, pools);
        fields += ", tags: " + (rng() % 6 == 0 ? random_field(rng, pools) : "[" + items + "]");
        // A record the text cannot give back is drawn again.
        if (!store.last("CREATE t CONTENT { " + fields + " } RETURN NONE")) --i;
      }
      const Result<sql::Value> read = store.last("SELECT * FROM t");
      ASSERT_TRUE(read.has_value()) << read.error().to_string();
      const std::vector<sql::Value> all = std::get<sql::Array>(read->variant()).values;
      ASSERT_EQ(all.size(), records);
      for (int round = 0; round < 12; ++round) {
        std::vector<const OrderItem*> items;
        for (std::uint64_t n = 1 + rng() % 2; n > 0; --n) items.push_back(&kItems[rng() % std::size(kItems)]);
        const bool split = rng() % 3 == 0;
        // Now and then a field that fails for some rows: both roads must fail alike.
        const bool failing = rng() % 6 == 0;
        std::string statement = failing ? "SELECT *, <int> v AS n FROM t" : "SELECT * FROM t";
        std::vector<sql::Value> want = all;
        if (split) {
          statement += " SPLIT tags";
          want = split_rows(std::move(want), "tags");
        }
        statement += " ORDER BY ";
        for (std::size_t i = 0; i < items.size(); ++i) statement += (i == 0 ? "" : ", ") + std::string(items[i]->text);
        sort_rows(want, items);
        if (rng() % 3 == 0) {
          const std::size_t limit = rng() % (want.size() + 3);
          const std::size_t start = rng() % 4;
          statement += " LIMIT " + std::to_string(limit) + " START " + std::to_string(start);
          want.erase(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(std::min(start, want.size())));
          if (limit < want.size()) want.resize(limit);
        }
        const std::string as_they_came = shown(store.last(statement));
        const std::string where = "seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) +
                                  " repeats it), " + std::to_string(records) + " records: " + statement;
        if (!failing) EXPECT_EQ(as_they_came, shown_rows(std::move(want))) << where;
        for (const std::size_t from : {std::size_t{0}, std::size_t{1}, kTurn - 1, kTurn, kTurn + 1}) {
          const dbs::ScopedHeldRowsStoredFrom turned(from);
          EXPECT_EQ(shown(store.last(statement)), as_they_came) << where << ", stored from row " << from;
        }
      }
    }
  }
}

}  // namespace engine_eval_statements_held_rows_test
}  // namespace tolvane::eval
