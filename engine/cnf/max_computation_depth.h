// The computation-depth limit: how deep nested evaluation (subqueries, functions, futures,
// iteration passes) and nested parsing may go. Callers count depth in their own units (the
// execution options raise it by 1 per nested value and 4 per iteration pass); a depth of exactly
// the limit is allowed, one unit more is refused. A constant of the build, never read from the
// environment; built once on first use, then read without locking from any thread.
#pragma once

#include <cstdint>

namespace tolvane::cnf {

// 120.
std::uint8_t max_computation_depth();

}  // namespace tolvane::cnf
