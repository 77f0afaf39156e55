/*
 * Runs the request path against a fake router on the other end of the route channel, and checks
 * what a caller gets back. Most tests set the fake's answer, connect a client to it, make one call
 * and compare the whole result, errors included. Others work on bare channel ends, so that a full,
 * closed or withdrawn channel can be set up exactly. Cancellation tests cancel before the call
 * that waits, which makes their outcome independent of thread timing. The last tests cover
 * collecting query responses, request parameters and parameter maps, which need no router.
 */
#include "client/request.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/text/display.h"
#include "testing/fake_router.h"

namespace tolvane::client::request_fixture {

// The record type that replies are read into. Its defaulted equality lets a test compare a whole
// DbResult, value or error, in one expectation.
struct Cam {
  sql::Thing id;
  std::string name;
  bool operator==(const Cam&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Cam, (id, name))

}  // namespace tolvane::client::request_fixture

namespace tolvane::client {
namespace client_request_test {

using request_fixture::Cam;
using testing::FakeRouter;

// The database's side of a Cam: an object whose entries carry the field names the record is
// described with. cam() below builds the matching C++ value, so the two must agree on the table
// name "camera".
sql::Value cam_value(const char* id, const char* name) {
  sql::Object o;
  o.entries.emplace("id", sql::Value(sql::Thing{"camera", sql::Id(std::string(id))}));
  o.entries.emplace("name", sql::Value(sql::Strand{name}));
  return sql::Value(std::move(o));
}
Cam cam(const char* id, const char* name) { return Cam{sql::Thing{"camera", sql::Id(std::string(id))}, name}; }
sql::Value array_of(std::vector<sql::Value> values) { return sql::Value(sql::Array{std::move(values)}); }
sql::Value text(const char* s) { return sql::Value(sql::Strand{s}); }

// A client connected to a fake router that answers every request with `answer`.
struct Connected {
  // The handler is set before spawn() hands over the route channel's sender, so it is in place for
  // the first request. Members are destroyed in reverse order: the client goes first, while the
  // fake router it talks to still exists.
  explicit Connected(sql::Value answer) {
    // Captured by copy, because the handler is called after the constructor's parameter is gone.
    fake.answer = [answer](const RouterRequest&) { return RouteReply(DbResponse(answer)); };
    client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  }
  // The first dereference takes the result as a success, the second follows what it holds to the
  // router. This relies on the constructor having connected the client.
  const ClientRouter& router() const { return **client_router_get(client); }
  FakeRouter fake;
  DbClient client;
};

DbClientError from_value_error(sql::Value value, std::string message) {
  return cerr::FromValue(std::move(value), std::move(message));
}

TEST(ReplyShaping, OptionalRecord) {
  struct Case {
    sql::Value answer;
    DbResult<std::optional<Cam>> expected;
  };
  const std::optional<Cam> door = cam("c1", "Door");
  // None and Null both give an absent record without being read. The string is neither, so it goes
  // to the record reader, and the error carries the value back unwrapped.
  const Case cases[] = {
      {sql::Value(), std::optional<Cam>()},
      {sql::Value(sql::Value::Null{}), std::optional<Cam>()},
      {cam_value("c1", "Door"), door},
      {text("x"), std::unexpected(from_value_error(text("x"), R"(invalid type: string "x", expected struct Cam)"))},
  };
  for (const auto& c : cases) {
    // The answer is fixed at construction, so each case gets its own router and client.
    Connected db(c.answer);
    // A named object, because the execute functions take the connection by non-const reference.
    LocalEngineConnection conn{RequestMethod::Select};
    EXPECT_EQ(router_execute_opt<Cam>(conn, db.router(), request_params_new({})), c.expected)
        << sql::display(c.answer);
  }
}

TEST(ReplyShaping, ListOfRecords) {
  struct Case {
    sql::Value answer;
    DbResult<std::vector<Cam>> expected;
  };
  // as_list runs before the reader, so a bare record becomes a list of one. The case with c2
  // before c1 shows that the order of the reply is kept, not sorted.
  const Case cases[] = {
      {sql::Value(), std::vector<Cam>{}},
      {sql::Value(sql::Value::Null{}), std::vector<Cam>{}},
      {array_of({}), std::vector<Cam>{}},
      {cam_value("c1", "Door"), std::vector<Cam>{cam("c1", "Door")}},
      {array_of({cam_value("c2", "B"), cam_value("c1", "A")}), std::vector<Cam>{cam("c2", "B"), cam("c1", "A")}},
      // A single value that is no record is reported as the list it was wrapped into.
      {text("x"),
       std::unexpected(from_value_error(array_of({text("x")}), R"(invalid type: string "x", expected struct Cam)"))},
  };
  for (const auto& c : cases) {
    Connected db(c.answer);
    LocalEngineConnection conn{RequestMethod::Select};
    EXPECT_EQ(router_execute_vec<Cam>(conn, db.router(), request_params_new({})), c.expected)
        << sql::display(c.answer);
  }
}

TEST(ReplyShaping, Unit) {
  const char* kNothing = "expected the database to return nothing";
  struct Case {
    sql::Value answer;
    DbResult<void> expected;
  };
  // An empty initializer in the expected column is success. An array holding a single None still
  // fails: expect_nothing asks whether the array is empty and does not look at its elements.
  const Case cases[] = {
      {sql::Value(), {}},
      {sql::Value(sql::Value::Null{}), {}},
      {array_of({}), {}},
      {array_of({sql::Value()}), std::unexpected(from_value_error(array_of({sql::Value()}), kNothing))},
      {text("x"), std::unexpected(from_value_error(text("x"), kNothing))},
  };
  for (const auto& c : cases) {
    Connected db(c.answer);
    LocalEngineConnection conn{RequestMethod::Use};
    EXPECT_EQ(router_execute_unit(conn, db.router(), request_params_new({})), c.expected) << sql::display(c.answer);
  }
  // The text shows the value in its quoted display form and a literal T in place of the caller's
  // type.
  EXPECT_EQ(from_value_error(text("x"), kNothing).to_string(),
            "Failed to convert `'x'` to `T`: expected the database to return nothing");
}

TEST(ReplyShaping, RawValueIsPassedOnUnchanged) {
  // This road skips as_list and the reader, so None stays None and a None inside an array keeps
  // its place.
  for (const sql::Value& v : {sql::Value(), text("1.5.3"), array_of({sql::Value(), text("y")})}) {
    Connected db(v);
    LocalEngineConnection conn{RequestMethod::Version};
    EXPECT_EQ(router_execute_value(conn, db.router(), request_params_new({})), DbResult<sql::Value>(v));
  }
}

TEST(ReplyShaping, RecordIdReachesTheReaderAsTableAndId) {
  // The reader gets the record id as {"tb": "camera", "id": ...}.
  Connected db(cam_value("c1", "Door"));
  LocalEngineConnection conn{RequestMethod::Select};
  auto r = router_execute_opt<Cam>(conn, db.router(), request_params_new({}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)->id, (sql::Thing{"camera", sql::Id(std::string("c1"))}));
  // Looks at the JSON form directly, since that is what the reader is given. The round trip above
  // would also pass if writer and reader agreed on some other shape.
  auto json = sql::value_into_json(cam_value("c1", "Door"), false);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["id"]["tb"], "camera");
  EXPECT_TRUE((*json)["id"].contains("id"));
}

TEST(ReplyShaping, ErrorRepliesPassThroughUnchanged) {
  const DbClientError errors[] = {DbClientError(err::NsEmpty{}), DbClientError(cerr::InvalidParams{"bad"})};
  // One error from err and one from cerr. Both arrive as the error side of a reply that was
  // delivered, so receive() returns them before it looks for a value.
  for (const auto& e : errors) {
    FakeRouter fake;
    fake.answer = [e](const RouterRequest&) { return RouteReply(std::unexpected(e)); };
    auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
    LocalEngineConnection conn{RequestMethod::Select};
    EXPECT_EQ(router_execute_vec<Cam>(conn, **client_router_get(client), request_params_new({})),
              DbResult<std::vector<Cam>>(std::unexpected(e)));
  }
}

TEST(RequestPath, ClosedChannelTexts) {
  {
    // The router takes the route and drops it unanswered: the reply channel closes.
    FakeRouter fake;
    fake.drop_routes = true;
    auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
    LocalEngineConnection conn{RequestMethod::Select};
    auto r = router_execute_value(conn, **client_router_get(client), request_params_new({}));
    ASSERT_FALSE(r.has_value());
    // The send succeeded, so the closed status comes from the wait for the reply and maps to the
    // receiving failure, not to the sending one.
    EXPECT_EQ(r.error(), reply_receive_failure());
    EXPECT_EQ(r.error().to_string(), "Internal error: receiving on a closed channel");
  }
  {
    // The router is gone: the route cannot be handed over.
    auto routes = rt::Channel<RouteMessage>::unbounded();
    // Assigning an empty receiver releases the channel's receiving end and so closes it, while the
    // sender stays usable for the router built below.
    routes.receiver = RouteReceiver();
    ClientRouter router(std::move(routes.sender), {});
    // Two rounds show that a failed send leaves the router able to report the same failure again;
    // each send works on its own copy of the sender.
    for (int i = 0; i < 2; ++i) {
      LocalEngineConnection conn{RequestMethod::Select};
      auto r = router_execute_unit(conn, router, request_params_new({text("x")}));
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), route_send_failure());
      EXPECT_EQ(r.error().to_string(), "Internal error: sending on a closed channel");
    }
  }
}

