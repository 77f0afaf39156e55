// Live streams: what releasing one sends (a stand-in router counts the Kill requests), and live
// queries end to end through the client on a real store.
#include "client/live_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/connection.h"
#include "client/endpoint.h"
#include "client/query.h"
#include "engine/cnf/live_query_limits.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "testing/eventually.h"
#include "testing/fake_router.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_live_stream_test {

using testing::FakeRouter;

std::size_t kills(const FakeRouter& fake) {
  std::size_t n = 0;
  for (const auto& r : fake.seen()) n += r.method == RequestMethod::Kill;
  return n;
}

dbs::NotificationReceiver open_receiver() { return rt::Channel<dbs::Notification>::unbounded().receiver; }

TEST(LiveStream, ReleasingAnOwningStreamSendsOneKill) {
  FakeRouter fake;
  auto client = *connect_with_version_check(storage_endpoint_from_path("db"), 0, fake.spawn());
  const sql::Value id(sql::uuid_v4());
  {
    LiveStream stream(id, client, open_receiver());
    EXPECT_TRUE(stream.owns_live_query());
    // Moving hands the live query over; the moved-from stream kills nothing.
    LiveStream moved(std::move(stream));
    EXPECT_FALSE(stream.owns_live_query());  // NOLINT: the moved-from state is the point
  }
  fake.wait_for_requests(1);
  const auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, RequestMethod::Kill);
  EXPECT_EQ(seen[0].values, std::vector<sql::Value>{id});
}

TEST(LiveStream, StreamsThatOwnNothingSendNothing) {
  FakeRouter fake;
  auto client = *connect_with_version_check(storage_endpoint_from_path("db"), 0, fake.spawn());
  { LiveStream no_id(sql::Value(), client, open_receiver()); }
  { LiveStream no_receiver(sql::Value(sql::uuid_v4()), client, std::nullopt); }
  // A marker request: once it is seen, anything sent before it has been seen too.
  ASSERT_TRUE(use_ns_db(client, "app", "main").has_value());
  test::settle();
  EXPECT_EQ(kills(fake), 0u);
}

TEST(LiveStream, ANeverConnectedClientOrAFailingKillReportsNothing) {
  { LiveStream stream(sql::Value(sql::uuid_v4()), client_handle_init(), open_receiver()); }
  FakeRouter fake;
  fake.answer = [](const RouterRequest& r) -> RouteReply {
    if (r.method == RequestMethod::Kill) return DbResponse(sql::Value(sql::Strand{"unexpected"}));
    return DbResponse(sql::Value());
  };
  auto client = *connect_with_version_check(storage_endpoint_from_path("db"), 0, fake.spawn());
  { LiveStream stream(sql::Value(sql::uuid_v4()), client, open_receiver()); }
  fake.wait_for_requests(1);
  EXPECT_EQ(kills(fake), 1u);
}

TEST(LiveStream, ReleasingAQueryResponseKillsEachOfItsStreams) {
  FakeRouter fake;
  auto client = *connect_with_version_check(storage_endpoint_from_path("db"), 0, fake.spawn());
  {
    QueryResponse response;
    response.live_queries.emplace(0, std::make_shared<LiveStream>(sql::Value(sql::uuid_v4()), client, open_receiver()));
    response.live_queries.emplace(1, DbClientError(err::NsEmpty{}));
    response.live_queries.emplace(2, std::make_shared<LiveStream>(sql::Value(sql::uuid_v4()), client, open_receiver()));
    // Inside a LossyTake error the same.
    ClientError lossy(cerr::LossyTake{std::make_shared<QueryResponse>(std::move(response))});
  }
  fake.wait_for_requests(2);
  test::settle();
  EXPECT_EQ(kills(fake), 2u);
}

// The real engine behind the client.
class LiveThroughTheClient : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connected = connect_with_version_check(storage_endpoint_from_path(dir_.sub("db")));
    ASSERT_TRUE(connected.has_value()) << connected.error().to_string();
    client_ = *connected;
    ASSERT_TRUE(use_ns_db(client_, "app", "main").has_value());
  }
  std::vector<std::string> run(std::string_view text) {
    auto response = query(client_, text);
    EXPECT_TRUE(response.has_value()) << response.error().to_string();
    std::vector<std::string> out;
    if (!response) return out;
    for (auto& [i, entry] : response->results) {
      out.push_back(entry.second ? sql::display(*entry.second) : "error: " + entry.second.error().to_string());
    }
    return out;
  }
  static std::string next_of(LiveStream& stream) {
    auto n = stream.next();
    if (!n) return "closed";
    const char* action = n->action == dbs::NotificationAction::Create   ? "create"
                         : n->action == dbs::NotificationAction::Update ? "update"
                                                                         : "delete";
    return std::string(action) + " " + sql::display(n->result);
  }

  test::TempDir dir_;
  DbClient client_ = client_handle_init();
};

