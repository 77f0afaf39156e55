// Test helpers for the expression grammar: a value as a tree with every binary expression in
// parentheses ("(1 + (2 * 3))"), and the name of a value's variant ("Idiom", "Table" ...), so that
// how a text was read is one short line.
#pragma once

#include <string>
#include <string_view>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::test {

std::string tree(const sql::Value& v);
std::string_view variant_name(const sql::Value& v);
// The operator's variant name with its payload: "Add", "Matches(2)", "Knn(3, EUCLIDEAN)".
std::string operator_name(const sql::Operator& op);

// "<variant> <tree> | <rest>" on success, else "rec <message>" or "fail <message>".
std::string read_as(std::string_view whole, const syn::Outcome<sql::Value>& r);

}  // namespace tolvane::test