TEST(RequestPath, RequestIds) {
  FakeRouter fake;
  auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  const ClientRouter& router = **client_router_get(client);
  for (int i = 0; i < 3; ++i) {
    // Local requests go out with id 0 and do not touch the router's counter, which is why the
    // general connections below still start at 0.
    LocalEngineConnection conn{RequestMethod::Select};
    ASSERT_TRUE(router_execute_value(conn, router, request_params_new({})).has_value());
  }
  std::vector<std::int64_t> any_ids;
  for (int i = 0; i < 3; ++i) {
    AnyEngineConnection conn{RequestMethod::Kill};
    ASSERT_TRUE(router_execute_unit(conn, router, request_params_new({})).has_value());
    // send_request stores the id it took in the connection, so it can be read after the call.
    any_ids.push_back(conn.id);
  }
  EXPECT_EQ(any_ids, (std::vector<std::int64_t>{0, 1, 2}));
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[i].id, 0);
  // The calls ran one after another, so entries 0 to 2 are the local ones and 3 to 5 the general
  // ones. For i = 1, entry 4 carries id 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[3 + i].id, i);
  EXPECT_EQ(seen[3].method, RequestMethod::Kill);
}

TEST(RequestPath, AbandonedWhileWaitingForRoomIsNeverSeen) {
  // A full bounded route channel: the cancelled send takes its route back and releases it.
  auto routes = rt::Channel<RouteMessage>::bounded(1);
  auto [held_tx, held_rx] = rt::Channel<RouteReply>::reply();
  // Takes the channel's single slot, so the next send has to wait for room.
  ASSERT_TRUE(routes.sender.try_send(Route{RouterRequest{}, std::move(held_tx)}).has_value());
  // The sender is copied and the receiver stays with the test, which can then look at what was
  // queued.
  ClientRouter router(routes.sender, {});

  auto cancel = rt::Cancellation::create();
  // Cancelled before the send: nobody drains the channel here, so an uncancelled send would wait
  // without end.
  cancel.cancel();
  LocalEngineConnection conn{RequestMethod::Select};
  auto r = send_request(conn, router, request_params_new({text("abandoned")}), cancel);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), DbClientError(err::QueryCancelled{}));

  auto first = routes.receiver.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE((*first)->request.params.values.empty());  // the one queued before, not ours
  // Empty and not Closed, because senders are still alive: the channel holds nothing more, and the
  // abandoned route was not queued behind the first.
  EXPECT_EQ(routes.receiver.try_recv().error(), rt::Status::Empty);
}

