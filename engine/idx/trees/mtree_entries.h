// MTreeEntries: the entries of an M-tree node in vector order (vector_compare), in one array of
// pairs sorted by object and searched by halves. A node holds at most its capacity and one more,
// and a removal searches and copies a node on each level it passes: a tree node per entry would
// be one more block per object to reach and allocate, and the tree outgrows the caches.
//
// - A leaf's (MTreeRepeats::No): each object once; find and insert by an equal object.
// - An internal node's (MTreeRepeats::Kept): equal objects side by side, each new one after the
//   equal ones held (the order they were added or stored in).
// The operations these nodes need of an ordered map or multimap, with their meaning; an insert or
// erase invalidates the iterators. An insert either adds its entry whole or, where an allocation
// is refused, leaves the entries as they were (the entries' moves cannot fail). Thread-compatible.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/idx/trees/vector.h"

namespace tolvane::idx {

enum class MTreeRepeats : bool { No, Kept };

template <class Props, MTreeRepeats Repeats>
class MTreeEntries {
 public:
  using key_type = VectorHandle;
  using mapped_type = Props;
  using value_type = std::pair<VectorHandle, Props>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  static constexpr bool kUnique = Repeats == MTreeRepeats::No;

  static_assert(std::is_nothrow_move_constructible_v<value_type> && std::is_nothrow_move_assignable_v<value_type>,
                "an insert that is refused its allocation must leave the entries as they were");

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The entries' array as allocated: what it holds in memory beside the objects and properties.
  std::size_t capacity() const { return entries_.capacity(); }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

  iterator find(const VectorHandle& object)
    requires kUnique
  {
    const iterator at = lower_bound(*object);
    return at != entries_.end() && vector_compare(*at->first, *object) == 0 ? at : entries_.end();
  }
  const_iterator find(const VectorHandle& object) const
    requires kUnique
  {
    return const_cast<MTreeEntries&>(*this).find(object);
  }

  // The entry of an object equal to `object`, else a new one of `props`; and whether it is new.
  template <class P>
  std::pair<iterator, bool> try_emplace(const VectorHandle& object, P&& props)
    requires kUnique
  {
    const iterator at = lower_bound(*object);
    if (at != entries_.end() && vector_compare(*at->first, *object) == 0) return {at, false};
    // Built before the array is touched: a copy refused its allocation changes nothing.
    value_type entry(object, std::forward<P>(props));
    return {entries_.insert(at, std::move(entry)), true};
  }
  // A leaf's: as try_emplace. An internal node's: always added, after the equal objects held.
  auto emplace(VectorHandle object, Props props) {
    if constexpr (kUnique) {
      return try_emplace(object, std::move(props));
    } else {
      const iterator at = upper_bound(*object);
      return entries_.insert(at, value_type(std::move(object), std::move(props)));
    }
  }
  iterator insert(const value_type& entry)
    requires(!kUnique)
  {
    return emplace(entry.first, entry.second);
  }
  // As emplace (an entry after every one held, as a copy in order adds them, goes on the end at
  // once); `hint` is not used.
  iterator emplace_hint(const_iterator /*hint*/, VectorHandle object, Props props) {
    if constexpr (kUnique) {
      return emplace(std::move(object), std::move(props)).first;
    } else {
      return emplace(std::move(object), std::move(props));
    }
  }
  // The properties of an object equal to `object`, a default one entered where none is.
  Props& operator[](const VectorHandle& object)
    requires kUnique
  {
    return try_emplace(object, Props{}).first->second;
  }

  iterator erase(const_iterator at) { return entries_.erase(at); }

 private:
  std::vector<value_type> entries_;

  // The first entry not before `object`; the first after it. An object after every one held (a
  // node decoded or copied in order) takes one comparison.
  iterator lower_bound(const Vector& object) {
    if (entries_.empty() || vector_compare(*entries_.back().first, object) < 0) return entries_.end();
    return std::partition_point(entries_.begin(), entries_.end(),
                                [&](const value_type& e) { return vector_compare(*e.first, object) < 0; });
  }
  iterator upper_bound(const Vector& object) {
    if (entries_.empty() || vector_compare(*entries_.back().first, object) <= 0) return entries_.end();
    return std::partition_point(entries_.begin(), entries_.end(),
                                [&](const value_type& e) { return vector_compare(*e.first, object) <= 0; });
  }
};

}  // namespace tolvane::idx
