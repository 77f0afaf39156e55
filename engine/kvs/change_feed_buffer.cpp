#include "engine/kvs/change_feed_buffer.h"

#include <algorithm>
#include <utility>

namespace tolvane::kvs {

void ChangeFeedBuffer::record(std::string_view ns, std::string_view db, std::string_view tb, Val mutation) {
  // A transaction changes few tables: a linear search keeps the first-change order.
  auto it = std::ranges::find_if(entries_, [&](const ChangeFeedEntry& e) { return e.ns == ns && e.db == db && e.tb == tb; });
  if (it == entries_.end()) {
    entries_.push_back(ChangeFeedEntry{std::string(ns), std::string(db), std::string(tb), {}});
    it = std::prev(entries_.end());
  }
  it->mutations.push_back(std::move(mutation));
}

}  // namespace tolvane::kvs