TEST(RequestPath, AbandonedWhileWaitingForTheReplyClosesTheReplyChannel) {
  FakeRouter fake;
  fake.serve = false;  // the route waits in the channel until we let the router go
  auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  const ClientRouter& router = **client_router_get(client);

  LocalEngineConnection conn{RequestMethod::Select};
  // Sent without a cancellation, so the route does reach the channel; what is withdrawn later is
  // the wait for its reply.
  auto receiver = send_request(conn, router, request_params_new({}));
  ASSERT_TRUE(receiver.has_value());
  auto cancel = rt::Cancellation::create();
  cancel.cancel();
  // The receiver is moved into the call and gone when it returns. Serving must start after this,
  // or the reply could find its receiver still there.
  auto r = router_receive_response(std::move(*receiver), cancel);
  EXPECT_EQ(r, DbResult<sql::Value>(std::unexpected(DbClientError(err::QueryCancelled{}))));

  // The route stays queued and is served; its reply reaches nobody.
  fake.start_serving();
  // Waits until the route has been seen before the client is let go, so that the stop does not
  // come ahead of it.
  fake.wait_for_requests(1);
  client = client_handle_init();  // the stop message ends the router
  fake.join();
  // One entry, since one reply was tried, and false, since no receiver was left to take it.
  EXPECT_EQ(fake.replies_delivered(), std::vector<bool>{false});
}

