// Whether a literal may end here. Each rule is an ordered set of what may follow a literal of its
// family; the literal rules run it right after themselves as a look-ahead (they keep their own
// position and drop what the rule read). A miss is how "10x" is refused as a number and "5mins" as
// a duration, leaving the text to the caller's other alternatives.
//
//   keyword_ending   after NONE, NULL, true, false: space, operator, comments, ) ] } ; , or the end
//   duration_ending  as keyword_ending plus an assignment operator and "."
//   ident_ending     as duration_ending plus "…" and "["
//   number_ending    as duration_ending without the bare ".", plus the two quotes, "[", ".." and
//                    a "." before a name (dot_before_name)
//
// On success the rest after what the winning alternative read; when none matches, the recoverable
// Plain of the end-of-text test at the input. A failure from an operator passes through.
#pragma once

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<Unit> keyword_ending(Input in);
Outcome<Unit> duration_ending(Input in);
Outcome<Unit> ident_ending(Input in);
Outcome<Unit> number_ending(Input in);

// The ending after a duration (the name the duration grammar uses).
inline Outcome<Unit> literal_ending(Input in) { return duration_ending(in); }

// ".", optional space, then an ASCII letter or digit, "$", "*", or a non-ASCII alphabetic or
// numeric character (not consumed).
Outcome<Unit> dot_before_name(Input in);
// Succeeds on the empty input only.
Outcome<Unit> end_of_text(Input in);

}  // namespace tolvane::syn
