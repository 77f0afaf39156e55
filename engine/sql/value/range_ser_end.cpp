/*
 * Checks that all three collected fields arrived, then moves them, rather than copying them, into
 * the one Range that the returned Value holds.
 */
#include "engine/sql/value/range_ser_end.h"

namespace tolvane::sql {

Result<Value> range_ser_end(std::optional<std::string> tb, std::optional<Bound> beg,
                            std::optional<Bound> end) {
  if (!tb || !beg || !end) {
    return fail(err::Encode{err::KeyEncodeError::message("`Range` missing required field(s)")});
  }
  return Value(Range{std::move(*tb), std::move(*beg), std::move(*end)});
}

}  // namespace tolvane::sql
