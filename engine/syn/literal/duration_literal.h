// Duration literals: one or more parts, each a whole number directly followed by a unit, in any
// order and with repeats ("1h30m", "30m1h", "1h1h"), summed with saturation at the largest
// Duration. Units, byte for byte: ns, µs (U+00B5), us, ms, s, m, h, d, w, y (365 days).
//
//   duration_literal(in)   the parts, then a literal ending (not consumed); errors name
//                          "a duration", except the integer errors of a missing or too large
//                          number, which pass as they are
//   duration_part(in)      one number and its unit
//
// Every error here is recoverable; callers that cut after a keyword make it final.
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Outcome<sql::Duration> duration_literal(Input in);   (grammar.h)
Outcome<sql::Duration> duration_part(Input in);

// a + b, saturating at the largest Duration.
sql::Duration duration_saturating_add(sql::Duration a, sql::Duration b);

}  // namespace tolvane::syn
