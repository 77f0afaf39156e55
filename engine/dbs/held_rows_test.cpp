// Property: a hold's sort, which compares small keys of what each ORDER BY item reaches and the
// values only where the keys tell nothing, answers as the ordinary road, a stable sort comparing
// the rows themselves along each item's path. Random rows of every kind (integers at both ends,
// floats with -0, NaN and infinities, numbers of different kinds that are equal, decimals, texts
// alike in their first eight bytes or ending in NUL, NONE, NULL, flags, lists, objects, fields
// left out, now and then a row that is no object) are sorted by one to three items, either way,
// with COLLATE and NUMERIC, at counts around the sort's runs of 16 (0, 1, 15, 16, 17, several),
// held as they came or turned to the stored form at the first row, the second, the middle or the
// last, kept to a top count as a LIMIT keeps them (the ordinary road kept so too), and handed on
// whole, from a START, or a page.
// The seeds and the budget: testing/property_tests.md.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/dbs/held_rows.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/decimal.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare_path.h"
#include "testing/path_fixture.h"
#include "testing/random_index_values.h"
#include "testing/random_stored_values.h"

namespace tolvane::dbs {
namespace engine_dbs_held_rows_test {

using sql::Value;

// Pieces of texts that share their first eight bytes or not, end in NUL or not, and differ by
// case, accent, digits (NUMERIC) and marks (COLLATE).
std::string random_text(test::StoredRng& rng) {
  static const std::string kPieces[] = {"prefix-a", "prefix-b", "Prefix-A", "a", "B", "\xC3\xA9", "file9",
                                        "file10", std::string(1, '\0'), "z ", "12345678", "-"};
  return test::random_pieces(rng, kPieces);
}

Value random_number(test::StoredRng& rng) {
  static const std::int64_t kInts[] = {0, 1, -1, 2, INT64_MAX, INT64_MIN, std::int64_t{1} << 53, (std::int64_t{1} << 53) + 1};
  static const double kFloats[] = {0.0, -0.0, 1.0, 2.0, -1.0, -1.5, -2.5, 9007199254740992.0, 1e300, -1e300,
                                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  switch (rng() % 4) {
    case 0: return Value(sql::Number(kInts[rng() % std::size(kInts)]));
    case 1:
    case 2: return Value(sql::Number(kFloats[rng() % std::size(kFloats)]));
    default: return Value(sql::Number(sql::Decimal::from_i64(static_cast<std::int64_t>(rng() % 4) - 1)));
  }
}

// What an item reaches: numbers and texts most often.
Value random_part(test::StoredRng& rng, test::RandomIndexValues& pools) {
  static constexpr test::StoredValueKinds kKinds{"t", random_text, 4};
  switch (rng() % 12) {
    case 0:
    case 1:
    case 2: return random_number(rng);
    case 3:
    case 4: return Value(sql::Strand{random_text(rng)});
    case 5: return Value(Value::None{});
    case 6: return Value(Value::Null{});
    case 7: return Value(rng() % 2 == 0);
    case 8: return test::val(pools.number());
    case 9: return test::val(pools.mixed());
    case 10: {
      sql::Array a;
      for (std::uint64_t n = rng() % 3; n > 0; --n) a.values.push_back(rng() % 2 == 0 ? random_number(rng) : Value(sql::Strand{random_text(rng)}));
      return Value(std::move(a));
    }
    default: return test::random_stored_value(rng, 1, kKinds);
  }
}

// One of the values whose keys order by their words alone: a float (f), an integer (i) or either
// (m, whose two kinds' words do not meet) most often, else NONE, NULL or a flag.
enum class Words { Floats, Integers, Both };
Value random_word_value(test::StoredRng& rng, Words words) {
  static const std::int64_t kInts[] = {0, 1, -1, 2, 3, INT64_MAX, INT64_MIN};
  static const double kFloats[] = {0.0, -0.0, 1.0, -1.0, -2.5, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                   -std::numeric_limits<double>::quiet_NaN()};
  switch (rng() % 8) {
    case 0: return Value(Value::None{});
    case 1: return Value(Value::Null{});
    case 2: return Value(rng() % 2 == 0);
    default: {
      const bool floats = words == Words::Floats || (words == Words::Both && rng() % 2 == 0);
      return floats ? Value(sql::Number(kFloats[rng() % std::size(kFloats)])) : Value(sql::Number(kInts[rng() % std::size(kInts)]));
    }
  }
}

// Row `i`: an object of id, v, w (an object around x, or anything), tags, name (a text), n (a
// number), f, i and m (random_word_value), each but id left out now and then; one in twenty is no
// object at all.
Value random_row(test::StoredRng& rng, test::RandomIndexValues& pools, int i) {
  if (rng() % 20 == 0) return random_part(rng, pools);
  sql::Object o;
  o.entries.insert_or_assign("id", Value(sql::Number(std::int64_t{i % 7})));
  if (rng() % 8 != 0) o.entries.insert_or_assign("v", random_part(rng, pools));
  if (rng() % 8 != 0) {
    if (rng() % 3 != 0) {
      sql::Object w;
      if (rng() % 6 != 0) w.entries.insert_or_assign("x", random_part(rng, pools));
      o.entries.insert_or_assign("w", Value(std::move(w)));
    } else {
      o.entries.insert_or_assign("w", random_part(rng, pools));
    }
  }
  if (rng() % 8 != 0) {
    sql::Array tags;
    for (std::uint64_t n = rng() % 3; n > 0; --n) tags.values.push_back(random_part(rng, pools));
    o.entries.insert_or_assign("tags", Value(std::move(tags)));
  }
  if (rng() % 8 != 0) o.entries.insert_or_assign("name", Value(sql::Strand{random_text(rng)}));
  if (rng() % 8 != 0) o.entries.insert_or_assign("n", random_number(rng));
  if (rng() % 8 != 0) o.entries.insert_or_assign("f", random_word_value(rng, Words::Floats));
  if (rng() % 8 != 0) o.entries.insert_or_assign("i", random_word_value(rng, Words::Integers));
  if (rng() % 8 != 0) o.entries.insert_or_assign("m", random_word_value(rng, Words::Both));
  return Value(std::move(o));
}

struct Item {
  const char* path;
  bool ascending = true;
  bool collate = false;
  bool numeric = false;
};

const Item kItems[] = {
    {"v"},         {"v", false},          {"w.x"},         {"w.x", false},           {"tags"},
    {"tags[0]"},   {"v", true, true},     {"v", false, false, true},  {"v", true, true, true},
    {"name"},      {"name", false, true}, {"id", false},   {"w"},                    {"n"},
    {"n", false},  {"f"},                 {"f", false},    {"i"},                    {"i", false},
    {"m"},         {"m", false},
};

sql::Orders orders_of(const std::vector<const Item*>& items) {
  sql::Orders out;
  for (const Item* i : items) out.orders.push_back(sql::Order{test::path(i->path), false, i->collate, i->numeric, i->ascending});
  return out;
}

// The ordinary road: the rows compared whole along each item's path, stably.
std::vector<Value> sorted_by_values(std::vector<Value> rows, const sql::Orders& orders) {
  sql::stable_sort_by(rows, [&](const Value& a, const Value& b) {
    for (const sql::Order& o : orders.orders) {
      const std::partial_ordering r = o.direction ? sql::value_compare_at_path(a, b, o.order.parts, o.collate, o.numeric)
                                                  : sql::value_compare_at_path(b, a, o.order.parts, o.collate, o.numeric);
      if (r == std::partial_ordering::less) return true;
      if (r == std::partial_ordering::greater) return false;
    }
    return false;
  });
  return rows;
}

std::string shown(const std::vector<Value>& rows) { return sql::display(Value(sql::Array{rows})); }

TEST(HeldRowsProperty, KeyedSortsAnswerAsTheRowsComparedAlongTheirPaths) {
  for (const std::uint64_t seed : test::index_property_seeds(8117, 3)) {
    test::StoredRng rng(seed);
    test::RandomIndexValues pools(seed);
    for (const int count : {0, 1, 15, 16, 17, 40, 100}) {
      std::vector<Value> rows;
      for (int i = 0; i < count; ++i) rows.push_back(random_row(rng, pools, i));
      const auto n = static_cast<std::size_t>(count);
      for (const std::optional<std::size_t> turn :
           {std::optional<std::size_t>(), std::optional<std::size_t>(0), std::optional<std::size_t>(1),
            std::optional<std::size_t>(n / 2), std::optional<std::size_t>(n > 0 ? n - 1 : 0)}) {
        for (int round = 0; round < 6; ++round) {
          std::vector<const Item*> items;
          for (std::uint64_t k = 1 + rng() % 3; k > 0; --k) items.push_back(&kItems[rng() % std::size(kItems)]);
          const sql::Orders orders = orders_of(items);
          // Whole, or cut by a START, a LIMIT, or both; a cut one with a LIMIT keeps its top rows
          // as it goes, as the statement does.
          const bool whole = rng() % 3 == 0;
          const std::size_t start = whole || rng() % 2 == 0 ? 0 : rng() % (n + 2);
          const std::optional<std::size_t> limit =
              whole || rng() % 3 == 0 ? std::optional<std::size_t>() : std::optional<std::size_t>(1 + rng() % (n / 2 + 2));
          const bool given = rng() % 4 == 0;  // the answer's list holds a row already

          // The ordinary road keeps its top rows the same way: where numbers of different kinds
          // meet, the order is not transitive, and which rows a cut keeps depends on when it cuts.
          const std::optional<std::size_t> keep = limit ? std::optional<std::size_t>(*limit + start) : std::nullopt;
          std::vector<Value> want;
          for (const Value& r : rows) {
            want.push_back(r);
            if (keep && want.size() >= 2 * *keep) {
              want = sorted_by_values(std::move(want), orders);
              want.resize(*keep);
            }
          }
          want = sorted_by_values(std::move(want), orders);
          want.erase(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(std::min(start, want.size())));
          if (limit && *limit < want.size()) want.resize(*limit);
          if (given) want.insert(want.begin(), Value(sql::Strand{"given"}));

          std::optional<ScopedHeldRowsStoredFrom> turned;
          if (turn) turned.emplace(*turn);
          HeldRows held(&orders, whole);
          for (const Value& r : rows) {
            held.add(r);
            if (keep && held.size() >= 2 * *keep) {
              held.sort();
              held.keep_first(*keep);
            }
          }
          held.sort();
          std::vector<Value> got;
          if (given) got.push_back(Value(sql::Strand{"given"}));
          const std::size_t to = limit ? std::min(held.size(), start + *limit) : held.size();
          ASSERT_TRUE(held.hand_on(got, std::min(start, held.size()), to).has_value());

          std::string order;
          for (const Item* i : items) {
            order += std::string(order.empty() ? "" : ", ") + i->path + (i->collate ? " COLLATE" : "") +
                     (i->numeric ? " NUMERIC" : "") + (i->ascending ? "" : " DESC");
          }
          EXPECT_EQ(shown(got), shown(want))
              << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), " << count << " rows ORDER BY "
              << order << (whole ? " whole" : "") << " START " << start << " LIMIT "
              << (limit ? std::to_string(*limit) : "none") << ", stored from row "
              << (turn ? std::to_string(*turn) : "none") << (given ? ", after a row given" : "");
        }
      }
    }
  }
}

// Rows that are mostly one long text, sorted by it, are held as they came, with nothing of them
// copied to weigh them: beside the rows, a hold takes about one row's stored form (where it writes
// each row to weigh it); one cut to its top row, as a LIMIT 1 keeps, lets go of each row it drops.
TEST(HeldRows, RowsOfOneLongTextSortedByItHoldLittleBesideThem) {
  constexpr std::int64_t kText = 100000;
  const sql::Orders orders = orders_of({&kItems[0]});  // v
  const auto row = [&](int i) {
    sql::Object o;
    o.entries.insert_or_assign("id", Value(sql::Number(std::int64_t{i})));
    o.entries.insert_or_assign("v", Value(sql::Strand{std::string(kText, static_cast<char>('a' + i * 3 % 8))}));
    return Value(std::move(o));
  };
  std::vector<Value> got;
  {
    rt::MemoryAccount account(std::uint64_t{1} << 40);
    ASSERT_TRUE(account.owns());
    const ScopedHeldRowsStoredFrom turned(0);
    HeldRows held(&orders);
    for (int i = 0; i < 8; ++i) {
      held.add(row(i));
      if (held.size() >= 2) {
        held.sort();
        held.keep_first(1);
      }
    }
    // Two rows held at most, and one stored form.
    EXPECT_LT(account.peak(), 4 * kText);
    // One row and one stored form.
    EXPECT_LT(account.held(), 5 * kText / 2);
    held.sort();
    ASSERT_TRUE(held.hand_on(got, 0, 1).has_value());
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(sql::display(std::get<sql::Object>(got[0].variant()).entries.at("id")), "0");
}

}  // namespace engine_dbs_held_rows_test
}  // namespace tolvane::dbs
