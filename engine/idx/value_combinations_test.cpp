/*
 * Checks the walk of ValueCombinations against a table of index definitions and column values. The
 * walk helper parses both from query text, runs next() until it gives none, and returns the
 * combinations as text in the order they came.
 */
#include "engine/idx/value_combinations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::idx {
namespace engine_idx_value_combinations_test {

// The combinations of the index's columns over the given column values (literals), as texts.
std::vector<std::string> walk(std::string_view define, std::vector<std::string_view> values) {
  auto q = syn::parse_query(define);
  EXPECT_TRUE(q.has_value()) << define;
  const auto def = std::get<sql::DefineIndexStatement>(std::get<sql::DefineStatement>(q->value.statements.at(0)));
  std::vector<sql::Value> cols;
  for (auto v : values) {
    // A bare literal is not a statement, so it is wrapped in RETURN and the value is taken back
    // out of the parsed statement.
    auto r = syn::parse_query("RETURN " + std::string(v));
    EXPECT_TRUE(r.has_value()) << v;
    cols.push_back(std::get<sql::OutputStatement>(r->value.statements.at(0)).what);
  }
  // The column paths come from the parsed definition, so "a..." carries the flatten part that the
  // constructor looks for.
  ValueCombinations c(std::move(cols), def.cols);
  std::vector<std::string> out;
  while (auto fd = c.next()) out.push_back(sql::display(sql::Value(sql::Array{std::move(*fd)})));
  return out;
}

struct CombinationCase {
  const char* define;
  std::vector<std::string_view> values;
  // In walk order: the vectors are compared element by element, so a reordered walk fails too.
  std::vector<std::string> expected;
};

TEST(ValueCombinationsTest, Table) {
  // Columns with n1, n2, ... contributions give 1 + (n1 - 1) + (n2 - 1) + ... entries. For [1, 2],
  // 's' and [7, 8, 9] that is 1 + 1 + 0 + 2 = 4. Equal elements are not merged, so [1, 1] gives
  // two entries.
  const std::vector<CombinationCase> cases = {
      {"DEFINE INDEX i ON t FIELDS a", {"'x'"}, {"['x']"}},
      {"DEFINE INDEX i ON t FIELDS a", {"[1, 2, 3]"}, {"[1]", "[2]", "[3]"}},
      {"DEFINE INDEX i ON t FIELDS a...", {"[1, 2, 3]"}, {"[[1, 2, 3]]"}},
      {"DEFINE INDEX i ON t FIELDS a", {"[]"}, {"[NULL]"}},
      {"DEFINE INDEX i ON t FIELDS a", {"NONE"}, {"[NONE]"}},
      {"DEFINE INDEX i ON t FIELDS a", {"[1, 1]"}, {"[1]", "[1]"}},
      // One column moves at a time and none goes back: three entries, not the four pairs.
      {"DEFINE INDEX i ON t FIELDS a, b", {"['a', 'b']", "['x', 'y']"}, {"['a', 'x']", "['b', 'x']", "['b', 'y']"}},
      {"DEFINE INDEX i ON t FIELDS a, b, c",
       {"[1, 2]", "'s'", "[7, 8, 9]"},
       {"[1, 's', 7]", "[2, 's', 7]", "[2, 's', 8]", "[2, 's', 9]"}},
      {"DEFINE INDEX i ON t FIELDS a, b", {"['x']", "'s'"}, {"['x', 's']"}},
      {"DEFINE INDEX i ON t FIELDS a, b, c", {"1", "[2, 3]", "[]"}, {"[1, 2, NULL]", "[1, 3, NULL]"}},
  };
  for (const auto& c : cases) EXPECT_EQ(walk(c.define, c.values), c.expected) << c.define;
}

}  // namespace engine_idx_value_combinations_test
}  // namespace tolvane::idx
