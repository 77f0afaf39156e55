// Overflow-guarded arithmetic on computed values: numbers go to the checked number operations,
// any other operand is refused with the operator's error naming both operand texts.
#pragma once

#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::sql {

// Operands are consumed. "+": numbers add (overflow-checked), texts concatenate (TxValueTooLarge
// when the result would pass the value budget, engine/cnf/value_budget.h), durations add (TryAdd when the sum
// passes the longest duration), a datetime and a duration in either order move the datetime forward. "-": numbers
// subtract, durations subtract (zero when the right one is longer), a datetime minus a duration
// (or a duration minus a datetime) moves the datetime back, a datetime minus a datetime is the
// span between them (zero when the left is earlier). Any other pair, and a datetime moved out of
// the datetime range, fails with TryAdd / TrySub carrying the raw text of both operands. Every
// operand an error quotes is cut after 256 bytes, marked with "...".
Result<Value> value_try_add(Value a, Value b);
// Two texts as one, of their exact size; TxValueTooLarge past the value budget.
Result<Value> value_join_texts(const Strand& a, const Strand& b);
Result<Value> value_try_sub(Value a, Value b);

// Operands are consumed. A non-number operand fails with TryMul / TryDiv / TryPow carrying the raw
// text of both operands (a string without quotes, a datetime or uuid as its bare text).
Result<Value> value_try_mul(Value a, Value b);
Result<Value> value_try_div(Value a, Value b);
Result<Value> value_try_pow(Value a, Value b);
// A non-number fails with TryNeg carrying its display text (a string with its quotes).
Result<Value> value_try_neg(Value v);

// The payload of a Strand, Number or Datetime value; anything else fails with TryFrom carrying the
// value's display text and "String", "Number" or "Datetime".
Result<Strand> value_try_into_strand(Value v);
Result<Number> value_try_into_number(Value&& v);
Result<Number> value_try_into_number(const Value& v);  // leaves the value in place
Result<Datetime> value_try_into_datetime(Value v);

}  // namespace tolvane::sql
