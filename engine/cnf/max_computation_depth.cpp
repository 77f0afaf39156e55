/*
 * Hands out a fixed depth limit that fits in a std::uint8_t.
 */
#include "engine/cnf/max_computation_depth.h"

namespace tolvane::cnf {

namespace {
constexpr std::uint8_t kMaxComputationDepth = 120;
}  // namespace

std::uint8_t max_computation_depth() {
  static const std::uint8_t limit = kMaxComputationDepth;
  return limit;
}

}  // namespace tolvane::cnf
