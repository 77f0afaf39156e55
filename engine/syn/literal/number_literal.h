// Number literals and the plain integer readers.
//
//   10  -10  +10  007          Int (64-bit signed)
//   10.5  1.  .5  1e3  1E-3    Float
//   10f  1.5f                   Float, whatever the shape
//   10dec  1.5dec  1e3dec       Decimal
//
// The literal must be followed by a number ending (literal_ending.h), so "10x" and "1d" are left
// to the other alternatives. Once an exponent letter is read, missing exponent digits end the
// parse; so does a text that does not convert ("9223372036854775808" as an integer). Note that
// "1..5" reads "1." as the Float 1 and leaves ".5": the mantissa takes the first dot.
#pragma once

#include <cstdint>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::Number> number_literal(Input in);

// One or more ASCII digits as an unsigned 64-bit number; no digit or too large: a recoverable
// Plain at the input.
Outcome<std::uint64_t> unsigned_integer(Input in);
// An optional "-" or "+", one or more digits, as a signed 64-bit number; no digit or out of range:
// a recoverable Plain at the input.
Outcome<std::int64_t> signed_integer(Input in);
// "-" 0 (negative), "+" 1 (positive).
Outcome<int> number_sign(Input in);
// "f" 1 (float), "dec" 2 (decimal), exact case.
Outcome<int> number_suffix(Input in);

}  // namespace tolvane::syn