TEST(RequestPath, WritesAreAnsweredAlikeHoweverLateTheReplyComes) {
  // Before, within and after the longer look a writing method's caller takes, and for a reading
  // method beside it: the same answer, and a closed reply channel the same failure.
  struct Case {
    RequestMethod method;
    std::chrono::microseconds delay;
  };
  using std::chrono::microseconds;
  // Measured against the 250 microsecond look of a write: 0 and 120 aim inside it, 3000 falls well
  // past it. Select has no such look and goes straight to the channel's own wait. sleep_for may
  // oversleep, but the expected answers do not depend on which wait sees the reply.
  const Case cases[] = {{RequestMethod::Create, microseconds{0}},    {RequestMethod::Create, microseconds{120}},
                        {RequestMethod::Create, microseconds{3000}}, {RequestMethod::Delete, microseconds{120}},
                        {RequestMethod::Select, microseconds{120}},  {RequestMethod::Select, microseconds{3000}}};
  for (const auto& c : cases) {
    // Adds the method and the delay to any failure message, as the expectations alone don't tell
    // the cases apart.
    SCOPED_TRACE(static_cast<int>(c.method));
    SCOPED_TRACE(c.delay.count());
    for (const bool drop : {false, true}) {
      FakeRouter fake;
      // Capturing c by reference works because the fake router is local to the inner loop and ends
      // before c does.
      fake.answer = [&c](const RouterRequest&) {
        std::this_thread::sleep_for(c.delay);
        return RouteReply(DbResponse(text("made")));
      };
      fake.drop_routes = drop;
      auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
      LocalEngineConnection conn{c.method};
      auto r = router_execute_value(conn, **client_router_get(client), request_params_new({}));
      if (drop) {
        EXPECT_EQ(r, DbResult<sql::Value>(std::unexpected(reply_receive_failure())));
      } else {
        EXPECT_EQ(r, DbResult<sql::Value>(text("made")));
      }
    }
  }
  // Pins one method on each side of the switch in reply_look: a listed write and a method that
  // falls to the default.
  EXPECT_GT(reply_look(RequestMethod::Create), std::chrono::microseconds{0});
  EXPECT_EQ(reply_look(RequestMethod::Select), std::chrono::microseconds{0});
}

TEST(RequestPath, AbandonedWriteWaitIsWithdrawnAtOnce) {
  // A write's longer look still sees its cancellation before any reply; the reply reaches nobody.
  FakeRouter fake;
  fake.serve = false;
  auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  LocalEngineConnection conn{RequestMethod::Create};
  auto receiver = send_request(conn, **client_router_get(client), request_params_new({}));
  ASSERT_TRUE(receiver.has_value());
  auto cancel = rt::Cancellation::create();
  cancel.cancel();
  // The overload with a method takes the longer look first. Its condition also tests the
  // cancellation, so the look ends there and the channel's own wait then reports the withdrawal.
  EXPECT_EQ(router_receive_response(std::move(*receiver), RequestMethod::Create, cancel),
            DbResult<sql::Value>(std::unexpected(DbClientError(err::QueryCancelled{}))));
  // Started after the receiver is gone, so the late reply is certain to be undelivered.
  fake.start_serving();
  fake.wait_for_requests(1);
  client = client_handle_init();
  fake.join();
  EXPECT_EQ(fake.replies_delivered(), std::vector<bool>{false});
}

TEST(RequestPath, UndeliveredRouteClosesItsReplyChannel) {
  auto [reply_tx, reply_rx] = rt::Channel<RouteReply>::reply();
  {
    // Destroyed at the closing brace together with the reply sender it owns, as happens to a route
    // that a failed send gives back.
    Route route{RouterRequest{}, std::move(reply_tx)};
  }
  // No cancellation is passed, so the closed channel alone ends this wait.
  EXPECT_EQ(router_receive_response(std::move(reply_rx)), DbResult<sql::Value>(std::unexpected(reply_receive_failure())));
}

}  // namespace client_request_test
}  // namespace tolvane::client