TEST_F(LiveThroughTheClient, NotificationsReachTheStreamAndDroppingItKillsTheLiveQuery) {
  auto response = query(client_, "LIVE SELECT * FROM cam_a; LIVE SELECT v FROM cam_a WHERE v > 1");
  ASSERT_TRUE(response.has_value()) << response.error().to_string();
  ASSERT_EQ(response->live_queries.size(), 2u);
  auto all = std::get<std::shared_ptr<LiveStream>>(response->live_queries.at(0));
  auto some = std::get<std::shared_ptr<LiveStream>>(response->live_queries.at(1));
  const std::string all_id = sql::uuid_text(std::get<sql::Uuid>(all->id().variant()));

  run("CREATE cam_a:1 SET v = 1; UPDATE cam_a:1 SET v = 2; DELETE cam_a:1");
  EXPECT_EQ(next_of(*all), "create { id: cam_a:1, v: 1 }");
  EXPECT_EQ(next_of(*all), "update { id: cam_a:1, v: 2 }");
  EXPECT_EQ(next_of(*all), "delete { id: cam_a:1, v: 2 }");
  EXPECT_EQ(next_of(*some), "update { v: 2 }");
  // A deletion carries the record as it was, not the projection.
  EXPECT_EQ(next_of(*some), "delete { id: cam_a:1, v: 2 }");

  // The last reference goes: the live query is killed in the engine in the background.
  all.reset();
  response->live_queries.erase(0);
  test::eventually([&] {
    return run("KILL u'" + all_id + "'") ==
           std::vector<std::string>{"error: Can not execute KILL statement using id '" + all_id + "'"};
  });
  // The other one still hears.
  run("CREATE cam_a:2 SET v = 7");
  EXPECT_EQ(next_of(*some), "create { v: 7 }");
}

TEST_F(LiveThroughTheClient, AKillStatementThroughTheClientEndsTheLiveQuery) {
  auto response = query(client_, "LIVE SELECT * FROM cam_a");
  ASSERT_TRUE(response.has_value());
  auto stream = std::get<std::shared_ptr<LiveStream>>(response->live_queries.at(0));
  const std::string id = sql::uuid_text(std::get<sql::Uuid>(stream->id().variant()));
  EXPECT_EQ(run("KILL u'" + id + "'"), std::vector<std::string>{"NONE"});
  run("CREATE cam_a:1 SET v = 1");
  auto wait = rt::Cancellation::create();
  wait.set_deadline(rt::SteadyClock::now() + std::chrono::milliseconds(100));
  auto pending = stream->next(wait);
  EXPECT_FALSE(pending.has_value());
  // A parse error fails the call and sends nothing.
  auto bad = query(client_, "LIVE SELEC");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().to_string().find("Failed to parse query"), std::string::npos);
}

TEST_F(LiveThroughTheClient, NotificationsNobodyReadsAreHeldToTheBoundOldestDroppedAndTheReaderToldOnce) {
  ASSERT_EQ(cnf::live_query_notifications_held(), 100u);
  auto response = query(client_, "LIVE SELECT * FROM cam_a");
  ASSERT_TRUE(response.has_value()) << response.error().to_string();
  auto stream = std::get<std::shared_ptr<LiveStream>>(response->live_queries.at(0));
  // 270 notifications, nobody reading. Each request's fit the engine's channel, and the router
  // forwards what waits there before it serves the next request: once the last one is answered,
  // every notification has reached the stream or been dropped.
  run("CREATE |cam_a:1..90| RETURN NONE");
  run("CREATE |cam_a:91..180| RETURN NONE");
  run("CREATE |cam_a:181..270| RETURN NONE");
  run("RETURN 1");
  auto first = stream->next();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), rt::Status::Dropped);
  // The newest hundred wait, in order.
  std::vector<std::string> kept;
  for (int i = 0; i < 100; ++i) {
    auto n = stream->next();
    ASSERT_TRUE(n.has_value()) << rt::status_name(n.error());
    const auto* record = std::get_if<sql::Object>(&n->result.variant());
    ASSERT_NE(record, nullptr);
    kept.push_back(sql::display(record->entries.at("id")));
  }
  EXPECT_EQ(kept.front(), "cam_a:171");
  EXPECT_EQ(kept.back(), "cam_a:270");
  auto wait = rt::Cancellation::create();
  wait.set_deadline(rt::SteadyClock::now() + std::chrono::milliseconds(50));
  auto more = stream->next(wait);
  ASSERT_FALSE(more.has_value());
  EXPECT_EQ(more.error(), rt::Status::TimedOut);
  // Within the bound nothing is dropped, and the reader is not told again.
  run("CREATE cam_a:271 RETURN NONE");
  EXPECT_EQ(next_of(*stream), "create { id: cam_a:271 }");
}

