/*
 * Learnt ranges sit in an unsorted list searched from the front; entries may overlap and are
 * neither merged nor changed once noted.
 */
#include "engine/kvs/rocksdb/snapshot_ranges.h"

#include <algorithm>
#include <new>

namespace tolvane::kvs::rocksdb {
namespace {

// Unsigned bytes, the shorter key first on a common start: the store's order.
bool snapshot_key_less(KeyRef a, KeyRef b) { return std::ranges::lexicographical_compare(a, b); }

}  // namespace

bool SnapshotRanges::hides(KeyRef key) const {
  return std::ranges::any_of(ranges_, [&](const Range& r) {
    // The end is exclusive: with [a, c) hidden, b is hidden and c is not.
    return r.hidden && !snapshot_key_less(key, r.begin) && snapshot_key_less(key, r.end);
  });
}

bool SnapshotRanges::hides(KeyRef begin, KeyRef end) const {
  if (!snapshot_key_less(begin, end)) return false;
  // A single entry must cover the whole range: with [a, c) and [c, e) hidden, [b, d) answers
  // false.
  return std::ranges::any_of(ranges_, [&](const Range& r) {
    return r.hidden && !snapshot_key_less(begin, r.begin) && !snapshot_key_less(r.end, end);
  });
}

std::optional<bool> SnapshotRanges::known(KeyRef begin, KeyRef end) const {
  for (const Range& r : ranges_) {
    if (std::ranges::equal(r.begin, begin) && std::ranges::equal(r.end, end)) return r.hidden;
  }
  // A wider hidden range settles its parts; a wider one holding keys tells nothing of them.
  if (hides(begin, end)) return true;
  return std::nullopt;
}

void SnapshotRanges::note(KeyRef begin, KeyRef end, bool hidden) noexcept {
  if (!snapshot_key_less(begin, end) || ranges_.size() >= kMost) return;
  try {
    ranges_.push_back(Range{Key(begin.begin(), begin.end()), Key(end.begin(), end.end()), hidden});
  } catch (const std::bad_alloc&) {
    // Not noted: the store answers as before.
  }
}

}  // namespace tolvane::kvs::rocksdb
