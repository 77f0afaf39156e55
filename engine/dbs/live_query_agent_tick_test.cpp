// The live-query agent's tick: the checks that end it without work, and the notifications it
// builds from the change feeds of the tables that live queries follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/cnf/feature_flags.h"
#include "engine/dbs/datastore.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/util/log.h"
#include "testing/definitions_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tolvane::dbs {
namespace engine_dbs_live_query_agent_tick_test {

constexpr const char* kChannels = "Channels is none, short-circuiting";
constexpr const char* kNoLive = "No live queries, short-circuiting";

TEST(LiveQueryAgentTick, EndsEarlyWithoutWork) {
  struct Case {
    const char* name;
    std::optional<std::string> flag;
    bool channel;
    bool registered;
    const char* event;  // the trace event, or nullptr for none
  };
  const Case cases[] = {
      {"flag unset", std::nullopt, true, true, nullptr},
      {"flag not exactly true", "True", true, true, nullptr},
      {"no notification channel", " true ", false, true, kChannels},
      {"no live query registered", "true", true, false, kNoLive},
      {"a live query registered, no feed yet", "true", true, true, nullptr},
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
    EXPECT_TRUE(tick.has_value()) << tick.error().to_string();
  }
}

}  // namespace engine_dbs_live_query_agent_tick_test
}  // namespace tolvane::dbs

namespace tolvane::dbs {
namespace engine_dbs_live_query_agent_tick_test {

std::string lq_action(NotificationAction a) {
  switch (a) {
    case NotificationAction::Create: return "create";
    case NotificationAction::Update: return "update";
    case NotificationAction::Delete: return "delete";
  }
  return "?";
}

// A table with a change feed, live queries following it through the agent, and the writes.
class LiveQueryAgentFeeds : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_ = std::make_shared<Datastore>(kvs::rocksdb::Db::open(dir_.sub("db")).value());
    ds_->with_notifications();
    notifications_ = ds_->notifications();
    auto tx = ds_->transaction(true).value();
    test::define_database(tx, "app", "main");
    test::define_table(tx, "app", "main", "cam_a", sql::Duration{3600, 0});
    test::define_table(tx, "app", "main", "room_north", sql::Duration{3600, 0});
    ASSERT_TRUE(tx.commit().has_value());
  }

  std::vector<std::string> run(std::string_view text) {
    iam::Session s;
    s.ns = "app";
    s.db = "main";
    s.realtime = true;
    auto out = ds_->execute(text, s, std::nullopt).value();
    std::vector<std::string> shown;
    for (auto& r : out) shown.push_back(r.result ? sql::display(*r.result) : "error: " + r.result.error().to_string());
    return shown;
  }
  sql::Uuid live(std::string_view text) {
    iam::Session s;
    s.ns = "app";
    s.db = "main";
    s.realtime = true;
    auto out = ds_->execute(text, s, std::nullopt).value();
    return std::get<sql::Uuid>(out.back().result.value().variant());
  }
  std::vector<std::string> tick() {
    auto ticked = ds_->live_query_agent_tick(Options());
    EXPECT_TRUE(ticked.has_value()) << ticked.error().to_string();
    std::vector<std::string> out;
    for (auto n = notifications_->try_recv(); n.has_value(); n = notifications_->try_recv()) {
      out.push_back(lq_action(n->action) + " " + sql::display(n->result));
    }
    return out;
  }
  std::uint64_t watermark(std::string tb) {
    std::shared_lock lock(ds_->cf_watermarks()->lock);
    const auto& vs = ds_->cf_watermarks()->entries.at(LqSelector{"app", "main", std::move(tb)});
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 8; ++i) n = (n << 8) | vs[i];
    return n;
  }

  test::ScopedEnv flag_{std::string(cnf::kChangeFeedLiveQueries.env_override), "true"};
  test::TempDir dir_;
  std::shared_ptr<Datastore> ds_;
  std::optional<NotificationReceiver> notifications_;
};

