#include "engine/syn/frame/depth.h"

#include "engine/cnf/max_computation_depth.h"

namespace tolvane::syn {
namespace {

thread_local std::uint8_t t_depth = 0;

}  // namespace

std::uint8_t parse_depth_limit() { return cnf::max_computation_depth(); }

std::uint8_t parse_depth() { return t_depth; }
void parse_depth_set(std::uint8_t depth) { t_depth = depth; }
void parse_depth_reset() { t_depth = 0; }

Outcome<Unit> parse_depth_enter(Input in) {
  const unsigned next = static_cast<unsigned>(t_depth) + kDepthWeight;
  const auto raised = static_cast<std::uint8_t>(next > 255 ? 255 : next);
  if (raised > parse_depth_limit()) return failure(ParseError::DepthLimit{in});
  t_depth = raised;
  return success(in);
}

void parse_depth_leave() {
  if (t_depth >= kDepthWeight) t_depth = static_cast<std::uint8_t>(t_depth - kDepthWeight);
}

}  // namespace tolvane::syn
