// Operator precedence and the merge that applies it. The expression grammar reads right-recursively
// (an operand, an operator, then the whole rest), so "1 + 2 * 3" arrives as 1 + (2 * 3) and
// "1 * 2 + 3" as 1 * (2 + 3); the merge pushes the new left operand down into the rest wherever
// the new operator binds at least as tightly as the one found there, which groups equal
// strengths to the left; powers alone group to the right.
//
//   Or 1, And 2, Tco 3, Nco 4, every other operator 5 (comparisons, set operators, Matches, Knn),
//   Add and Sub 6, Mul and Div 8, Pow 10
//
// Add and Sub share one strength, and so do Mul and Div, so that "10 - 2 + 3" is (10 - 2) + 3 = 11
// and "7 * 3 / 2" is (7 * 3) / 2 = 10; Pow binds tightest, so "1 + 2 ** 3" is 9, and
// "2 ** 3 ** 2" is 2 ** (3 ** 2) = 512.
#pragma once

#include <cstdint>

#include "engine/sql/fwd.h"

namespace tolvane::syn {

std::uint8_t operator_precedence(const sql::Operator& op);

// The expression for `left op right`, where `right` is what was read after the operator. Only an
// Expression value in a left slot is descended into, so a parenthesised subquery stays whole.
// Moves its arguments; never copies a subtree.
sql::Expression merge_by_precedence(sql::Expression right, sql::Value left, sql::Operator op);

}  // namespace tolvane::syn
