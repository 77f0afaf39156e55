// Test helper for the built-in functions: a query of one expression computed on the iteration
// fixture's store, shown as its display text or as the error's name and text.
#pragma once

#include <string>
#include <variant>

#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::test {

class BuiltinCallTest : public IterationTest {
 protected:
  std::string eval(const std::string& text) { return eval_in(ctx_, text); }
  std::string eval_in(const dbs::Context& ctx, const std::string& text) {
    auto q = syn::parse_query(text);
    if (!q) return "parse error: " + q.error().to_string();
    const auto& statements = q->value.statements;
    if (statements.size() != 1 || !std::holds_alternative<sql::Value>(statements[0])) return "not one expression";
    return shown(eval::compute(std::get<sql::Value>(statements[0]), dbs::Frame(ctx, opt_, *txn_)));
  }
  static std::string shown(const Result<sql::Value>& r) {
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    return sql::display(*r);
  }
};

}  // namespace tolvane::test
