#include "engine/sql/value/detail/sorted_entries.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

template <class V>
SortedEntries<V> SortedEntries<V>::from_unsorted(container_type items, Repeated repeated) {
  const auto before = [](const value_type& a, const value_type& b) {
    return std::string_view(a.first) < std::string_view(b.first);
  };
  // Already in order with each key once (the common case): nothing to move.
  bool ordered = true;
  for (std::size_t i = 1; i < items.size() && ordered; ++i) ordered = before(items[i - 1], items[i]);
  if (ordered) return SortedEntries(std::move(items));
  // A stable sort keeps the entries of one key in their given order, so the first or last of
  // each run is the one to keep.
  std::stable_sort(items.begin(), items.end(), before);
  container_type out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size();) {
    std::size_t end = i + 1;
    while (end < items.size() && items[end].first == items[i].first) ++end;
    out.push_back(std::move(items[repeated == Repeated::kFirstWins ? i : end - 1]));
    i = end;
  }
  return SortedEntries(std::move(out));
}

template SortedEntries<Value> SortedEntries<Value>::from_unsorted(container_type, Repeated);

}  // namespace tolvane::sql
