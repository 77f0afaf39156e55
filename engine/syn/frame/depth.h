// The nesting-depth limit. Rules that call one another recursively (operands, subqueries, IF/ELSE,
// JSON values, geometries, script bodies, type descriptors, nested literals) each hold one level
// while they run, so the parser's own recursion can never exhaust the stack. A level weighs 4 and
// the limit is 120: at most 30 levels are open at once, the 31st fails with DepthLimit.
//
// The counter is per thread; every parse entry resets it (ParseSession in session.h). A guarded
// rule is written
//     return with_depth(in, [&](Input i) { ... });
// which enters a level, runs the body and leaves the level on every way out.
#pragma once

#include <cstdint>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

inline constexpr std::uint8_t kDepthWeight = 4;

// The process-wide computation-depth limit (120); 255 while a StoredDepth lives on the thread.
std::uint8_t parse_depth_limit();
// The weight of one level: kDepthWeight, or 1 while a StoredDepth lives on the thread.
std::uint8_t parse_depth_weight();

// While one lives on the calling thread, the parser reads up to 255 levels: enough for every value
// the store keeps (nested as deep as a computation may go), so that an import reads back any
// record an export wrote. For the import's text, whose values were stored before.
class StoredDepth {
 public:
  StoredDepth();
  ~StoredDepth();
  StoredDepth(const StoredDepth&) = delete;
  StoredDepth& operator=(const StoredDepth&) = delete;

 private:
  bool outer_;
};
// The calling thread's current nesting weight.
std::uint8_t parse_depth();
void parse_depth_set(std::uint8_t depth);
void parse_depth_reset();
// Raises the weight by 4 (saturating at 255); above the limit: the failure DepthLimit at `in`, the
// counter unchanged. Consumes nothing.
Outcome<Unit> parse_depth_enter(Input in);
// Lowers the weight by 4, never below 0.
void parse_depth_leave();

// Leaves the level entered before it when it goes out of scope.
class DepthLevel {
 public:
  DepthLevel() = default;
  ~DepthLevel() { parse_depth_leave(); }
  DepthLevel(const DepthLevel&) = delete;
  DepthLevel& operator=(const DepthLevel&) = delete;
};

template <class F>
rule_outcome_t<F> with_depth(Input in, F&& rule) {
  auto entered = parse_depth_enter(in);
  if (!entered.has_value()) return pass(std::move(entered).error());
  DepthLevel level;
  return rule(in);
}

}  // namespace tolvane::syn
