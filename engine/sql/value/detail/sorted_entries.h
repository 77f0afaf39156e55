// SortedEntries: the entries of an object, held as one vector of (key, value) pairs in ascending
// unsigned byte order of the key, each key once. It offers the part of the ordered-map interface
// the engine uses, with the same results and the same order, so iteration, comparison and every
// encoding are as they were; what it saves is one heap node per entry.
//
// Appending in order costs no search: an insertion whose key sorts after the last one goes to the
// end at once (with or without a hint), and reserve() makes room ahead. Any other insertion finds
// its place by binary search and moves the later entries up.
//
// Unlike a tree, inserting or erasing moves entries: every reference, pointer and iterator into the
// same entries may be left dangling by an insertion or an erasure (not by assigning to an existing
// entry's value). Take what you need from an entry before you insert into the same object.
//
// A template over the value type only so that it is formed where it is used: value.h holds it in
// an Object before Value is complete.
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tolvane::sql {

template <class K>
concept EntryKey = std::convertible_to<const K&, std::string_view>;

template <class V>
class SortedEntries {
 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = std::pair<std::string, V>;
  using container_type = std::vector<value_type>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = typename container_type::iterator;
  using const_iterator = typename container_type::const_iterator;
  using reverse_iterator = typename container_type::reverse_iterator;
  using const_reverse_iterator = typename container_type::const_reverse_iterator;

  // Which of two entries of one key a bulk construction keeps.
  enum class Repeated : unsigned char { kFirstWins, kLaterWins };

  SortedEntries() = default;
  // Entries in any order, kept in key order in one pass and one sort (O(n log n), where inserting
  // them one by one out of order would move the later entries each time). Defined for Value in
  // engine/sql/value/sorted_entries.cpp.
  static SortedEntries from_unsorted(container_type items, Repeated repeated);
  // As an ordered map: a key given twice keeps its first value.
  SortedEntries(std::initializer_list<value_type> init) : SortedEntries(init.begin(), init.end()) {}
  template <std::input_iterator It>
  SortedEntries(It first, It last) {
    for (; first != last; ++first) emplace(*first);
  }

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }
  reverse_iterator rbegin() noexcept { return items_.rbegin(); }
  reverse_iterator rend() noexcept { return items_.rend(); }
  const_reverse_iterator rbegin() const noexcept { return items_.rbegin(); }
  const_reverse_iterator rend() const noexcept { return items_.rend(); }

  bool empty() const noexcept { return items_.empty(); }
  size_type size() const noexcept { return items_.size(); }
  void clear() noexcept { items_.clear(); }
  void reserve(size_type n) { items_.reserve(n); }
  void swap(SortedEntries& other) noexcept { items_.swap(other.items_); }

  // ---- lookup: by any text form of the key, without making a std::string ----

  iterator lower_bound(std::string_view k) { return begin() + lower_index(k); }
  const_iterator lower_bound(std::string_view k) const { return begin() + lower_index(k); }
  iterator upper_bound(std::string_view k) { return begin() + upper_index(k); }
  const_iterator upper_bound(std::string_view k) const { return begin() + upper_index(k); }
  iterator find(std::string_view k) { return begin() + find_index(k); }
  const_iterator find(std::string_view k) const { return begin() + find_index(k); }
  bool contains(std::string_view k) const { return find_index(k) != items_.size(); }
  size_type count(std::string_view k) const { return contains(k) ? 1 : 0; }
  V& at(std::string_view k) { return items_[checked_index(k)].second; }
  const V& at(std::string_view k) const { return items_[checked_index(k)].second; }

  // ---- insertion: each returns where the key's entry is (and whether it is new) ----

  template <EntryKey K>
  V& operator[](K&& k) {
    return try_emplace(std::forward<K>(k)).first->second;
  }

  // An existing key keeps its value and the arguments are not used.
  template <EntryKey K, class... A>
  std::pair<iterator, bool> try_emplace(K&& k, A&&... a) {
    const std::string_view kv = k;
    const size_type i = place(kv);
    if (i < items_.size() && std::string_view(items_[i].first) == kv) return {begin() + i, false};
    return {make(i, std::forward<K>(k), std::forward<A>(a)...), true};
  }
  template <EntryKey K, class... A>
  iterator try_emplace(const_iterator hint, K&& k, A&&... a) {
    const std::string_view kv = k;
    const size_type i = place(hint, kv);
    if (i < items_.size() && std::string_view(items_[i].first) == kv) return begin() + i;
    return make(i, std::forward<K>(k), std::forward<A>(a)...);
  }
  template <EntryKey K, class... A>
  std::pair<iterator, bool> emplace(K&& k, A&&... a) {
    return try_emplace(std::forward<K>(k), std::forward<A>(a)...);
  }
  template <class P>
  requires std::constructible_from<value_type, P&&>
  std::pair<iterator, bool> emplace(P&& p) {
    return insert(value_type(std::forward<P>(p)));
  }
  template <EntryKey K, class... A>
  iterator emplace_hint(const_iterator hint, K&& k, A&&... a) {
    return try_emplace(hint, std::forward<K>(k), std::forward<A>(a)...);
  }
  std::pair<iterator, bool> insert(value_type&& p) {
    return try_emplace(std::move(p.first), std::move(p.second));
  }
  std::pair<iterator, bool> insert(const value_type& p) { return try_emplace(p.first, p.second); }
  template <std::input_iterator It>
  void insert(It first, It last) {
    for (; first != last; ++first) emplace(*first);
  }
  template <EntryKey K, class M>
  std::pair<iterator, bool> insert_or_assign(K&& k, M&& m) {
    const std::string_view kv = k;
    const size_type i = place(kv);
    if (i < items_.size() && std::string_view(items_[i].first) == kv) {
      items_[i].second = std::forward<M>(m);
      return {begin() + i, false};
    }
    return {make(i, std::forward<K>(k), std::forward<M>(m)), true};
  }
  template <EntryKey K, class M>
  iterator insert_or_assign(const_iterator hint, K&& k, M&& m) {
    const std::string_view kv = k;
    const size_type i = place(hint, kv);
    if (i < items_.size() && std::string_view(items_[i].first) == kv) {
      items_[i].second = std::forward<M>(m);
      return begin() + i;
    }
    return make(i, std::forward<K>(k), std::forward<M>(m));
  }

  // ---- erasure ----

  iterator erase(const_iterator at) { return items_.erase(at); }
  iterator erase(iterator at) { return items_.erase(at); }
  iterator erase(const_iterator first, const_iterator last) { return items_.erase(first, last); }
  template <EntryKey K>
  size_type erase(const K& k) {
    const size_type i = find_index(k);
    if (i == items_.size()) return 0;
    items_.erase(begin() + i);
    return 1;
  }

  // Entries ordered by comparing their pairs in turn, as an ordered map's are.
  friend bool operator==(const SortedEntries& a, const SortedEntries& b) { return a.items_ == b.items_; }

 private:
  // Byte order, as std::string_view's; keys mostly differ in their first byte, which then decides
  // without a call into the library's compare.
  static bool key_less(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a.front() != b.front())
      return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front());
    return a < b;
  }
  // The first entry whose key is not below k.
  size_type lower_index(std::string_view k) const {
    size_type lo = 0;
    size_type n = items_.size();
    while (n > 0) {
      const size_type half = n / 2;
      if (key_less(items_[lo + half].first, k)) {
        lo += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    return lo;
  }
  size_type upper_index(std::string_view k) const {
    const size_type i = lower_index(k);
    return i < items_.size() && std::string_view(items_[i].first) == k ? i + 1 : i;
  }
  size_type find_index(std::string_view k) const {
    const size_type i = lower_index(k);
    return i < items_.size() && std::string_view(items_[i].first) == k ? i : items_.size();
  }
  size_type checked_index(std::string_view k) const {
    const size_type i = find_index(k);
    if (i == items_.size()) throw std::out_of_range("SortedEntries::at");
    return i;
  }
  // Where k goes: at the end when it sorts after every key (the in-order append), else its lower bound.
  size_type place(std::string_view k) const {
    if (items_.empty() || key_less(items_.back().first, k)) return items_.size();
    return lower_index(k);
  }
  // As place(k), trying the hint first: k goes right before the hint when it sorts between the
  // hint's neighbours.
  size_type place(const_iterator hint, std::string_view k) const {
    const size_type h = static_cast<size_type>(hint - items_.begin());
    if ((h == 0 || key_less(items_[h - 1].first, k)) &&
        (h == items_.size() || key_less(k, items_[h].first)))
      return h;
    return place(k);
  }
  template <class K, class... A>
  iterator make(size_type i, K&& k, A&&... a) {
    if (i == items_.size()) {
      items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(k)),
                          std::forward_as_tuple(std::forward<A>(a)...));
      return end() - 1;
    }
    return items_.emplace(begin() + i, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(k)),
                          std::forward_as_tuple(std::forward<A>(a)...));
  }

  explicit SortedEntries(container_type&& sorted) noexcept : items_(std::move(sorted)) {}

  container_type items_;
};

}  // namespace tolvane::sql