// A change a live query cannot be judged for (here its condition fails on the record) is told to
// its reader as a drop, in its place among the changes; the changes it is judged for come as ever.
TEST_F(LiveThroughTheClient, AChangeTheLiveQueryCannotBeJudgedForIsToldAsADrop) {
  auto response = query(client_, "LIVE SELECT * FROM cam_a WHERE math::max(v) > 0");
  ASSERT_TRUE(response.has_value()) << response.error().to_string();
  auto stream = std::get<std::shared_ptr<LiveStream>>(response->live_queries.at(0));
  run("CREATE cam_a:1 SET v = [1]; CREATE cam_a:2 SET v = 'x'; CREATE cam_a:3 SET v = [2]");
  run("CREATE cam_a:4 SET v = 'y'");
  EXPECT_EQ(next_of(*stream), "create { id: cam_a:1, v: [1] }");
  auto missed = stream->next();
  ASSERT_FALSE(missed.has_value());
  EXPECT_EQ(missed.error(), rt::Status::Dropped);
  EXPECT_EQ(next_of(*stream), "create { id: cam_a:3, v: [2] }");
  auto again = stream->next();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), rt::Status::Dropped);
  run("UPDATE cam_a:1 SET v = [5]");
  EXPECT_EQ(next_of(*stream), "update { id: cam_a:1, v: [5] }");
}

// The bound of one live query holds while a request runs as it does between requests: past it the
// oldest go, the reader is told once, and up to it everything arrives in order.
TEST_F(LiveThroughTheClient, ARequestPastTheBoundIsToldOnceAndKeepsTheNewest) {
  test::ScopedEnv held(std::string(cnf::kNotificationsHeldVariable), "3");
  auto response = query(client_, "LIVE SELECT * FROM cam_a");
  ASSERT_TRUE(response.has_value()) << response.error().to_string();
  auto stream = std::get<std::shared_ptr<LiveStream>>(response->live_queries.at(0));
  struct Case {
    std::string_view what;
    std::string text;
    bool dropped;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"one statement past the bound", "CREATE |cam_a:1..12|", true,
       {"create { id: cam_a:10 }", "create { id: cam_a:11 }", "create { id: cam_a:12 }"}},
      {"statements past the bound", "CREATE cam_a:13; CREATE cam_a:14; CREATE cam_a:15; CREATE cam_a:16", true,
       {"create { id: cam_a:14 }", "create { id: cam_a:15 }", "create { id: cam_a:16 }"}},
      {"up to the bound", "CREATE cam_a:17; CREATE |cam_a:18..19|", false,
       {"create { id: cam_a:17 }", "create { id: cam_a:18 }", "create { id: cam_a:19 }"}},
  };
  for (const Case& c : cases) {
    run(c.text);
    // The router forwards what waits for it before it serves the next request.
    run("RETURN 1");
    if (c.dropped) {
      auto first = stream->next();
      ASSERT_FALSE(first.has_value()) << c.what;
      EXPECT_EQ(first.error(), rt::Status::Dropped) << c.what;
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < c.kept.size(); ++i) kept.push_back(next_of(*stream));
    EXPECT_EQ(kept, c.kept) << c.what;
  }
  // Nothing else waited: the next write is the next told.
  run("CREATE cam_a:20");
  EXPECT_EQ(next_of(*stream), "create { id: cam_a:20 }");
}

}  // namespace client_live_stream_test
}  // namespace tolvane::client