TEST_F(LiveQueryAgentFeeds, ChangesBecomeNotificationsAndTheWatermarkMoves) {
  live("LIVE SELECT * FROM cam_a");
  EXPECT_TRUE(tick().empty());  // nothing written yet
  EXPECT_EQ(watermark("cam_a"), 0u);
  run("CREATE cam_a:1 SET v = 1");
  run("UPDATE cam_a:1 SET v = 2");
  run("CREATE room_north:1 SET v = 1");
  EXPECT_EQ(tick(), (std::vector<std::string>{"create { id: cam_a:1, v: 1 }", "update { id: cam_a:1, v: 2 }"}));
  const std::uint64_t second = watermark("cam_a");
  EXPECT_GT(second, 0u);
  // Nothing newer: the change set at the watermark is read again but not served again.
  EXPECT_TRUE(tick().empty());
  EXPECT_EQ(watermark("cam_a"), second);
  // With a newer write, the one at the watermark comes again (delivery is at least once).
  run("DELETE cam_a:1");
  EXPECT_EQ(tick(), (std::vector<std::string>{"update { id: cam_a:1, v: 2 }", "delete NONE"}));
  EXPECT_GT(watermark("cam_a"), second);
}

TEST_F(LiveQueryAgentFeeds, EachLiveQueryOfTheTableIsJudgedOnItsOwn) {
  live("LIVE SELECT v FROM cam_a WHERE v > 1");
  live("LIVE SELECT DIFF FROM cam_a");
  run("CREATE cam_a:1 SET v = 1");
  run("CREATE cam_a:2 SET v = 5");
  std::vector<std::string> got = tick();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"create [{ op: 'replace', path: '/', value: { id: cam_a:1, v: 1 } }]",
                                           "create [{ op: 'replace', path: '/', value: { id: cam_a:2, v: 5 } }]",
                                           "create { v: 5 }"}));
  // Each live query's registration records the change set it was served.
  std::shared_lock lock(ds_->local_live_queries()->lock);
  for (const auto& [key, values] : ds_->local_live_queries()->entries) {
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NE(values[0].versionstamp, kvs::Versionstamp{});
  }
}

// A table whose name the query language writes escaped: the tracking key holds that text, and the
// feed is read and its mutations kept by the table's own name.
TEST_F(LiveQueryAgentFeeds, ATableWithAnEscapedNameIsFollowed) {
  struct Case {
    std::string name;
    std::string text;  // as a query writes it
  };
  const Case cases[] = {{"cam-a", "`cam-a`"}, {"\u00e9", "\u27e8\u00e9\u27e9"}, {"cam b", "`cam b`"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = sql::display(sql::Value(sql::Table{c.name}));
    ASSERT_NE(shown, c.name);
    {
      auto tx = ds_->transaction(true).value();
      test::define_table(tx, "app", "main", c.name, sql::Duration{3600, 0});
      ASSERT_TRUE(tx.commit().has_value());
    }
    live("LIVE SELECT * FROM " + c.text);
    {
      std::shared_lock lock(ds_->local_live_queries()->lock);
      const auto& entries = ds_->local_live_queries()->entries;
      EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first.tb == shown; }));
    }
    run("CREATE " + c.text + ":1 SET v = 1");
    run("CREATE cam_a:1 SET v = 1");  // another table's change in the same feed
    EXPECT_EQ(tick(), (std::vector<std::string>{"create { id: " + sql::display(sql::Thing{c.name, sql::Id(std::int64_t{1})}) + ", v: 1 }"}));
    EXPECT_GT(watermark(shown), 0u);
    run("DELETE cam_a:1");
  }
}

// A table with an escaped name whose last live query ended, while another table is still
// followed: its feed is read on by the table's own name, so a later live query on it is not told
// of changes the feed had already passed (only the one at the watermark comes again, with a newer).
TEST_F(LiveQueryAgentFeeds, AnEscapedTableIsReadOnAfterItsLastLiveQueryEnds) {
  {
    auto tx = ds_->transaction(true).value();
    test::define_table(tx, "app", "main", "cam-a", sql::Duration{3600, 0});
    ASSERT_TRUE(tx.commit().has_value());
  }
  const std::string shown = "`cam-a`";
  ASSERT_EQ(sql::display(sql::Value(sql::Table{"cam-a"})), shown);
  live("LIVE SELECT * FROM cam_a");
  const sql::Uuid ended = live("LIVE SELECT * FROM `cam-a`");
  run("CREATE `cam-a`:1 SET v = 1");
  const auto record = [](std::int64_t n) { return sql::display(sql::Thing{"cam-a", sql::Id(n)}); };
  EXPECT_EQ(tick(), (std::vector<std::string>{"create { id: " + record(1) + ", v: 1 }"}));
  const std::uint64_t first = watermark(shown);
  {
    std::unique_lock lock(ds_->local_live_queries()->lock);
    std::erase_if(ds_->local_live_queries()->entries, [&](const auto& e) { return e.first.id == ended; });
  }
  run("CREATE `cam-a`:2 SET v = 2");
  run("CREATE `cam-a`:3 SET v = 3");
  EXPECT_TRUE(tick().empty());
  EXPECT_GT(watermark(shown), first);
  live("LIVE SELECT * FROM `cam-a`");
  EXPECT_TRUE(tick().empty());
  run("CREATE `cam-a`:4 SET v = 4");
  EXPECT_EQ(tick(), (std::vector<std::string>{"create { id: " + record(3) + ", v: 3 }",
                                              "create { id: " + record(4) + ", v: 4 }"}));
}

