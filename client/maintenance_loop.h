// The loop the two maintenance tasks share: one step per tick of an interval ticker until a
// shutdown message arrives or a step fails.
//
//   auto [tx, rx] = rt::Channel<Shutdown>::bounded(1);
//   run_maintenance_loop(kTickInterval, std::move(rx), "Node agent tick: ", [&] { return ds->tick(); });
//
// Timing: the ticker's first tick, due at once, is swallowed, so the first step runs one period
// after the loop starts. Missed ticks are skipped: after a step that overran, the next step waits
// for the next period boundary, so two steps never start less than a period apart.
//
// The loop waits for whichever comes first, the next tick or a message on the shutdown channel;
// when both are ready it takes them in turns (the tick the first time). A step is never
// interrupted: a shutdown sent during a step is seen at the next wait. A shutdown channel whose
// senders are all released without a message only stops being watched; the ticks go on.
//
// Events (target kTasksLogTarget): trace `label` followed by the tick's time point before each
// step; error "Error running node agent tick: " and the error's text when a step fails, which
// ends the loop.
//
// Threads: runs on, and blocks, the calling thread (the task's own).
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "engine/err/result.h"
#include "engine/rt/channel.h"

namespace tolvane::client {

inline constexpr std::string_view kTasksLogTarget = "tolvane::client::tasks";

// The empty message that stops a maintenance task; its channel has one slot.
struct Shutdown {};
using ShutdownSender = rt::Sender<Shutdown>;
using ShutdownReceiver = rt::Receiver<Shutdown>;

using MaintenanceStep = std::function<Result<void>()>;

// Runs until a shutdown message arrives or `step` fails; returns nothing either way.
void run_maintenance_loop(std::chrono::nanoseconds period, ShutdownReceiver shutdown, std::string_view label,
                          const MaintenanceStep& step);

}  // namespace tolvane::client
