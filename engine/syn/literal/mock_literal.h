// Mock values: records of one table that need not exist, between vertical bars, with no white
// space anywhere.
//
//   |person:100|      Count: 100 records with generated ids
//   |person:1..100|   Range: the records with the ids 1 to 100
//
// The counts are unsigned 64-bit; from and to are not compared. Every miss is recoverable.
#pragma once

#include <cstdint>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::Mock> mock(Input in);
// "..", an unsigned number and "|", after the first number of a range.
Outcome<std::uint64_t> mock_range_tail(Input in);

}  // namespace tolvane::syn
