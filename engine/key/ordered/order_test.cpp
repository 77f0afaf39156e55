// Byte order of encodings is value order: for integers, floats, texts, arrays and record ids,
// every pair of many generated values compares the same way as bytes and as values. The expected
// value order is built here directly from the values' own rules.
#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "engine/key/ordered/test_support.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/thing.h"

namespace tolvane::key::ordered {
namespace engine_key_ordered_order_test {

constexpr int kSamples = 300;

KeyBytes encode(const sql::Value& v) {
  KeyBytes out;
  EXPECT_TRUE(value_ordered_write(v, out).has_value());
  return out;
}

int sign(std::strong_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }
int byte_sign(const KeyBytes& a, const KeyBytes& b) {
  return sign(std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end()));
}

// Checks every pair: the bytes compare as `expected` says the values do.
template <class T, class ToValue, class Cmp>
void check_pairs(const std::vector<T>& xs, ToValue to_value, Cmp expected) {
  std::vector<KeyBytes> keys;
  keys.reserve(xs.size());
  for (const T& x : xs) keys.push_back(encode(to_value(x)));
  for (std::size_t i = 0; i < xs.size(); ++i) {
    for (std::size_t j = 0; j < xs.size(); ++j) {
      const int want = expected(xs[i], xs[j]);
      if (want == 2) continue;  // the pair is outside what the property claims
      ASSERT_EQ(byte_sign(keys[i], keys[j]), want) << testing::to_hex(keys[i]) << " vs " << testing::to_hex(keys[j]);
    }
  }
}

sql::Value int_value(std::int64_t i) { return sql::Value(sql::Number{i}); }

TEST(OrderedKeyOrder, IntegersSortNumerically) {
  std::mt19937_64 rng(7);
  std::vector<std::int64_t> xs = {std::numeric_limits<std::int64_t>::min(), -1, 0, 1,
                                  std::numeric_limits<std::int64_t>::max(), -256, 255, 256};
  for (int i = 0; i < kSamples; ++i) {
    const std::uint64_t r = rng();
    xs.push_back(static_cast<std::int64_t>(i % 2 ? r : r >> (r % 64)));
  }
  check_pairs(xs, int_value, [](std::int64_t a, std::int64_t b) { return sign(a <=> b); });
}

TEST(OrderedKeyOrder, FloatsSortByTheTotalOrder) {
  std::mt19937_64 rng(11);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs = {-inf, -2.0, -1.0, -0.0, 0.0, 1.0, 2.0, inf,
                            std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  std::uniform_real_distribution<double> small(-1000.0, 1000.0);
  std::uniform_int_distribution<int> exponent(-1070, 1023);
  for (int i = 0; i < kSamples; ++i) {
    xs.push_back(i % 2 ? small(rng) : std::ldexp(small(rng), exponent(rng)));
  }
  // -0.0 before 0.0; NaN with its sign bit clear above +inf, with it set below -inf.
  check_pairs(xs, [](double d) { return sql::Value(sql::Number{d}); },
              [](double a, double b) { return sign(std::strong_order(a, b)); });
}

std::string random_text(std::mt19937_64& rng) {
  static const std::vector<std::string> pieces = {"a", "b", "ab", "z", "A", " ", "~", "\x01", "\x7f",
                                                  "é", "ü", "✓", "😀", "0", "9"};
  std::string s;
  const std::size_t n = rng() % 5;
  for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

TEST(OrderedKeyOrder, TextsSortByTheirBytes) {
  std::mt19937_64 rng(13);
  std::vector<std::string> xs = {"", "a", "ab", "b", "ba", "\x01", "é"};
  for (int i = 0; i < kSamples; ++i) xs.push_back(random_text(rng));
  // std::string compares as unsigned bytes, a proper prefix first.
  check_pairs(xs, [](const std::string& s) { return sql::Value(sql::Strand{s}); },
              [](const std::string& a, const std::string& b) { return sign(a <=> b); });
}

// Arrays compare element by element; where one array is a proper prefix of the other, value order
// puts the shorter first but the encoding cannot (see ArraysThatArePrefixes), so those pairs are
// outside the property.
TEST(OrderedKeyOrder, ArraysSortElementByElement) {
  std::mt19937_64 rng(17);
  std::vector<std::vector<std::int64_t>> xs = {{1}, {1, 2}, {2}, {1, 3}, {-1, 5}};
  for (int i = 0; i < kSamples; ++i) {
    std::vector<std::int64_t> a(1 + rng() % 4);
    for (auto& e : a) e = static_cast<std::int64_t>(rng() % 7) - 3;
    xs.push_back(a);
  }
  auto to_value = [](const std::vector<std::int64_t>& a) {
    sql::Array arr;
    for (std::int64_t e : a) arr.values.push_back(int_value(e));
    return sql::Value(arr);
  };
  check_pairs(xs, to_value, [](const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return sign(a[i] <=> b[i]);
    return a.size() == b.size() ? 0 : 2;
  });
}

TEST(OrderedKeyOrder, ArraysThatArePrefixesSortAfterTheirExtensions) {
  // The terminator 0x01 of [1] meets the 0x00 that begins the 2 of [1, 2]: stored keys rely on it.
  const KeyBytes one = encode(sql::Value(sql::Array{{int_value(1)}}));
  const KeyBytes one_two = encode(sql::Value(sql::Array{{int_value(1), int_value(2)}}));
  EXPECT_LT(one_two, one);
  // Raw lists of texts beginning above 0x01 do put the shorter first (a Record kind's tables).
  KeyBytes a, ab;
  ASSERT_TRUE(kind_ordered_write(sql::Kind{sql::Kind::Record{{sql::Table{"a"}}}}, a).has_value());
  ASSERT_TRUE(kind_ordered_write(sql::Kind{sql::Kind::Record{{sql::Table{"a"}, sql::Table{"b"}}}}, ab).has_value());
  EXPECT_LT(a, ab);
}

struct RecordId {
  std::string tb;
  std::variant<std::int64_t, std::string> id;
};

TEST(OrderedKeyOrder, RecordIdsSortByTableThenIdKindThenId) {
  std::mt19937_64 rng(19);
  const std::vector<std::string> tables = {"a", "ab", "b", "person", "room"};
  std::vector<RecordId> xs = {{"room", std::int64_t{-1}}, {"room", std::int64_t{0}}, {"room", std::string("")},
                              {"room", std::string("abc")}, {"roo", std::string("x")}};
  for (int i = 0; i < kSamples; ++i) {
    RecordId r{tables[rng() % tables.size()], std::int64_t{0}};
    if (rng() % 2) {
      r.id = static_cast<std::int64_t>(rng()) >> (rng() % 60);
    } else {
      r.id = random_text(rng);
    }
    xs.push_back(r);
  }
  auto to_value = [](const RecordId& r) {
    sql::Id id = std::holds_alternative<std::int64_t>(r.id) ? sql::Id{std::get<std::int64_t>(r.id)}
                                                            : sql::Id{std::get<std::string>(r.id)};
    return sql::Value(sql::Thing{r.tb, std::move(id)});
  };
  check_pairs(xs, to_value, [](const RecordId& a, const RecordId& b) {
    if (a.tb != b.tb) return sign(a.tb <=> b.tb);
    if (a.id.index() != b.id.index()) return sign(a.id.index() <=> b.id.index());  // numbers before texts
    if (a.id.index() == 0) return sign(std::get<0>(a.id) <=> std::get<0>(b.id));
    return sign(std::get<1>(a.id) <=> std::get<1>(b.id));
  });
}

TEST(OrderedKeyOrder, VariantAndKindIndexesDecideFirst) {
  // Ints before floats before decimals whatever their values; then the other variants in order.
  const std::vector<sql::Value> ascending = {
      sql::Value(),
      sql::Value(sql::Value::Null{}),
      sql::Value(false),
      sql::Value(true),
      int_value(std::numeric_limits<std::int64_t>::max()),
      sql::Value(sql::Number{-1e300}),
      sql::Value(sql::Number{*sql::Decimal::from_str("-5")}),
      sql::Value(sql::Strand{""}),
      sql::Value(sql::Duration{0, 1}),
      sql::Value(sql::Duration{1, 0}),
      sql::Value(sql::Array{}),
      sql::Value(sql::Object{}),
      sql::Value(sql::Thing{"a", sql::Id{std::int64_t{1}}}),
      sql::Value(sql::Thing{"a", sql::Id{std::string("1")}}),
      sql::Value(sql::Thing{"a", sql::Id{sql::Array{}}}),
      sql::Value(sql::Thing{"a", sql::Id{sql::Object{}}}),
      sql::Value(sql::Thing{"a", sql::Id{sql::Gen::Rand}}),
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(encode(ascending[i]), encode(ascending[i + 1])) << i;
  }
  // An object sorts before the same object with a further entry.
  sql::Object a1, a1b1;
  a1.entries.emplace("a", int_value(1));
  a1b1 = a1;
  a1b1.entries.emplace("b", int_value(1));
  EXPECT_LT(encode(sql::Value(a1)), encode(sql::Value(a1b1)));
}

}  // namespace engine_key_ordered_order_test
}  // namespace tolvane::key::ordered
