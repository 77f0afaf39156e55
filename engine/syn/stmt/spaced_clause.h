// Small trailing clauses that begin with required white space: the LIMIT of SHOW CHANGES and a
// trailing keyword such as RELATE's UNIQUE. A missing space is a recoverable miss, so the statement
// simply ends before it.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// One or more ASCII digits as an unsigned 32-bit number; no digit or above 4294967295: a
// recoverable Plain at the input.
Outcome<std::uint32_t> unsigned_integer_32(Input in);
// required_space, LIMIT (any case), required_space, then under cut an unsigned_integer_32.
Outcome<std::uint32_t> spaced_show_limit(Input in);
// required_space, then `keyword` (any case, as a prefix); the value is the keyword as written.
Outcome<std::string_view> spaced_keyword(Input in, std::string_view keyword);

}  // namespace tolvane::syn
