// The loop the two maintenance tasks share: one step per tick of an interval ticker until a
// shutdown message arrives (or, for a loop that ends on failure, a step fails).
//
//   auto [tx, rx] = rt::Channel<Shutdown>::bounded(1);
//   run_maintenance_loop(kTickInterval, std::move(rx), trace_node_agent_tick, [&] { return ds->tick(); },
//                        AfterFailedStep::GoOn);
//
// Timing: the ticker's first tick, due at once, is swallowed, so the first step runs one period
// after the loop starts. Missed ticks are delayed, never made up: after a step that overran, the
// next step starts at once and the one after it one period later, so a slow step never causes a
// burst of catch-up steps.
//
// The loop waits for whichever comes first, the next tick or a message on the shutdown channel;
// when both are ready it takes them in turns (the tick the first time). A step is never
// interrupted: a shutdown sent during a step is seen at the next wait. A shutdown channel whose
// senders are all released without a message only stops being watched; the ticks go on.
//
// The clock is the monotonic one unless a test passes its own. Waiting on another clock is its
// sleep_until, with the shutdown channel looked at between sleeps: a clock whose sleeps return at
// once (a manual one) lets a test run the loop on its own thread, step by step.
//
// Events: each tick passes through `trace` (tick_trace.h) with the time point it was due, before
// its step; error "Error running node agent tick: " and the error's text when a step fails (target
// kTasksLogTarget).
//
// Threads: runs on, and blocks, the calling thread (the task's own).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/err/result.h"
#include "engine/rt/channel.h"
#include "engine/rt/interval.h"

namespace tolvane::client {

inline constexpr std::string_view kTasksLogTarget = "tolvane::client::tasks";

// The empty message that stops a maintenance task; its channel has one slot.
struct Shutdown {};
using ShutdownSender = rt::Sender<Shutdown>;
using ShutdownReceiver = rt::Receiver<Shutdown>;

using MaintenanceStep = std::function<Result<void>()>;
// The trace step of a loop's ticks: takes the instant a tick was due and hands it on.
using TickTrace = rt::TimePoint (*)(rt::TimePoint);

// What a loop does once a failed step is logged: end, or wait for the next tick and try again.
enum class AfterFailedStep : std::uint8_t { End, GoOn };

// Runs until a shutdown message arrives or, with AfterFailedStep::End, `step` fails; returns
// nothing either way.
void run_maintenance_loop(std::chrono::nanoseconds period, ShutdownReceiver shutdown, TickTrace trace,
                          const MaintenanceStep& step, AfterFailedStep after_failure = AfterFailedStep::End,
                          const rt::IntervalClock& clock = rt::steady_interval_clock());

}  // namespace tolvane::client
