/*
 * Tells whether a key, or any part of a half-open key range, falls within the held ranges,
 * comparing keys byte by byte.
 */
#include "engine/kvs/held_writes.h"

#include <algorithm>

namespace tolvane::kvs {
namespace {

bool less(KeyRef a, KeyRef b) { return std::ranges::lexicographical_compare(a, b); }

}  // namespace

bool HeldWrites::covers(KeyRef key) const {
  return std::ranges::any_of(ranges_, [&](const Range& r) { return !less(key, r.begin) && less(key, r.end); });
}

bool HeldWrites::covers(KeyRef begin, KeyRef end) const {
  // [a, c) and [c, e) do not meet.
  return std::ranges::any_of(ranges_, [&](const Range& r) { return less(begin, r.end) && less(r.begin, end); });
}

}  // namespace tolvane::kvs
