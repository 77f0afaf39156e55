// Test helper for the path operations: paths and values written as query text, and the
// evaluation fixture around them.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value_ops/path.h"
#include "engine/syn/frame/entries.h"
#include "testing/compute_fixture.h"

namespace tolvane::test {

// A path in query text (a.b[0], tags[WHERE $this > 1], ->likes ...); the test fails on bad text.
// A path that starts with a bracket is read after a placeholder first part, which is dropped.
inline sql::Idiom path(std::string_view text) {
  const bool bracket = !text.empty() && text.front() == '[';
  const std::string full = bracket ? "x" + std::string(text) : std::string(text);
  auto r = syn::parse_idiom(full);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? std::string() : r.error().to_string());
  if (!r) return sql::Idiom();
  if (bracket) r->parts.erase(r->parts.begin());
  return std::move(*r);
}

// Test values are shallow: NONE written in the text is read as a marker text and put back here.
inline void restore_none(sql::Value& v) {
  if (auto* s = std::get_if<sql::Strand>(&v.variant()); s && s->value == "__none__") {
    v = sql::Value();
  } else if (auto* a = std::get_if<sql::Array>(&v.variant())) {
    for (sql::Value& e : a->values) restore_none(e);
  } else if (auto* o = std::get_if<sql::Object>(&v.variant())) {
    for (auto& [k, e] : o->entries) restore_none(e);
  }
}

// A value in query text ({a: 1, b: [1, 2]}, person:1, NONE ...).
inline sql::Value val(std::string_view text) {
  std::string t(text);
  for (std::size_t at; (at = t.find("NONE")) != std::string::npos;) t.replace(at, 4, "'__none__'");
  auto r = syn::parse_json(t);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? std::string() : r.error().to_string());
  if (!r) return sql::Value();
  restore_none(*r);
  return std::move(*r);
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
