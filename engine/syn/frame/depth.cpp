/*
 * Keeps the calling thread's nesting weight, which a rule raises on entry and lowers on leaving.
 * An enter and its leave must see the same StoredDepth state, since each asks for the weight anew:
 * 4 added and 1 taken off would leave 3 behind.
 */
#include "engine/syn/frame/depth.h"

#include <utility>

#include "engine/cnf/max_computation_depth.h"

namespace tolvane::syn {
namespace {

thread_local std::uint8_t t_depth = 0;
thread_local bool t_stored_depth = false;

}  // namespace

// Remembers the earlier flag, so that the end of an inner one leaves an outer one in force.
StoredDepth::StoredDepth() : outer_(std::exchange(t_stored_depth, true)) {}
StoredDepth::~StoredDepth() { t_stored_depth = outer_; }

std::uint8_t parse_depth_limit() { return t_stored_depth ? 255 : cnf::max_computation_depth(); }
std::uint8_t parse_depth_weight() { return t_stored_depth ? 1 : kDepthWeight; }

std::uint8_t parse_depth() { return t_depth; }
void parse_depth_set(std::uint8_t depth) { t_depth = depth; }
void parse_depth_reset() { t_depth = 0; }

Outcome<Unit> parse_depth_enter(Input in) {
  // Summed wider than a byte: 254 + 4 would wrap to 2 there and pass the limit of 120.
  const unsigned next = static_cast<unsigned>(t_depth) + parse_depth_weight();
  const auto raised = static_cast<std::uint8_t>(next > 255 ? 255 : next);
  if (raised > parse_depth_limit()) return failure(ParseError::DepthLimit{in});
  t_depth = raised;
  return success(in);
}

void parse_depth_leave() {
  const std::uint8_t weight = parse_depth_weight();
  if (t_depth >= weight) t_depth = static_cast<std::uint8_t>(t_depth - weight);
}

}  // namespace tolvane::syn