// The trace of each live query judged shows the whole registration: its statement, where its
// reading stands and its timestamp.
TEST_F(LiveQueryAgentFeeds, TheProcessingTraceShowsTheWholeRegistration) {
  const sql::Uuid id = live("LIVE SELECT * FROM cam_a");
  run("CREATE cam_a:1 SET v = 1");
  std::vector<log::Event> events;
  {
    log::CapturingSink sink;
    EXPECT_EQ(tick().size(), 1u);
    events = sink.events();
  }
  const std::string prefix = "Processing live query for notification key=";
  const auto found = std::find_if(events.begin(), events.end(), [&](const log::Event& e) {
    return e.message.starts_with(prefix);
  });
  ASSERT_NE(found, events.end());
  EXPECT_EQ(found->level, log::Level::Trace);
  EXPECT_EQ(found->target, "rererare_core::kvs::ds");
  const std::string key = "LqIndexKey { selector: LqSelector { ns: \"app\", db: \"main\", tb: \"cam_a\" }, lq: " +
                          sql::uuid_text(id) + " }";
  const std::string& m = found->message;
  ASSERT_TRUE(m.starts_with(prefix + key + " and value=LqIndexValue { stm: LiveStatement { id: ")) << m;
  EXPECT_TRUE(m.ends_with(" }, vs: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0], ts: 0 }")) << m;
  EXPECT_NE(m.find("what: Table(Table(\"cam_a\"))"), std::string::npos) << m;
  EXPECT_NE(m.find("auth: Some("), std::string::npos) << m;
}

// A failing pipeline call ends the tick with Internal, carrying the failure's debug form.
TEST(LqCheckFailure, CarriesTheDebugFormOfThePipelinesError) {
  const struct {
    EngineError failure;
    std::string message;
  } cases[] = {
      {err::TxFinished{}, "TxFinished"},
      {err::Thrown{"no room"}, "Thrown(\"no room\")"},
  };
  for (const auto& c : cases) {
    const EngineError got = lq_check_failure(c.failure);
    ASSERT_TRUE(got.is<err::Internal>());
    EXPECT_EQ(got.to_string(), "Internal database error: Error checking lqs for notifications: " + c.message);
  }
}

TEST(LqRegistrationsOf, CopiesTheRegistrationsOfOneTableInOrder) {
  LocalLiveQueries registry;
  auto value = [](std::uint8_t n) {
    LqIndexValue v;
    v.stm.id = sql::Uuid{{n}};
    v.timestamp = n;
    return v;
  };
  const kvs::LiveQueryTrackingKey a1{"app", "main", "cam_a", sql::Uuid{{1}}};
  const kvs::LiveQueryTrackingKey a2{"app", "main", "cam_a", sql::Uuid{{2}}};
  registry.entries[a2] = {value(3), value(4)};
  registry.entries[a1] = {value(1)};
  registry.entries[{"app", "main", "cam_ab", sql::Uuid{{1}}}] = {value(9)};
  registry.entries[{"app", "other", "cam_a", sql::Uuid{{1}}}] = {value(9)};
  registry.entries[{"dev", "main", "cam_a", sql::Uuid{{1}}}] = {value(9)};
  registry.entries[{"app", "main", "cam_a", sql::Uuid{{5}}}] = {};
  const auto got = lq_registrations_of(registry, LqSelector{"app", "main", "cam_a"});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, a1);
  EXPECT_EQ(got[0].second.timestamp, 1u);
  EXPECT_EQ(got[1].first, a2);
  EXPECT_EQ(got[1].second.timestamp, 3u);
  EXPECT_EQ(got[2].first, a2);
  EXPECT_EQ(got[2].second.timestamp, 4u);
  EXPECT_TRUE(lq_registrations_of(registry, LqSelector{"app", "main", "room_north"}).empty());
}

}  // namespace engine_dbs_live_query_agent_tick_test
}  // namespace tolvane::dbs
