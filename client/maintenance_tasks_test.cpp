// Starting and stopping the two maintenance tasks over a real datastore.
#include "client/maintenance_tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/cnf/feature_flags.h"
#include "engine/dbs/datastore.h"
#include "engine/key/database.h"
#include "engine/key/ts.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/util/log.h"
#include "testing/definitions_fixture.h"
#include "testing/eventually.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_maintenance_tasks_test {

using namespace std::chrono_literals;

// Logged when the shutdown message finds a task that has already ended and dropped its receiver.
// With the flag off that happens to the live-query agent alone.
constexpr const char* kClosedShutdown = "Error sending shutdown signal to task: sending on a closed channel";

class MaintenanceTasksTest : public ::testing::Test {
 protected:
  void SetUp() override { ds_ = std::make_shared<dbs::Datastore>(kvs::rocksdb::Db::open(dir_.sub("db")).value()); }

  int error_events(const log::CapturingSink& sink) {
    int n = 0;
    for (const auto& e : sink.events()) n += e.level == log::Level::Error;
    return n;
  }

  // Declared before the store, so it is destroyed after it: the database closes before its
  // directory goes.
  test::TempDir dir_;
  std::shared_ptr<dbs::Datastore> ds_;
};

TEST_F(MaintenanceTasksTest, BothTasksHoldTheDatastoreUntilTheyAreStopped) {
  test::ScopedEnv flag(std::string(cnf::kChangeFeedLiveQueries.env_override), "true");
  log::CapturingSink sink;
  // Watches the store without adding to its count. As `ds_` is moved into the tasks, the strong
  // references left are the tasks' own; a copy kept by the fixture would make the count 3.
  std::weak_ptr<dbs::Datastore> watch = ds_;
  MaintenanceTasks tasks = start_maintenance_tasks(std::move(ds_));
  EXPECT_TRUE(sink.contains(log::Level::Trace, "Ticker interval is 1s"));
  EXPECT_EQ(watch.use_count(), 2) << "one reference per task";
  EXPECT_FALSE(tasks.live_query_agent.is_finished()) << "the flag is on: the agent waits for its ticks";
  stop_maintenance_tasks(std::move(tasks));
  EXPECT_TRUE(watch.expired()) << "both tasks have ended and released their references";
  EXPECT_EQ(error_events(sink), 0);
}

TEST_F(MaintenanceTasksTest, WithTheFlagOffTheLiveQueryAgentEndsAtOnce) {
  test::ScopedEnv flag(std::string(cnf::kChangeFeedLiveQueries.env_override), std::nullopt);
  std::weak_ptr<dbs::Datastore> watch = ds_;
  // With a period of an hour the node agent has no tick during the test, so it is still waiting,
  // and holding its reference, when it is checked.
  MaintenanceTasks tasks = start_maintenance_tasks(std::move(ds_), 1h);
  // Joining first makes the count below certain: the agent has ended by then, so its reference is
  // gone.
  ASSERT_TRUE(tasks.live_query_agent.join().has_value());
  EXPECT_EQ(watch.use_count(), 1) << "only the node agent is left";
  EXPECT_FALSE(tasks.node_agent.is_finished());

  // Created after the agent has ended, so that it captures what stopping logs and nothing earlier.
  log::CapturingSink sink;
  stop_maintenance_tasks(std::move(tasks));
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(sink.contains(log::Level::Error, kClosedShutdown));
  EXPECT_EQ(error_events(sink), 1) << "only the live-query agent's channel was closed";
}

TEST_F(MaintenanceTasksTest, TheNodeAgentRecordsOneTimestampPerSecondWhateverItsPeriod) {
  test::ScopedEnv flag(std::string(cnf::kChangeFeedLiveQueries.env_override), std::nullopt);
  {
    auto tx = ds_->transaction(true).value();
    test::define_database(tx, "app", "main");
    ASSERT_TRUE(tx.commit().has_value());
  }
  log::CapturingSink sink;
  // Ticks far more often than once a second: those within a second already recorded do nothing
  // (the store refuses a second timestamp for one second), and the agent keeps going.
  MaintenanceTasks tasks = start_maintenance_tasks(ds_, 10ms);
  // Opens a new read transaction on each poll, to see what the agent has committed since the last
  // one. A failed read counts as 0 and the polling goes on.
  auto recorded = [&] {
    auto tx = ds_->transaction(false).value();
    auto entries = tx.get_range(key::key_ts_prefix("app", "main").value(), key::key_ts_suffix("app", "main").value());
    return entries.has_value() ? entries->size() : 0u;
  };
  // Two entries need two different wall-clock seconds. At a 10ms period about a hundred ticks
  // share a second: the first records it and the others return early, without an error in the log.
  test::eventually([&] { return recorded() >= 2; });
  EXPECT_FALSE(tasks.node_agent.is_finished());
  stop_maintenance_tasks(std::move(tasks));
  EXPECT_EQ(error_events(sink), 1) << "only the live-query agent's closed channel";
  EXPECT_TRUE(sink.contains(log::Level::Error, kClosedShutdown));
}

}  // namespace client_maintenance_tasks_test
}  // namespace tolvane::client
