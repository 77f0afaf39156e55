// The router's shutdown: once the client is gone the router stops both maintenance tasks and waits
// for them before it ends. Seen from outside through the store: it stays locked while any holder
// of the datastore is alive, and can be opened again the moment the last one has gone.
#include "client/router_task.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/connection.h"
#include "engine/cnf/feature_flags.h"
#include "engine/dbs/datastore.h"
#include "engine/rt/task.h"
#include "engine/util/log.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace {

TEST(RouterShutdown, BothMaintenanceTasksHaveEndedBeforeTheRouterEnds) {
  // With the flag on, the live-query agent runs too and would keep the store open.
  test::ScopedEnv flag(std::string(cnf::kChangeFeedLiveQueries.env_override), "true");
  log::CapturingSink sink;
  test::TempDir dir;
  const std::string path = dir.sub("store");
  rt::Task router;
  RouterSpawn joinable = [&](Endpoint endpoint, ConnectionResultSender result, RouteReceiver routes) {
    router = rt::spawn([endpoint = std::move(endpoint), result = std::move(result), routes = std::move(routes)]() mutable {
      router_task(std::move(endpoint), std::move(result), std::move(routes));
    });
  };
  std::optional<DbResult<DbClient>> db = connect_local_engine(storage_endpoint_from_path(path), 0, joinable);
  ASSERT_TRUE(db->has_value()) << db->error().to_string();
  EXPECT_FALSE(dbs::Datastore::open("speedb://" + path).has_value()) << "the router's store is in use";

  db.reset();  // the last handle: the stop message
  ASSERT_TRUE(router.join().has_value());
  auto reopened = dbs::Datastore::open("speedb://" + path);
  EXPECT_TRUE(reopened.has_value()) << "every holder of the datastore is gone: " << reopened.error().to_string();
  EXPECT_FALSE(sink.contains(log::Level::Error, "Error sending shutdown signal to task: sending on a closed channel"))
      << "both tasks were still running when the router stopped them";
}

}  // namespace
}  // namespace tolvane::client
