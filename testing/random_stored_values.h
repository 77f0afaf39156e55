// Random values of every stored kind, for the tests that hold a road reading records' stored bytes
// against the road reading the values those bytes decode to: the plain kinds most often, lists and
// objects nested a little, a future a read computes, and lists nested about as deep as the stored
// form reads. Each test draws its own texts and names its own table.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/value/value.h"

namespace tolvane::test {

using StoredRng = std::mt19937_64;

// Up to three of `pieces` one after another.
inline std::string random_pieces(StoredRng& rng, std::span<const std::string> pieces) {
  std::string out;
  for (std::uint64_t n = rng() % 4; n > 0; --n) out += pieces[rng() % pieces.size()];
  return out;
}

// `levels` lists around a number.
inline sql::Value nested_lists(int levels) {
  sql::Value v(sql::Number(std::int64_t{1}));
  for (int i = 0; i < levels; ++i) v = sql::Value(sql::Array{{std::move(v)}});
  return v;
}

// What a test's random values are made of.
struct StoredValueKinds {
  std::string_view table;                // of the record ids and of the table value
  std::string (*text)(StoredRng&);       // the texts, object keys and text ids
  int deepest_short = 4;                 // the deepest lists stop up to this many levels short of the stored form's
};

// How many kinds random_stored_value draws from, one as likely as another.
inline constexpr std::uint64_t kStoredValueKinds = 18;

// A value of any stored kind, lists and objects nested at most `depth` more.
inline sql::Value random_stored_value(StoredRng& rng, int depth, const StoredValueKinds& kinds) {
  switch (rng() % kStoredValueKinds) {
    case 0: return sql::Value(sql::Value::None{});
    case 1: return sql::Value(sql::Value::Null{});
    case 2: return sql::Value(rng() % 2 == 0);
    case 3: {
      static const std::int64_t kInts[] = {0, 1, -1, 255, 256, 554, 65535, 65536, -129, INT64_MAX, INT64_MIN};
      return sql::Value(sql::Number(kInts[rng() % std::size(kInts)]));
    }
    case 4: {
      static const double kFloats[] = {0.5, 2.0, -0.0, 1e39, 3.4028235e38, 1e-46, 0.1};
      return sql::Value(sql::Number(kFloats[rng() % std::size(kFloats)]));
    }
    case 5:
    case 6: return sql::Value(sql::Strand{kinds.text(rng)});
    case 7: {
      sql::Array a;
      if (depth > 0)
        for (std::uint64_t n = rng() % 3; n > 0; --n) a.values.push_back(random_stored_value(rng, depth - 1, kinds));
      return sql::Value(std::move(a));
    }
    case 8: {
      sql::Object o;
      if (depth > 0)
        for (std::uint64_t n = rng() % 3; n > 0; --n)
          o.entries.insert_or_assign(kinds.text(rng), random_stored_value(rng, depth - 1, kinds));
      return sql::Value(std::move(o));
    }
    case 9: return sql::Value(sql::Thing{std::string(kinds.table), sql::Id(kinds.text(rng))});
    case 10: return sql::Value(sql::Thing{std::string(kinds.table), sql::Id(static_cast<std::int64_t>(rng() % 100))});
    case 11: return sql::Value(sql::Datetime{1700000000, 5});
    case 12: return sql::Value(sql::Duration{3, 0});
    case 13: return sql::Value(sql::Uuid{});
    case 14: return sql::Value(sql::Bytes{{1, 2, 3}});
    case 15: return sql::Value(sql::Table{std::string(kinds.table)});
    case 16: return sql::Value(sql::Future{sql::Block(std::vector<sql::Entry>{sql::Entry(std::in_place_index<0>, sql::Value(true))})});
    default: {
      const auto shortest = static_cast<int>(sql::stored::kStoredFormLevels) - kinds.deepest_short;
      return nested_lists(shortest + static_cast<int>(rng() % static_cast<std::uint64_t>(kinds.deepest_short)));
    }
  }
}

}  // namespace tolvane::test
