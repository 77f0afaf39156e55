/*
 * Tests connecting, the events a handle reports, the release of handles and the version check,
 * with a FakeRouter's spawn function in place of the real router task. Each test sets the fake's
 * verdict or answers before connecting, then compares the client's results with the endpoints and
 * requests the fake recorded. Where a test reads how the router ended, it first releases every
 * handle and joins the fake; joining while a handle is still held could wait for a stop message
 * that is never sent.
 */
#include "client/connection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/value/error_payloads.h"
#include "testing/fake_router.h"

namespace tolvane::client {
namespace client_connection_test {

using testing::FakeRouter;

// The URL is built from a literal and dereferenced unchecked, so scheme must be one that parse_url
// accepts.
Endpoint remote_endpoint(const char* scheme) {
  Endpoint e;
  e.url = *parse_url(std::string(scheme) + "://server:8000");
  e.path = e.url.text();
  return e;
}

// Reduces a result to its error, since the handle inside a successful one is of no interest to the
// comparisons; none stands for success.
std::optional<DbClientError> error_of(const DbResult<DbClient>& r) {
  if (r.has_value()) return std::nullopt;
  return r.error();
}

RouteReply text_reply(std::string text) { return DbResponse(sql::Value(sql::Strand{std::move(text)})); }

// Follows one storage handle from connect through Use to its release. The single recorded request
// at the end shows that no version request was sent along the way.
TEST(Connect, StorageEndpointConnectsWithoutAVersionRequest) {
  FakeRouter fake;
  auto client = connect_with_version_check(storage_endpoint_from_path("./tolvanedb.db"), 0, fake.spawn());
  ASSERT_TRUE(client.has_value()) << client.error().to_string();
  EXPECT_EQ(client->event(), ConnectionEvent::Connected);
  ASSERT_TRUE(client_router_get(*client).has_value());
  const auto& features = (*client_router_get(*client))->features();
  EXPECT_TRUE(features.contains(ExtraFeature::Backups));
  EXPECT_TRUE(features.contains(ExtraFeature::LiveQueries));

  ASSERT_TRUE(use_ns_db(*client, "tolvane_ns", "tolvane_db").has_value());
  EXPECT_EQ(client->event(), ConnectionEvent::DatabaseSelected);

  // Releasing the last handle sends the stop message.
  DbClient copy = *client;
  *client = client_handle_init();
  // The copy still shares the router cell, so resetting one handle must not have stopped the
  // router. The check accepts both an unfinished router and no stop message.
  EXPECT_FALSE(fake.ended_by_stop().has_value() && *fake.ended_by_stop());
  // Drops the last reference to the cell, which runs the ClientRouter destructor and its stop
  // message.
  copy = client_handle_init();
  fake.join();
  EXPECT_EQ(fake.ended_by_stop(), true);

  auto seen = fake.seen();
  // Use is the only request: a Version request from the connect would make this 2.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, RequestMethod::Use);
  EXPECT_EQ(seen[0].values, (std::vector<sql::Value>{sql::Value(sql::Strand{"tolvane_ns"}),
                                                     sql::Value(sql::Strand{"tolvane_db"})}));
  // One spawn means one connection step; a second would appear only for a ws or wss server.
  ASSERT_EQ(fake.endpoints().size(), 1u);
  EXPECT_EQ(fake.endpoints()[0].path, "speedb://tolvanedb.db");
}

TEST(Connect, FailedUseLeavesTheEventUnchanged) {
  FakeRouter fake;
  // Every request is refused, so use_ns_db returns before it sends DatabaseSelected.
  fake.answer = [](const RouterRequest&) { return RouteReply(std::unexpected(DbClientError(err::NsEmpty{}))); };
  auto client = *connect_with_version_check(storage_endpoint_from_path("db"), 0, fake.spawn());
  EXPECT_EQ(use_ns_db(client, "", ""), DbResult<void>(std::unexpected(DbClientError(err::NsEmpty{}))));
  EXPECT_EQ(client.event(), ConnectionEvent::Connected);
}

// Three ways a connect can fail: the router reports an error, it ends silently, or there is no
// endpoint to start it with.
TEST(Connect, VerdictsOfTheRouter) {
  {
    // The router's start-up error, unchanged; its route channel ends closed.
    FakeRouter fake;
    fake.verdict = FakeRouter::Verdict::Error;
    fake.verdict_error = DbClientError(err::Tx{"IO error: lock hold by current process"});
    EXPECT_EQ(error_of(connect_with_version_check(storage_endpoint_from_path("db"), 0, fake.spawn())),
              fake.verdict_error);
  }
  {
    // The router ends without a verdict.
    FakeRouter fake;
    fake.verdict = FakeRouter::Verdict::NoVerdict;
    auto r = connect_with_version_check(storage_endpoint_from_path("db"), 0, fake.spawn());
    ASSERT_FALSE(r.has_value());
    // The dropped verdict sender closes the one-slot channel, and connect_local_engine turns
    // Closed into this message instead of blocking.
    EXPECT_EQ(r.error().to_string(), "Internal error: receiving on a closed channel");
  }
  {
    // An endpoint that could not be made.
    FakeRouter fake;
    DbClientError bad = cerr::InvalidUrl{"x"};
    EXPECT_EQ(error_of(connect_with_version_check(std::unexpected(bad), 0, fake.spawn())), bad);
    // The error is returned before the spawn function is called, so the fake never received an
    // endpoint.
    EXPECT_TRUE(fake.endpoints().empty());
  }
}

// Capacity 0 must mean unbounded, not a channel without room: of 50 sends all 50 are accepted,
// while capacity 5 accepts 5 and refuses the other 45.
TEST(Connect, RouteChannelCapacity) {
  for (std::size_t capacity : {std::size_t{0}, std::size_t{5}}) {
    FakeRouter fake;
    fake.serve = false;  // nothing is taken off the channel
    auto client = *connect_local_engine(storage_endpoint_from_path("db"), capacity, fake.spawn());
    // A copy of the sender, used directly so that the sends do not wait for answers the idle
    // router would never give.
    RouteSender sender = (*client_router_get(client))->sender();
    std::size_t accepted = 0;
    for (int i = 0; i < 50; ++i) {
      if (sender.try_send(RouteMessage(Route{})).has_value()) ++accepted;
    }
    EXPECT_EQ(accepted, capacity == 0 ? 50u : capacity);
  }
}

TEST(Connect, ReleasedHandleClosesTheRouteChannel) {
  FakeRouter fake;
  auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  // Borrowed from the router cell, so it must not be used once the handle is reset below.
  const ClientRouter* router = *client_router_get(client);
  RouteSender kept = router->sender();  // a sender outside the handle keeps the channel open
  client = client_handle_init();
  // The stop message arrives even though another sender lives on.
  fake.join();
  EXPECT_EQ(fake.ended_by_stop(), true);
  // kept is still alive, so it is the router's end that closed the channel, not the loss of the
  // last sender.
  EXPECT_TRUE(kept.is_closed());
}

// Each case gives the raw answer and what version() makes of it: repeated prefixes are stripped,
// "1.05.3" fails on its leading zero, "1.5" has two parts instead of three, and an empty Value
// fails earlier, when it is turned into text.
TEST(Version, AnswerTexts) {
  struct Case {
    RouteReply answer;
    DbResult<SemanticVersion> expected;
  };
  const Case cases[] = {
      {text_reply("1.5.3"), SemanticVersion{1, 5, 3, "", {}}},
      {text_reply("rererare-rererare-1.5.3"), SemanticVersion{1, 5, 3, "", {}}},
      {text_reply("rererare-2.0.0-beta.1+20230701.x"), SemanticVersion{2, 0, 0, "beta.1", {"20230701.x"}}},
      {text_reply("abc"), std::unexpected(DbClientError(cerr::InvalidSemanticVersion{"abc"}))},
      {text_reply("rererare-1.05.3"), std::unexpected(DbClientError(cerr::InvalidSemanticVersion{"1.05.3"}))},
      {text_reply("1.5"), std::unexpected(DbClientError(cerr::InvalidSemanticVersion{"1.5"}))},
      {RouteReply(DbResponse(sql::Value())), std::unexpected(DbClientError(err::ConvertTo(sql::Value(), "string")))},
  };
  for (const auto& c : cases) {
    FakeRouter fake;
    auto answer = c.answer;
    fake.answer = [answer](const RouterRequest&) { return answer; };
    // Connects without the version check, so the one request counted below is the explicit
    // version() call.
    auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
    EXPECT_EQ(version(client), c.expected);
    // Release comes before join, because the router runs until the stop message reaches it.
    client = client_handle_init();
    fake.join();
    ASSERT_EQ(fake.seen().size(), 1u);
    EXPECT_EQ(fake.seen()[0].method, RequestMethod::Version);
    EXPECT_TRUE(fake.seen()[0].values.empty());
  }
}

// No router is started: both requests must fail at the empty cell, before anything is sent.
TEST(Version, UnconnectedHandle) {
  DbClient never = client_handle_init();
  EXPECT_EQ(never.event(), std::nullopt);
  EXPECT_EQ(version(never), DbResult<SemanticVersion>(std::unexpected(DbClientError(cerr::ConnectionUninitialised{}))));
  EXPECT_EQ(use_ns_db(never, "a", "b"), DbResult<void>(std::unexpected(DbClientError(cerr::ConnectionUninitialised{}))));
}

TEST(VersionCheck, RemoteEndpoints) {
  struct Case {
    const char* scheme;
    const char* server;
    std::optional<DbClientError> expected;
    // How often the spawn function must run. Rejected versions have 1, since the mismatch is
    // returned before a second connect could begin.
    std::size_t connection_steps;
  };
  const Case cases[] = {
      {"http", "1.0.0", std::nullopt, 1},
      {"https", "1.9.9-rc.1", std::nullopt, 1},
      {"http", "2.0.0",
       DbClientError(cerr::VersionMismatch{SemanticVersion{2, 0, 0, "", {}}, ">=1.0.0, <2.0.0"}), 1},
      {"http", "0.9.0",
       DbClientError(cerr::VersionMismatch{SemanticVersion{0, 9, 0, "", {}}, ">=1.0.0, <2.0.0"}), 1},
      {"http", "1.4.0+20230601.aaaa",
       DbClientError(cerr::BuildMetadataMismatch{{"20230601.aaaa"}, {"20230701.7f3e9a1c"}}), 1},
      {"http", "1.4.0+20230701.7f3e9a1c", std::nullopt, 1},
      {"http", "1.4.0+20240101", std::nullopt, 1},
      {"ws", "1.1.0", std::nullopt, 1},
      {"ws", "1.3.0", std::nullopt, 2},
      {"wss", "1.2.0-alpha", std::nullopt, 2},  // the pre-release is cleared before comparing
      {"http", "1.3.0", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.server);
    FakeRouter fake;
    std::string server = c.server;
    // The server text is captured by copy, and the same answer serves whichever connection step
    // asks.
    fake.answer = [server](const RouterRequest&) { return text_reply(server); };
    auto r = connect_with_version_check(remote_endpoint(c.scheme), 0, fake.spawn());
    if (c.expected) {
      EXPECT_EQ(error_of(r), c.expected);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
      EXPECT_EQ(r->event(), ConnectionEvent::Connected);
    }
    auto endpoints = fake.endpoints();
    ASSERT_EQ(endpoints.size(), c.connection_steps);
    // The first router got its own copy of the endpoint before the flag was set, so only the
    // second one may show it.
    EXPECT_FALSE(endpoints[0].versioned_server);
    if (c.connection_steps == 2) {
      EXPECT_TRUE(endpoints[1].versioned_server);
    }
  }
}

}  // namespace client_connection_test
}  // namespace tolvane::client
