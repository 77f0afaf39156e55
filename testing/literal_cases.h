// Test helper for the grammar rules: an outcome as one line of text, so that a rule's behaviour is
// a table of input -> line.
//   "ok <value> | <rest>"       success, the value in a short form and the unconsumed input
//   "rec <message>"             a recoverable error, rendered as the parse entries render it
//   "fail <message>"            a failure
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/iam/types/role.h"
#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/frame/render.h"

namespace tolvane::test {

std::string show(const std::string& v);
std::string show(std::string_view v);
std::string show(syn::Unit);
std::string show(char32_t c);
std::string show(std::uint64_t v);
std::string show(std::int64_t v);
std::string show(const sql::Strand& v);
std::string show(const sql::Ident& v);
std::string show(const sql::Table& v);
std::string show(const sql::Tables& v);
std::string show(const sql::Param& v);
std::string show(const sql::Number& v);
std::string show(const sql::Duration& v);
std::string show(const sql::Datetime& v);
std::string show(const sql::Uuid& v);
std::string show(const sql::Regex& v);
std::string show(const sql::Id& v);
std::string show(const sql::Thing& v);
std::string show(const sql::Bound& v);
std::string show(const sql::Range& v);
std::string show(const sql::Mock& v);
std::string show(const sql::Value& v);
std::string show(const std::vector<sql::Value>& v);
std::string show(const sql::Array& v);
std::string show(const sql::Object& v);
std::string show(const sql::Kind& v);
std::string show(const sql::Geometry& v);
std::string show(const sql::Edges& v);
std::string show(const sql::Part& v);
std::string show(const std::vector<std::string>& v);
std::string show(iam::Role v);
template <class T>
std::string show(const std::optional<T>& v) {
  return v ? show(*v) : "none";
}

// The message line of an error rendered against `whole`.
std::string error_message(const syn::ParseError& e, std::string_view whole);

template <class T>
std::string outcome_text(std::string_view whole, const syn::Outcome<T>& r) {
  if (r.has_value()) return "ok " + show(r->value) + " | " + std::string(r->rest);
  return (r.error().is_failure() ? "fail " : "rec ") + error_message(r.error().error, whole);
}

struct LiteralCase {
  std::string input;
  std::string expected;
};

// Runs `rule` on each input as a whole text and compares the outcome lines.
template <class F>
void run_table(const char* rule, F&& f, const std::vector<LiteralCase>& cases) {
  for (const LiteralCase& c : cases) {
    EXPECT_EQ(outcome_text(c.input, f(syn::Input(c.input))), c.expected) << rule << " on " << c.input;
  }
}

// The message of a recoverable Plain / Expectation error at `column` of the first line.
inline std::string rec_at(int column, std::string_view expected = {}) {
  std::string out = "rec Failed to parse query at line 1 column " + std::to_string(column);
  if (!expected.empty()) out += " expected " + std::string(expected);
  return out;
}
inline std::string fail_at(int column, std::string_view expected = {}) {
  std::string out = "fail Failed to parse query at line 1 column " + std::to_string(column);
  if (!expected.empty()) out += " expected " + std::string(expected);
  return out;
}

}  // namespace tolvane::test
