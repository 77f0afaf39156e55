// Test helper for the path operations: paths and values written as query text, and the
// evaluation fixture around them.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/idiom.h"
#include "engine/sql/value_ops/path.h"
#include "engine/syn/entries.h"
#include "testing/compute_fixture.h"

namespace tolvane::test {

// A path in query text (a.b[0], tags[WHERE $this > 1], ->likes ...); the test fails on bad text.
inline sql::Idiom path(std::string_view text) {
  auto r = syn::parse_idiom(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? std::string() : r.error().to_string());
  return r ? std::move(*r) : sql::Idiom();
}

// A value in query text ({a: 1, b: [1, 2]}, person:1 ...).
inline sql::Value val(std::string_view text) {
  auto r = syn::parse_json(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? std::string() : r.error().to_string());
  return r ? std::move(*r) : sql::Value();
}

inline std::span<const sql::Part> parts(const sql::Idiom& i) { return i.parts; }

// A path of `n` Field parts named a, and an object nested `n` deep under a around `leaf`.
inline sql::Idiom repeated_field(std::size_t n) {
  std::vector<sql::Part> p(n, sql::Part(sql::Part::Field{sql::Ident{"a"}}));
  return sql::Idiom(std::move(p));
}
inline sql::Value nested_objects(std::size_t n, sql::Value leaf) {
  for (std::size_t i = 0; i < n; ++i) {
    sql::Object o;
    o.entries.emplace("a", std::move(leaf));
    leaf = sql::Value(std::move(o));
  }
  return leaf;
}

// The text of a result, or "error <Name>".
inline std::string shown_void(const Result<void>& r) {
  if (r) return "ok";
  return "error " + std::string(r.error().name()) + ": " + r.error().to_string();
}

}  // namespace tolvane::test
