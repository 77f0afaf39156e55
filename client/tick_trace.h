// The trace steps of the two maintenance loops: before a tick reaches its loop, one trace event
// names the loop and the instant the tick was due, and the instant is handed on unchanged.
//
//   run_maintenance_loop(period, std::move(rx), trace_node_agent_tick, step);
//
// Each step is a call site of its own (level TRACE, target and module path kTickTraceTarget,
// source file kTickTraceFile, its own line), described once for the life of the process. The
// message is "Node agent tick: " or "Live query agent tick: " followed by the instant; it is
// formatted only when the installed sink keeps TRACE, so with no sink, or one that keeps DEBUG and
// above, a tick costs one load and one comparison.
// Threads: any; the steps keep no state of their own.
#pragma once

#include <string_view>

#include "engine/rt/interval.h"

namespace tolvane::client {

// The tick events keep the target, module path and file their readers filter on.
inline constexpr std::string_view kTickTraceTarget = "rererare::api::engine::tasks";
inline constexpr std::string_view kTickTraceFile = "api/engine/tasks";

rt::TimePoint trace_node_agent_tick(rt::TimePoint tick);
rt::TimePoint trace_live_query_agent_tick(rt::TimePoint tick);

}  // namespace tolvane::client
