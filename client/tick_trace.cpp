#include "client/tick_trace.h"

#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "engine/util/log.h"

namespace tolvane::client {
namespace {

// A tick's instant, written only when an event is formatted.
struct TickInstant {
  rt::TimePoint at;
};

constexpr log::CallSite tick_call_site(std::uint32_t line) {
  return log::CallSite{log::Level::Trace, kTickTraceTarget, kTickTraceTarget, kTickTraceFile, line};
}

}  // namespace
}  // namespace tolvane::client

// The instant on the monotonic clock, as seconds since its start: Instant(12.000000500s).
template <>
struct fmt::formatter<tolvane::client::TickInstant> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const tolvane::client::TickInstant& tick, Context& ctx) const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tick.at.time_since_epoch()).count();
    return fmt::format_to(ctx.out(), "Instant({}.{:09}s)", ns / 1'000'000'000, ns % 1'000'000'000);
  }
};

namespace tolvane::client {

rt::TimePoint trace_node_agent_tick(rt::TimePoint tick) {
  static constexpr log::CallSite kSite = tick_call_site(__LINE__);
  log::event(kSite, "Node agent tick: {}", TickInstant{tick});
  return tick;
}

rt::TimePoint trace_live_query_agent_tick(rt::TimePoint tick) {
  static constexpr log::CallSite kSite = tick_call_site(__LINE__);
  log::event(kSite, "Live query agent tick: {}", TickInstant{tick});
  return tick;
}

}  // namespace tolvane::client
