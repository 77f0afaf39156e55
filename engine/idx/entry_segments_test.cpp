/*
 * Checks which stored entries an equality lookup reads when numbers, or shapes with zero
 * coordinates, lie inside the value looked up. For each pair in a table, the segments are computed
 * from the looked-up value alone, the entry key is built from the stored value with
 * index_entry_key, and read_by tells whether the key falls in a segment. A pair goes through
 * equal_segments with a one-column entry, then through first_column_equal_segments with a
 * two-column one. The `filtered` flag is not looked at, so a true row says that the entry is read,
 * not that a reader keeps it.
 */
#include "engine/idx/entry_segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/idx/index_entry.h"
#include "engine/sql/text/display.h"
#include "testing/index_definition.h"

namespace tolvane::idx {
namespace engine_idx_entry_segments_test {

using sql::Number;
using sql::Value;

// The argument's type picks the number kind, int64_t here and double in f, so i(1) and f(1.0) are
// equal numbers under different entry keys.
Value i(std::int64_t v) { return Value(Number(v)); }
Value f(double v) { return Value(Number(v)); }
// `text` must be a valid decimal: the parse result is dereferenced unchecked.
Value dec(const char* text) { return Value(Number(*sql::Decimal::parse(text))); }
Value t(const char* s) { return Value(sql::Strand{s}); }
Value list(std::vector<Value> v) { return Value(sql::Array{std::move(v)}); }
sql::Object object_of(std::vector<std::pair<std::string, Value>> entries) {
  sql::Object o;
  for (auto& [k, v] : entries) o.entries.emplace(k, std::move(v));
  return o;
}
Value object(std::vector<std::pair<std::string, Value>> entries) { return Value(object_of(std::move(entries))); }
// Both record id builders use the table name "t", so two ids differ only in the key part that the
// cases vary.
Value rid(std::vector<Value> v) { return Value(sql::Thing{"t", sql::Id(sql::Array{std::move(v)})}); }
Value rid_object(std::vector<std::pair<std::string, Value>> entries) {
  return Value(sql::Thing{"t", sql::Id(object_of(std::move(entries)))});
}
Value point(double x, double y) { return Value(sql::Geometry(sql::geo::Point{x, y})); }
Value line(std::vector<sql::geo::Point> points) { return Value(sql::Geometry(sql::geo::Line{std::move(points)})); }

// Half-open like the segments: a key equal to `lower` is read, one equal to `upper` is not.
bool read_by(const std::vector<EntrySegment>& segments, const kvs::Key& key) {
  for (const EntrySegment& s : segments) {
    if (!(key < s.lower) && key < s.upper) return true;
  }
  return false;
}

struct HolderCase {
  Value looked_up;
  Value stored;
  bool read;  // whether the lookup reads the stored entry: all its equals, none with another first number
};

// A list or object holding a number reads its equals of every number kind, and passes over the
// entries whose first number cannot equal its own.
TEST(EntrySegments, HolderOfNumbersReadsOnlyEntriesOfAnEqualFirstNumber) {
  // False rows differ at or before the first number or zero coordinate: [1, 2] against [3, 2], key
  // "a" against "b". A pair such as [1, 2] and [1.0, 3], alike in the first number only, has no
  // row: it may lie in a filtered segment and be dropped by the reader later.
  const std::vector<HolderCase> cases = {
      {list({f(0.1), f(0.2)}), list({f(0.1), f(0.2)}), true},
      {list({f(0.1), f(0.2)}), list({dec("0.1"), f(0.2)}), true},
      {list({f(0.1), f(0.2)}), list({f(0.3), f(0.2)}), false},
      {list({f(0.1), f(0.2)}), list({i(5), f(0.2)}), false},
      {list({i(1), i(2)}), list({f(1.0), i(2)}), true},
      {list({i(1), i(2)}), list({dec("1.00"), f(2.0)}), true},
      {list({i(1), i(2)}), list({i(3), i(2)}), false},
      {list({i(1), i(2)}), list({f(1.5), i(2)}), false},
      {list({i(1), i(2)}), list({dec("2"), i(2)}), false},
      {object({{"a", t("x")}, {"b", i(1)}}), object({{"a", t("x")}, {"b", f(1.0)}}), true},
      {object({{"a", t("x")}, {"b", i(1)}}), object({{"a", t("x")}, {"b", dec("1")}}), true},
      {object({{"a", t("x")}, {"b", i(1)}}), object({{"a", t("x")}, {"b", i(2)}}), false},
      {list({t("t"), list({f(1.5)})}), list({t("t"), list({dec("1.5")})}), true},
      {list({t("t"), list({f(1.5)})}), list({t("t"), list({f(2.5)})}), false},
      // Record ids holding numbers, and shapes holding zeros of either sign.
      {rid({i(1), i(2)}), rid({f(1.0), i(2)}), true},
      {rid({i(1), i(2)}), rid({dec("1.00"), f(2.0)}), true},
      {rid({i(1), i(2)}), rid({i(3), i(2)}), false},
      {rid_object({{"a", i(1)}}), rid_object({{"a", dec("1")}}), true},
      {rid_object({{"a", i(1)}}), rid_object({{"b", i(1)}}), false},
      {list({rid({dec("1")})}), list({rid({i(1)})}), true},
      {rid({rid({f(2.0)})}), rid({rid({i(2)})}), true},
      {point(0.0, 1.0), point(-0.0, 1.0), true},
      {point(-0.0, 1.0), point(0.0, 1.0), true},
      {point(0.0, 1.0), point(0.5, 1.0), false},
      {point(1.0, -0.0), point(1.0, 0.0), true},
      {line({{1, 1}, {0.0, 2}}), line({{1, 1}, {-0.0, 2}}), true},
      {line({{1, 1}, {0.0, 2}}), line({{1, 3}, {-0.0, 2}}), false},
      {list({t("a"), point(-0.0, -0.0)}), list({t("a"), point(0.0, 0.0)}), true},
      {rid({point(0.0, 3)}), rid({point(-0.0, 3)}), true},
  };
  const sql::DefineIndexStatement plain = test::person_index("v", sql::Index::Idx{});
  const sql::DefineIndexStatement unique = test::person_index("u", sql::Index::Uniq{});
  // Goes into the plain index's key only; the unique index's key is built with a null id.
  const sql::Id id{std::int64_t{1}};
  for (const HolderCase& c : cases) {
    const std::string label = sql::display(c.looked_up) + " / " + sql::display(c.stored);
    const Value fd[] = {c.stored};
    // The second value makes the key go on after the first column, which the first-column segments
    // must still cover.
    const Value two[] = {c.stored, t("second")};
    const auto by_value = equal_segments(IndexPlace{"test", "test", plain}, c.looked_up);
    // Fatal, since the next line dereferences the result.
    ASSERT_TRUE(by_value.has_value()) << label;
    EXPECT_EQ(read_by(*by_value, index_entry_key("test", "test", plain, fd, &id).value()), c.read) << label;
    const auto by_first = first_column_equal_segments(IndexPlace{"test", "test", unique}, c.looked_up);
    ASSERT_TRUE(by_first.has_value()) << label;
    EXPECT_EQ(read_by(*by_first, index_entry_key("test", "test", unique, two, nullptr).value()), c.read) << label;
  }
}

}  // namespace engine_idx_entry_segments_test
}  // namespace tolvane::idx
