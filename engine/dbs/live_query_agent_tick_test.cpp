// The live-query agent's tick: the checks that end it without work, and the refusal of the work
// that is not built.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/cnf/feature_flags.h"
#include "engine/dbs/datastore.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/util/log.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tolvane::dbs {
namespace {

constexpr const char* kChannels = "Channels is none, short-circuiting";
constexpr const char* kNoLive = "No live queries, short-circuiting";

TEST(LiveQueryAgentTick, EndsEarlyUnlessThereIsWorkItCannotDoYet) {
  struct Case {
    const char* name;
    std::optional<std::string> flag;
    bool channel;
    bool registered;
    const char* event;  // the trace event, or nullptr for none
    bool unimplemented;
  };
  const Case cases[] = {
      {"flag unset", std::nullopt, true, true, nullptr, false},
      {"flag not exactly true", "True", true, true, nullptr, false},
      {"no notification channel", " true ", false, true, kChannels, false},
      {"no live query registered", "true", true, false, kNoLive, false},
      {"a live query registered", "true", true, true, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv flag(std::string(cnf::kChangeFeedLiveQueries.env_override), c.flag);
    test::TempDir dir;
    auto ds = std::make_shared<Datastore>(kvs::rocksdb::Db::open(dir.sub("db")).value());
    if (c.channel) ds->with_notifications();
    if (c.registered) {
      sql::LiveStatement live;
      live.id = sql::Uuid{{1}};
      live.what = sql::Value(sql::Table{"person"});
      ds->track_live_queries({kvs::PendingLiveQuery{"app", "main", live, live.id}});
    }
    log::CapturingSink sink;
    auto tick = ds->live_query_agent_tick(Options());
    EXPECT_EQ(sink.contains(log::Level::Trace, kChannels), c.event == kChannels);
    EXPECT_EQ(sink.contains(log::Level::Trace, kNoLive), c.event == kNoLive);
    if (c.unimplemented) {
      ASSERT_FALSE(tick.has_value());
      EXPECT_EQ(tick.error().kind(), EngineErrorKind::Unimplemented);
      EXPECT_EQ(tick.error().to_string(),
                "Unimplemented functionality: reading the change feeds of live queries for notifications is not "
                "available yet");
    } else {
      EXPECT_TRUE(tick.has_value()) << tick.error().to_string();
    }
  }
}

}  // namespace
}  // namespace tolvane::dbs
