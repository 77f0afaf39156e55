// The one sort of the engine: a stable merge sort that stays sound under any comparator.
//
// The engine's orders are partial (unordered pairs, cross-kind number equality that is not
// transitive), and std::sort with such a comparator is undefined behaviour (it may read out of
// bounds). This sort only ever asks "does b go before a?" while merging two runs by index, so a
// comparator that is inconsistent, or unordered on some pairs, can give an odd order but never an
// out-of-range access, a lost element or a duplicated one. Equal and unordered neighbours keep
// their input order. Bottom-up, without recursion; takes O(n) extra space and O(n log n) calls.
//
// Every ORDER BY and every sorting built-in sorts through here.
#pragma once

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace tolvane::sql {

namespace sort_detail {

// Runs this short are first put in order by insertion.
inline constexpr std::size_t kRun = 16;

template <class T, class Before>
void insertion_sort(std::span<T> items, Before& before) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    std::size_t j = i;
    // Move items[i] left past every element it goes strictly before; stops at index 0.
    while (j > 0 && before(items[i], items[j - 1])) --j;
    if (j != i) std::rotate(items.begin() + j, items.begin() + i, items.begin() + i + 1);
  }
}

}  // namespace sort_detail

// Sorts `items` so that no element comes after one that it goes before by `before(a, b)`
// ("a strictly before b"); elements that do not go before each other keep their order.
template <class T, class Before>
  requires std::predicate<Before&, const T&, const T&>
void stable_sort_by(std::vector<T>& items, Before before) {
  const std::size_t n = items.size();
  if (n < 2) return;
  for (std::size_t lo = 0; lo < n; lo += sort_detail::kRun) {
    const std::size_t len = std::min(sort_detail::kRun, n - lo);
    sort_detail::insertion_sort(std::span<T>(items.data() + lo, len), before);
  }
  if (n <= sort_detail::kRun) return;
  std::vector<T> out;
  out.reserve(n);
  for (std::size_t width = sort_detail::kRun; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo;
      std::size_t j = mid;
      // Take from the right run only when its head goes strictly before the left one's: stable.
      while (i < mid && j < hi) {
        if (before(items[j], items[i])) {
          out.push_back(std::move(items[j++]));
        } else {
          out.push_back(std::move(items[i++]));
        }
      }
      while (i < mid) out.push_back(std::move(items[i++]));
      while (j < hi) out.push_back(std::move(items[j++]));
    }
    items.swap(out);
    out.clear();
  }
}

// The same with a three-way comparator (std::partial_ordering, std::weak_ordering or
// std::strong_ordering): a goes before b only when cmp(a, b) is less; equal and unordered pairs keep
// their order.
template <class T, class Cmp>
  requires requires(Cmp& c, const T& a, const T& b) {
    { c(a, b) } -> std::convertible_to<std::partial_ordering>;
  }
void stable_sort_cmp(std::vector<T>& items, Cmp cmp) {
  stable_sort_by(items, [&cmp](const T& a, const T& b) {
    return std::partial_ordering(cmp(a, b)) == std::partial_ordering::less;
  });
}

// Values in the value ordering, ascending or descending; unordered pairs keep their order.
struct Value;
void sort_values(std::vector<Value>& values, bool ascending = true);

}  // namespace tolvane::sql
