// The value operations behind the comparison, containment and logical operators of expressions.
//
// value_equal is the loose equality of "=": structural equality, except that a regular expression
// on either side matches a text, a uuid or a record id (an unanchored search). value_fuzzy is the
// "~" match: the fuzzy matcher of string::similarity::fuzzy finds the pattern in the text (its
// characters in order, ASCII case not regarded; an empty pattern finds nothing). value_contains
// is CONTAINS (and INSIDE with the operands swapped): an array holds an equal element, a text a
// substring, a geometry the other geometry.
//
// The operate_* functions take computed operands. The logical ones give back an operand itself;
// the others a Bool. Element tests stop at the first element that decides. The only failures are
// those of the geometric tests. Pure; any thread.
#pragma once

#include <vector>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::sql {

bool value_equal(const Value& a, const Value& b);
bool value_fuzzy(const Value& a, const Value& b);
Result<bool> value_contains(const Value& a, const Value& b);

// "!": true when v is not truthy. "OR" and "?:": a when truthy, else b. "AND": b when a is truthy,
// else a.
Value operate_not(const Value& v);
Value operate_or(Value a, Value b);
Value operate_and(Value a, Value b);

// "*=" / "?=" / "*~" / "?~": with an array on the left, every (some) element against b (an empty
// array gives true for every, false for some); otherwise a against b directly.
Value operate_all_equal(const Value& a, const Value& b);
Value operate_any_equal(const Value& a, const Value& b);
Value operate_all_like(const Value& a, const Value& b);
Value operate_any_like(const Value& a, const Value& b);

// The set operators. An element x is a member of X when X is an array holding an element equal to
// it (value_equal of x and that element), or a geometry containing it.
//   CONTAINSALL  b an array (else false); empty b is true; every element of b a member of a.
//   CONTAINSANY  b a non-empty array (else false); some element of b a member of a.
//   CONTAINSNONE b not an array or empty is true; no element of b a member of a.
//   ALLINSIDE / ANYINSIDE / NONEINSIDE: the same with the roles of a and b swapped.
// A left (right) operand that is neither an array nor a geometry holds nothing.
Result<Value> operate_contain_all(const Value& a, const Value& b);
Result<Value> operate_contain_any(const Value& a, const Value& b);
Result<Value> operate_contain_none(const Value& a, const Value& b);
Result<Value> operate_all_inside(const Value& a, const Value& b);
Result<Value> operate_any_inside(const Value& a, const Value& b);
Result<Value> operate_none_inside(const Value& a, const Value& b);

// The numbers of an array, in order, for a nearest-neighbour operand; InvalidVectorValue with the
// TryFrom text of the first element that is no number (a nested array included), or with the
// display text of a value that is no array.
Result<std::vector<Number>> vector_from_value(Value value);

}  // namespace tolvane::sql
