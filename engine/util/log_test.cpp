#include "engine/util/log.h"

#include <gtest/gtest.h>

namespace tolvane::log {
namespace engine_util_log_test {

TEST(Log, DiscardsEventsWithoutASink) {
  EXPECT_FALSE(enabled());
  warn("test", "nobody hears {}", 1);  // must simply do nothing
}

TEST(Log, CapturingSinkRecordsLevelTargetAndTextThenRestores) {
  {
    CapturingSink sink;
    EXPECT_TRUE(enabled());
    warn("kvs::tx", "A transaction was dropped without being committed or cancelled");
    debug("node", "Node agent tick: {}", 3);
    auto events = sink.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, "kvs::tx");
    EXPECT_TRUE(sink.contains(Level::Warn, "A transaction was dropped without being committed or cancelled"));
    EXPECT_TRUE(sink.contains(Level::Debug, "Node agent tick: 3"));
    EXPECT_FALSE(sink.contains(Level::Warn, "Node agent tick: 3"));
    error("client::tasks", "Error running node agent tick: {}", "x");
    EXPECT_TRUE(sink.contains(Level::Error, "Error running node agent tick: x"));
    EXPECT_EQ(level_name(Level::Error), "ERROR");
  }
  EXPECT_FALSE(enabled());
}

}  // namespace engine_util_log_test
}  // namespace tolvane::log
