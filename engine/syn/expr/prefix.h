// The forms that begin with a prefix: a unary operator before an operand, a deferred block
// (<future> { ... }) and a type cast (<kind> operand); and the "a datetime" wrapper of a quoted
// date-time literal. The expression grammar tries them among its operand forms.
#pragma once

#include <utility>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// optional_space, "-" (Neg) or "!" (Not), optional_space; neither: the recoverable error of "!".
Outcome<sql::Operator> unary_operator(Input in);
// unary_operator, then one operand; the operand's error passes as it came.
Outcome<std::pair<sql::Operator, sql::Value>> unary_prefix(Input in);
// "<", optional_space, "future" (exact case), optional_space, ">", optional_space, a block. Up to
// "future" a miss is recoverable; a missing ">" is UnclosedDelimiter naming the "<"; anything
// wrong after it is a failure.
Outcome<sql::Value> future_literal(Input in);
// "<", a kind (none: a failure), ">" (missing: recoverable), optional_space, one operand under cut.
Outcome<sql::Value> cast_literal(Input in);
// The quoted date-time literal with its errors naming "a datetime".
Outcome<sql::Datetime> expect_datetime(Input in);

}  // namespace tolvane::syn
