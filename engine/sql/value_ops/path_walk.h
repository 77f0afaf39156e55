// What the path operations share: the bounded ordered join over array elements, the nesting
// guard, the walk through arrays nested in arrays, and the keys and positions of steps.
// Internal to engine/sql/value_ops/path_*.cpp; include path.h for the operations themselves.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::path_detail {

// At most this many element operations of one join are started and not yet collected.
inline constexpr std::size_t kJoinBound = 64;

// The bounded ordered join: op(i) for every element position i, started in element order and
// collected in element order; the first failure collected ends the join (later elements are never
// started) and what earlier ones changed stays changed. Here a nested path operation runs to its
// end on the calling thread once started, so one is in flight at a time, well inside the bound.
template <class Op>
Result<void> join_all_bounded(std::size_t count, Op&& op) {
  for (std::size_t i = 0; i < count; ++i) TRY(op(i));
  return {};
}

// How many nested path-operation frames this thread may have open at once. A path of 120 parts
// needs about two frames per part (a record id and the record it leads to); the rest is headroom
// for paths read inside conditions. Past it the operation fails with ComputationDepthExceeded
// rather than exhaust the stack.
inline constexpr int kMaxPathFrames = 512;

// One nested frame; `ok()` is false past the bound.
class FrameGuard {
 public:
  FrameGuard();
  ~FrameGuard();
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;
  bool ok() const { return ok_; }
  // How many more frames this thread may open before one fails.
  static int left();

 private:
  bool ok_;
};

// The failure of a walk nested past the bound.
std::unexpected<EngineError> too_deep();

// Visits, depth first and in element order, every element of `array` that is not itself an
// array, descending into element arrays with an explicit stack: how a step that applies to each
// element with the whole path reaches the elements of nested arrays. The first failure of `op`
// ends the visit.
template <class Op>
Result<void> for_each_leaf(Array& array, Op&& op) {
  std::vector<std::pair<Array*, std::size_t>> stack{{&array, 0}};
  while (!stack.empty()) {
    auto& [a, i] = stack.back();
    if (i >= a->values.size()) {
      stack.pop_back();
      continue;
    }
    Value& e = a->values[i++];
    if (auto* inner = std::get_if<Array>(&e.variant())) {
      stack.emplace_back(inner, 0);
    } else {
      TRY(op(e));
    }
  }
  return {};
}

// The read form of for_each_leaf: a new array of the same nesting holding op(leaf) in place of
// every leaf. The first failure ends it and no partial array is returned.
template <class Op>
Result<Array> map_leaves(const Array& array, Op&& op) {
  struct Level {
    const Array* src;
    std::size_t i;
    Array out;
  };
  std::vector<Level> stack;
  stack.push_back({&array, 0, {}});
  stack.back().out.values.reserve(array.values.size());
  while (true) {
    Level& top = stack.back();
    if (top.i >= top.src->values.size()) {
      Array done = std::move(top.out);
      stack.pop_back();
      if (stack.empty()) return done;
      stack.back().out.values.emplace_back(std::move(done));
      ++stack.back().i;
      continue;
    }
    const Value& e = top.src->values[top.i];
    if (const auto* inner = std::get_if<Array>(&e.variant())) {
      Array fresh;
      fresh.values.reserve(inner->values.size());
      stack.push_back({inner, 0, std::move(fresh)});
      continue;
    }
    Value r = TRY(op(e));
    top.out.values.push_back(std::move(r));
    ++top.i;
  }
}

// The array position of an Index step's number (number_as_usize): an Int's bits as unsigned, a
// Float truncated and clamped (NaN and negatives 0), a Decimal's integer part when it fits.
std::uint64_t index_position(const Number& n);
// The element at an Index step's position, or null past the end.
const Value* element_at(const Array& a, const Number& n);
Value* element_at(Array& a, const Number& n);
// The object key of an Index step: the number's display text (1, 1.5f, 1.5dec).
std::string index_key(const Number& n);
// The object key of a Graph step: its display text; none when that text cannot be formed.
std::optional<std::string> graph_key(const Graph& g);
// An entry that exists and holds neither NONE nor NULL.
Value* present_entry(Object& o, const std::string& key);

bool is_none_or_null(const Value& v);

}  // namespace tolvane::sql::path_detail

namespace tolvane::sql {

// Removes, in one pass, every element whose position is in `positions`; the others keep their
// order.
void remove_positions(Array& array, const std::unordered_set<std::size_t>& positions);

}  // namespace tolvane::sql
