// The tick trace steps: one event per tick with its own call site's description, only for a sink
// that keeps TRACE, and the instant handed on unchanged either way.
#include "client/tick_trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/util/log.h"

namespace tolvane::client {
namespace client_tick_trace_test {

using namespace std::chrono_literals;

const rt::TimePoint kDue = rt::TimePoint(3600s + 500ns);

TEST(TickTrace, EachLoopTracesFromItsOwnCallSite) {
  log::CapturingSink sink;
  EXPECT_EQ(trace_node_agent_tick(kDue), kDue);
  EXPECT_EQ(trace_live_query_agent_tick(kDue), kDue);
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 2u);
  const std::string messages[] = {"Node agent tick: Instant(3600.000000500s)",
                                  "Live query agent tick: Instant(3600.000000500s)"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(messages[i]);
    EXPECT_EQ(events[i].level, log::Level::Trace);
    EXPECT_EQ(events[i].message, messages[i]);
    EXPECT_EQ(events[i].target, "rererare::api::engine::tasks");
    EXPECT_EQ(events[i].module_path, "rererare::api::engine::tasks");
    EXPECT_EQ(events[i].file, "api/engine/tasks");
    EXPECT_GT(events[i].line, 0u);
  }
  EXPECT_NE(events[0].line, events[1].line) << "one call site per loop";
  // The same site each time.
  trace_node_agent_tick(kDue);
  EXPECT_EQ(sink.events().back().line, events[0].line);
}

TEST(TickTrace, ASinkThatKeepsDebugAndAboveGetsNothing) {
  for (const log::Level least : {log::Level::Debug, log::Level::Info, log::Level::Error}) {
    log::CapturingSink sink(least);
    EXPECT_EQ(trace_node_agent_tick(kDue), kDue);
    EXPECT_EQ(trace_live_query_agent_tick(kDue), kDue);
    EXPECT_TRUE(sink.events().empty()) << log::level_name(least);
  }
}

TEST(TickTrace, WithoutASinkTheInstantPassesUnchanged) {
  ASSERT_FALSE(log::enabled());
  EXPECT_EQ(trace_node_agent_tick(kDue), kDue);
  EXPECT_EQ(trace_live_query_agent_tick(rt::TimePoint{}), rt::TimePoint{});
}

}  // namespace client_tick_trace_test
}  // namespace tolvane::client
