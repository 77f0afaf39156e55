// The router's shutdown: once the client is gone the router stops both maintenance tasks and waits
// for them before it ends. Seen from outside through the store: it stays locked while any holder
// of the datastore is alive, and can be opened again the moment the last one has gone.
#include "client/router_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <optional>
#include <string>
#include <thread>

#include "client/connection.h"
#include "client/query.h"
#include "engine/cnf/feature_flags.h"
#include "engine/dbs/datastore.h"
#include "engine/rt/task.h"
#include "engine/syn/frame/entries.h"
#include "engine/util/log.h"
#include "testing/eventually.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_router_shutdown_test {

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

constexpr std::string_view kCancelled = "The query was not executed due to a cancelled transaction";

// The router on a task the test can join.
struct JoinableRouter {
  rt::Task task;
  RouterSpawn spawn() {
    return [this](Endpoint endpoint, ConnectionResultSender result, RouteReceiver routes) {
      task = rt::spawn([endpoint = std::move(endpoint), result = std::move(result), routes = std::move(routes)]() mutable {
        router_task(std::move(endpoint), std::move(result), std::move(routes));
      });
    };
  }
};

// True once the engine has announced a statement starting with `text` (it does as it starts one).
bool announced(const log::CapturingSink& sink, std::string_view text) {
  const auto events = sink.events();
  return std::any_of(events.begin(), events.end(), [&](const log::Event& e) { return e.message.starts_with(text); });
}

TEST(RouterShutdown, TheAppClosingEndsARunningSleepWithTheCancelError) {
  test::TempDir dir;
  JoinableRouter router;
  log::CapturingSink sink;
  std::optional<DbResult<DbClient>> db = connect_local_engine(storage_endpoint_from_path(dir.sub("store")), 0, router.spawn());
  ASSERT_TRUE(db->has_value()) << db->error().to_string();
  ASSERT_TRUE(use_ns_db(**db, "app", "main").has_value());

  std::optional<DbResult<QueryResponse>> answer;
  std::thread caller([&] { answer = query(**db, "SLEEP 1000y; RETURN 1"); });
  test::eventually([&] { return announced(sink, "Executing: SLEEP"); });  // asleep, or about to be
  (*client_router_get(**db))->cancel_running();
  caller.join();
  ASSERT_TRUE(answer->has_value()) << answer->error().to_string();
  ASSERT_EQ((*answer)->results.size(), 2u);
  for (const auto& [index, result] : (*answer)->results) {
    ASSERT_FALSE(result.second.has_value()) << index;
    EXPECT_EQ(result.second.error().to_string(), kCancelled) << index;
  }
  answer.reset();  // a response holds a handle too
  db.reset();
  ASSERT_TRUE(router.task.join().has_value());
}

TEST(RouterShutdown, ReleasingTheLastHandleEndsTheStatementTheRouterRuns) {
  test::TempDir dir;
  JoinableRouter router;
  log::CapturingSink sink;
  std::optional<DbResult<DbClient>> db = connect_local_engine(storage_endpoint_from_path(dir.sub("store")), 0, router.spawn());
  ASSERT_TRUE(db->has_value()) << db->error().to_string();
  // A request whose caller went away without waiting for it.
  auto parsed = syn::parse_query("SLEEP 1000y");
  ASSERT_TRUE(parsed.has_value());
  auto reply = rt::Channel<RouteReply>::reply();
  RouterRequest request{0, RequestMethod::Query, RequestParams{}};
  request.params.query = QueryWithBindings{std::move(*parsed), {}};
  {
    RouteSender routes = (*client_router_get(**db))->sender();
    ASSERT_TRUE(routes.send(RouteMessage(Route{std::move(request), std::move(reply.sender)})).has_value());
  }
  test::eventually([&] { return announced(sink, "Executing: SLEEP"); });  // asleep, or about to be

  db.reset();  // the last handle: the stop message, and the sleep ends
  ASSERT_TRUE(router.task.join().has_value());
  auto answered = reply.receiver.recv();
  ASSERT_TRUE(answered.has_value() && answered->has_value());
  const auto& results = std::get<QueryResponse>(**answered).results;
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results.at(0).second.has_value());
  EXPECT_EQ(results.at(0).second.error().to_string(), kCancelled);
}

}  // namespace client_router_shutdown_test
}  // namespace tolvane::client
