/*
 * These tests drive the facade through the process-wide sink, so they share state: a test that
 * installs a sink does it through a scoped CapturingSink, and the tests that expect no sink depend
 * on that cleanup. Counted and its formatter make formatting observable, which lets a test tell an
 * event dropped before formatting from one dropped after it.
 */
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
    // An ASSERT rather than an EXPECT, because the next line indexes the vector.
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

// A value that counts how often it is formatted.
struct Counted {
  // A pointer, since the formatter receives the value as const and the count must outlive the
  // temporary passed to the log call.
  int* formats;
};

}  // namespace engine_util_log_test
}  // namespace tolvane::log

// The specialisation has to stand outside tolvane and before the first log call that formats a
// Counted, hence the namespaces closed above and reopened below. Parsing of the format spec is
// inherited from the string_view formatter.
template <>
struct fmt::formatter<tolvane::log::engine_util_log_test::Counted> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const tolvane::log::engine_util_log_test::Counted& c, Context& ctx) const {
    ++*c.formats;
    return fmt::format_to(ctx.out(), "counted");
  }
};

namespace tolvane::log {
namespace engine_util_log_test {

// The facade asks the sink's least level before it formats: below it nothing is formatted and
// nothing is handed over; from it up both happen, for the level functions and call sites alike.
TEST(Log, ASinkIsHandedOnlyTheLevelsItKeepsAndNothingIsFormattedForTheRest) {
  int formats = 0;
  CapturingSink sink(Level::Debug);
  EXPECT_TRUE(enabled());
  EXPECT_FALSE(enabled(Level::Trace));
  EXPECT_TRUE(enabled(Level::Debug));
  EXPECT_TRUE(enabled(Level::Error));
  trace("t", "{}", Counted{&formats});
  static constexpr CallSite kTraceSite{Level::Trace, "t", "m", "f", 7};
  event(kTraceSite, "{}", Counted{&formats});
  // Calling emit directly skips the enabled() test in the templates, so this exercises the second
  // check, the one made under the lock.
  emit(Level::Trace, "t", "already formatted");
  EXPECT_EQ(formats, 0);
  EXPECT_TRUE(sink.events().empty());
  debug("t", "{}", Counted{&formats});
  static constexpr CallSite kWarnSite{Level::Warn, "t", "m", "f", 9};
  event(kWarnSite, "{}", Counted{&formats});
  EXPECT_EQ(formats, 2);
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, Level::Debug);
  EXPECT_EQ(events[0].file, "");
  EXPECT_EQ(events[0].line, 0u);
  EXPECT_EQ(events[1].level, Level::Warn);
  EXPECT_EQ(events[1].message, "counted");
  EXPECT_EQ(events[1].module_path, "m");
  EXPECT_EQ(events[1].file, "f");
  EXPECT_EQ(events[1].line, 9u);
}

TEST(Log, TheLevelComesBackWithThePreviousSink) {
  {
    CapturingSink outer(Level::Error);
    {
      CapturingSink inner;
      EXPECT_TRUE(enabled(Level::Trace));
    }
    // With inner gone the least level is Error (4) again, so Warn (3) is refused; a restore that
    // forgot the atomic would still show Trace (0) here.
    EXPECT_FALSE(enabled(Level::Warn));
    EXPECT_TRUE(enabled(Level::Error));
  }
  EXPECT_FALSE(enabled());
  EXPECT_FALSE(enabled(Level::Error));
}

}  // namespace engine_util_log_test
}  // namespace tolvane::log
