// MTreeLeafEntries: the entries of an M-tree leaf, each object (a vector) once with its
// properties, in vector order (vector_compare): one array of pairs sorted by object, looked up by
// binary search. A leaf holds at most a node's capacity and a little more, and a removal searches
// and copies a leaf for every record it takes: a tree node per entry would be one more block per
// object to reach and allocate, and the tree outgrows the caches.
//
// The operations a leaf needs of an ordered map, with its meaning: find and insert by an equal
// object, iterate in order; an insert or erase invalidates the iterators. An insert either adds
// its entry whole or, where its allocation is refused, leaves the entries as they were (the
// entries' moves cannot fail). Thread-compatible.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/idx/trees/vector.h"

namespace tolvane::idx {

template <class Props>
class MTreeLeafEntries {
 public:
  using key_type = VectorHandle;
  using mapped_type = Props;
  using value_type = std::pair<VectorHandle, Props>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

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

  iterator find(const VectorHandle& object) { return found(lower_bound(*object), *object); }
  const_iterator find(const VectorHandle& object) const {
    return const_cast<MTreeLeafEntries&>(*this).find(object);
  }

  // The entry of an object equal to `object`, else a new one of `props`; and whether it is new.
  template <class P>
  std::pair<iterator, bool> try_emplace(const VectorHandle& object, P&& props) {
    const iterator at = lower_bound(*object);
    if (at != entries_.end() && vector_compare(*at->first, *object) == 0) return {at, false};
    // Built before the array is touched: a copy refused its allocation changes nothing.
    value_type entry(object, std::forward<P>(props));
    return {entries_.insert(at, std::move(entry)), true};
  }
  std::pair<iterator, bool> emplace(VectorHandle object, Props props) {
    const iterator at = lower_bound(*object);
    if (at != entries_.end() && vector_compare(*at->first, *object) == 0) return {at, false};
    return {entries_.insert(at, value_type(std::move(object), std::move(props))), true};
  }
  // As emplace (an entry after every one held goes on the end at once); `hint` is not used.
  iterator emplace_hint(const_iterator /*hint*/, VectorHandle object, Props props) {
    return emplace(std::move(object), std::move(props)).first;
  }
  // The properties of an object equal to `object`, a default one entered where none is.
  Props& operator[](const VectorHandle& object) { return try_emplace(object, Props{}).first->second; }

  iterator erase(const_iterator at) { return entries_.erase(at); }

 private:
  std::vector<value_type> entries_;

  // An object after every one held (a leaf decoded or copied in order) takes one comparison.
  iterator lower_bound(const Vector& object) {
    if (entries_.empty() || vector_compare(*entries_.back().first, object) < 0) return entries_.end();
    return std::partition_point(entries_.begin(), entries_.end(),
                                [&](const value_type& e) { return vector_compare(*e.first, object) < 0; });
  }
  iterator found(iterator at, const Vector& object) {
    return at != entries_.end() && vector_compare(*at->first, object) == 0 ? at : entries_.end();
  }
};

}  // namespace tolvane::idx