namespace tolvane::client {
namespace client_request_test {

// One statement's outcome as collect_query_response takes it: the time becomes the Stats of its
// entry, and the engine's Result becomes a DbResult.
struct EngineResponse {
  sql::Duration time;
  Result<sql::Value> result;
};

TEST(QueryResponse, CollectedInStatementOrder) {
  EXPECT_TRUE(collect_query_response(std::vector<EngineResponse>{}).results.empty());

  std::vector<EngineResponse> responses;
  responses.push_back({sql::Duration{0, 1500}, Result<sql::Value>(sql::Value(sql::Strand{"a"}))});
  // A failed statement is kept as an entry of its own and does not turn the whole response into an
  // error.
  responses.push_back({sql::Duration{2, 0}, Result<sql::Value>(::tolvane::fail(err::NsEmpty{}))});
  QueryResponse q = collect_query_response(std::move(responses));
  // Collecting the results does not attach a client, so asking for its router fails.
  EXPECT_FALSE(client_router_get(q.client).has_value());
  ASSERT_EQ(q.results.size(), 2u);
  // Results are keyed by statement position from 0, each with its own time: the first keeps {0,
  // 1500}, the second {2, 0}.
  EXPECT_EQ(q.results.at(0).first, (Stats{sql::Duration{0, 1500}}));
  EXPECT_EQ(q.results.at(0).second, DbResult<sql::Value>(sql::Value(sql::Strand{"a"})));
  EXPECT_EQ(q.results.at(1).first, (Stats{sql::Duration{2, 0}}));
  EXPECT_EQ(q.results.at(1).second, DbResult<sql::Value>(std::unexpected(DbClientError(err::NsEmpty{}))));
}

TEST(RequestParams, FromValuesLeavesEveryOptionalPartAbsent) {
  RequestParams p = RequestParams::from_values({});
  EXPECT_TRUE(p.values.empty());
  // from_values fills in the values and leaves the other parts as default construction made them.
  EXPECT_FALSE(p.query || p.file || p.bytes_sender || p.notification_sender || p.ml_config);
}

}  // namespace client_request_test
}  // namespace tolvane::client

namespace tolvane::client {
namespace client_request_test {

TEST(RequestPath, WithdrawnReplySendIsNeverDelivered) {
  // A second reply on a one-slot channel waits for room; withdrawn, it comes back to its sender.
  auto [tx, rx] = rt::Channel<RouteReply>::reply();
  // Fills the one slot, so the send below would have to wait for a receiver that this same thread
  // holds.
  ASSERT_TRUE(tx.try_send(RouteReply(DbResponse(sql::Value(sql::Strand{"first"})))).has_value());
  auto cancel = rt::Cancellation::create();
  cancel.cancel();
  auto second = tx.send(RouteReply(DbResponse(sql::Value(sql::Strand{"second"}))), cancel);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().status, rt::Status::Cancelled);
  // Releases the sending end. The reply already in the slot outlives it and is still received,
  // ahead of any closed status.
  tx = ReplySender();
  EXPECT_EQ(router_receive_response(std::move(rx)), DbResult<sql::Value>(sql::Value(sql::Strand{"first"})));
}

}  // namespace client_request_test
}  // namespace tolvane::client

namespace tolvane::client {
namespace client_request_test {

TEST(ParamMap, ExtendCopiesAndReplaces) {
  // Covers the three kinds of key: "a" is in both maps and takes the source's value, "keep" is in
  // the target alone and stays, "b" is in the source alone and is added, even though its value is
  // None.
  ParamMap target{{"a", sql::Value(sql::Strand{"old"})}, {"keep", sql::Value(true)}};
  const ParamMap source{{"a", sql::Value(sql::Strand{"new"})}, {"b", sql::Value()}};
  param_map_extend_clone(target, source);
  EXPECT_EQ(target, (ParamMap{{"a", sql::Value(sql::Strand{"new"})}, {"b", sql::Value()}, {"keep", sql::Value(true)}}));
  EXPECT_EQ(source.size(), 2u);
  EXPECT_EQ(source.at("a"), sql::Value(sql::Strand{"new"}));
}

}  // namespace client_request_test
}  // namespace tolvane::client
