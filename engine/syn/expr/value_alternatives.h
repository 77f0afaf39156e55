// The value alternatives that the operand, target and JSON value lists are made of: each runs one
// literal or statement grammar and puts its result into the matching Value variant. None adds an
// error of its own; a miss leaves the input untouched for the next alternative.
#pragma once

#include <span>
#include <string_view>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// A keyword that stands for a fixed value (NONE, NULL, true, false).
enum class ValueKeyword : std::uint8_t { None, Null, True, False };
struct KeywordValue {
  std::string_view word;
  ValueKeyword value;
};

// The keywords in order, without regard to case, each taken only when keyword_ending follows it
// (checked, not consumed): "NULL)" is Null, "NULLABLE" is no keyword. A failure of the ending
// passes on.
Outcome<sql::Value> keyword_value(Input in, std::span<const KeywordValue> keywords);
// NONE, NULL, true, false: the keyword pairs of operands and SELECT sources.
Outcome<sql::Value> constant_keyword_value(Input in);

Outcome<sql::Value> future_value(Input in);
Outcome<sql::Value> cast_value(Input in);
Outcome<sql::Value> geometry_value(Input in);
Outcome<sql::Value> subquery_value(Input in);
Outcome<sql::Value> datetime_value(Input in);
Outcome<sql::Value> duration_value(Input in);
Outcome<sql::Value> uuid_value(Input in);
// "NaN" (exactly so written) is the float NaN; else a number literal.
Outcome<sql::Value> number_value(Input in);
// A unary operator and its operand, as Expression::Unary.
Outcome<sql::Value> expression_value(Input in);
Outcome<sql::Value> object_value(Input in);
Outcome<sql::Value> array_value(Input in);
Outcome<sql::Value> json_object_value(Input in);
Outcome<sql::Value> json_array_value(Input in);
Outcome<sql::Value> block_value(Input in);
Outcome<sql::Value> param_value(Input in);
Outcome<sql::Value> regex_value(Input in);
Outcome<sql::Value> mock_value(Input in);
Outcome<sql::Value> edges_value(Input in);
Outcome<sql::Value> thing_value(Input in);
Outcome<sql::Value> table_value(Input in);
Outcome<sql::Value> strand_value(Input in);

}  // namespace tolvane::syn
