// The node agent on a temporary store, run on the test's thread over a manual tick clock and a
// wall clock of the test's own.
#include "client/node_agent_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/key/decode.h"
#include "engine/key/ts.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/util/log.h"
#include "testing/definitions_fixture.h"
#include "testing/manual_interval_clock.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_node_agent_task_test {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::system_clock;

std::uint64_t count_of(const kvs::Val& vs) {
  std::uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n = (n << 8) | vs[i];
  return n;
}

// One store with database app/main and the agent's clocks.
struct Agent {
  Agent() {
    ds = std::make_shared<dbs::Datastore>(kvs::rocksdb::Db::open(dir.sub("db")).value());
    auto tx = ds->transaction(true).value();
    test::define_database(tx, "app", "main", sql::Duration{3600, 0});  // keeps every timestamp here
    EXPECT_TRUE(tx.commit().has_value());
  }

  // Runs the agent for one tick per wall-clock reading (milliseconds since the epoch); the tick
  // after the last sends the shutdown and reads the last time again, a second already recorded.
  void run(const std::vector<std::int64_t>& readings) {
    auto channel = rt::Channel<Shutdown>::bounded(1);
    ShutdownSender sender = std::move(channel.sender);
    NodeAgentClocks clocks;
    clocks.ticks = &clock;
    clocks.wall = [&] {
      read_at.push_back(clock.elapsed());
      std::size_t i = read_at.size() - 1;
      if (i >= readings.size()) {
        (void)sender.try_send(Shutdown{});
        i = readings.size() - 1;
      }
      return system_clock::time_point(milliseconds(readings[i]));
    };
    node_agent_task(1s, std::move(channel.receiver), ds, clocks);
  }

  // Second → versionstamp count of every timestamp entry of app/main.
  std::map<std::uint64_t, std::uint64_t> recorded() {
    auto tx = ds->transaction(false).value();
    auto pairs =
        tx.get_range(key::key_ts_prefix("app", "main").value(), key::key_ts_suffix("app", "main").value()).value();
    std::map<std::uint64_t, std::uint64_t> out;
    for (const auto& [k, v] : pairs) out[key::ts_key_read(k).value().ts] = count_of(v);
    return out;
  }

  test::TempDir dir;
  std::shared_ptr<dbs::Datastore> ds;
  test::ManualIntervalClock clock;
  std::vector<std::chrono::nanoseconds> read_at;  // when each tick read the wall clock
};

TEST(NodeAgentTask, EachTickRecordsItsSecondAndAFailedTickDoesNotEndTheAgent) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> readings;
    std::map<std::uint64_t, std::uint64_t> want;
    int errors;
  };
  const Case cases[] = {
      {"one timestamp per tick", {1001'000, 1002'000, 1003'000}, {{1001, 1}, {1002, 2}, {1003, 3}}, 0},
      {"a tick in a second already recorded waits for the next",
       {1001'200, 1001'900, 1002'100},
       {{1001, 1}, {1002, 2}},
       0},
      {"a clock set back fails that tick, and the next one records again",
       {1001'000, 990'000, 1003'000},
       {{1001, 1}, {1003, 2}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log::CapturingSink sink;
    Agent agent;
    agent.run(c.readings);
    EXPECT_EQ(agent.recorded(), c.want);
    const std::vector<std::chrono::nanoseconds> ticks = {1s, 2s, 3s, 4s};
    EXPECT_EQ(agent.read_at, ticks) << "the first tick comes one period after the start";
    int errors = 0;
    for (const auto& e : sink.events()) {
      if (e.level != log::Level::Error) continue;
      ++errors;
      EXPECT_EQ(e.message,
                "Error running node agent tick: Internal database error: ts is less than or equal to the latest ts");
    }
    EXPECT_EQ(errors, c.errors);
  }
}

}  // namespace client_node_agent_task_test
}  // namespace tolvane::client
