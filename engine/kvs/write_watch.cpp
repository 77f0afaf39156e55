/*
 * Keeps the noted keys few from both sides: note() drops a key outside the open range or already
 * held, and move_to() erases held keys that the position has reached.
 */
#include "engine/kvs/write_watch.h"

#include <algorithm>

namespace tolvane::kvs {
namespace {

bool before_or_at(KeyRef a, KeyRef b) {
  return !std::ranges::lexicographical_compare(b, a);  // a <= b
}

}  // namespace

void WriteWatch::move_to(KeyRef position) {
  position_.assign(position.begin(), position.end());
  started_ = true;
  if (written_.empty()) return;
  std::erase_if(written_, [&](const Key& k) { return before_or_at(k, position_); });
}

bool WriteWatch::written(KeyRef key) const {
  if (written_.empty()) return false;
  return std::ranges::any_of(written_, [&](const Key& k) { return std::ranges::equal(k, key); });
}

void WriteWatch::note(KeyRef key) {
  // Without started_, the empty key would equal the initial empty position and be dropped.
  if (started_ && before_or_at(key, position_)) return;
  if (!std::ranges::lexicographical_compare(key, end_)) return;  // at or past the end
  if (written(key)) return;
  written_.emplace_back(key.begin(), key.end());
}

}  // namespace tolvane::kvs
