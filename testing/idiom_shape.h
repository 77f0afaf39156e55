// Test helper for the path grammar: an idiom, a part or a graph step as one short line, and a rule's
// outcome as "ok <shape> | <rest>" or "rec|fail <message>", followed by " ~ <explanation>" when the
// error carries one.
//
//   name              a field          *  $  ...        all, last, flatten
//   [0]  [1.5f]       an index         where(x > 1)     a condition
//   v:strand("k")  v:param($p)  v:idiom(b.c)            a computed key
//   start(person:1)   the value a path starts from
//   ->[likes,follows] where(x) as(friends)              a graph step
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::test {

std::string shape(const sql::Idiom& idiom);
std::string shape(const sql::Part& part);
std::string shape(const sql::Graph& graph);
std::string shape(const std::vector<sql::Part>& parts);
// An Idiom value as its shape, any other value as its text.
std::string shape(const sql::Value& value);

// The explanation an error carries, or nothing.
std::string_view explanation_of(const syn::ParseError& e);
std::string error_line(const syn::Fault& fault, std::string_view whole);

template <class T>
std::string shape_outcome(std::string_view whole, const syn::Outcome<T>& r) {
  if (r.has_value()) return "ok " + shape(r->value) + " | " + std::string(r->rest);
  return error_line(r.error(), whole);
}

struct ShapeCase {
  std::string input;
  std::string expected;
};

template <class F>
void run_shapes(const char* rule, F&& f, const std::vector<ShapeCase>& cases) {
  for (const ShapeCase& c : cases) {
    EXPECT_EQ(shape_outcome(c.input, f(syn::Input(c.input))), c.expected) << rule << " on " << c.input;
  }
}

}  // namespace tolvane::test
