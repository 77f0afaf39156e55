/*
 * Tests the embedded router from three sides: through the client's connection calls, through the
 * channels that router_task reads, and by calling the request and notification handlers directly
 * on a state the test owns. In the channel tests the routes are queued, start-up is reported once
 * on the verdict channel, each route answers on its own reply channel, and an empty RouteMessage
 * stops the router. The tests that use spawn_router_task count the close with router_close_begun
 * before they send that message, then wait for it, so the router is done with the store before the
 * temporary folder is removed. The direct tests need no such order, but their session and
 * parameters carry over from call to call.
 */
#include "client/router_dispatch.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/connection.h"
#include "client/methods.h"
#include "client/router_closing.h"
#include "engine/dbs/datastore.h"
#include "engine/key/root.h"
#include "engine/kvs/cluster_entries.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/rt/channel.h"
#include "engine/sql/ast/statements/define/user.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/syn/frame/entries.h"
#include "engine/util/encoding.h"
#include "engine/util/log.h"
#include "testing/eventually.h"
#include "testing/temp_dir.h"

namespace tolvane::client::router_fixture {

// The record type the typed client calls read back. Equality covers the id as well as the name, so
// two equal values stand for the same record and not merely for the same content.
struct Person {
  sql::Thing id;
  std::string name;
  bool operator==(const Person&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Person, (id, name))

inline Result<sql::Value> into_value(const Person& p) {
  // The id is left out of the content: a Person made by a test has an empty one, and the store
  // assigns the real id when it creates the record.
  sql::Object o;
  o.entries.emplace("name", sql::Value(sql::Strand{p.name}));
  return sql::Value(std::move(o));
}

}  // namespace tolvane::client::router_fixture

namespace tolvane::client {
namespace client_router_task_test {

using router_fixture::Person;

std::string text_of(const DbClientError& e) { return e.to_string(); }

sql::Value strand(const char* s) { return sql::Value(sql::Strand{s}); }

TEST(RouterTask, RoundTripThroughTheClient) {
  test::TempDir dir;
  auto db = connect_with_version_check(storage_endpoint_from_path(dir.sub("store")));
  ASSERT_TRUE(db.has_value()) << text_of(db.error());
  ASSERT_TRUE(use_ns_db(*db, "tolvane_ns", "tolvane_db").has_value());

  auto created = create(*db, "person").content(Person{{}, "Ada"}).get();
  ASSERT_TRUE(created.has_value()) << text_of(created.error());
  ASSERT_EQ(created->size(), 1u);
  EXPECT_EQ((*created)[0].name, "Ada");
  EXPECT_EQ((*created)[0].id.tb, "person");

  // Comparing the whole Person, id included, shows that the stored record is the very one that
  // create answered.
  auto all = select<Person>(*db, "person").get();
  ASSERT_TRUE(all.has_value()) << text_of(all.error());
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0], (*created)[0]);

  // The delete answers the records as they were before it, which is why the result can equal the
  // created one.
  auto deleted = delete_<Person>(*db, "person").get();
  ASSERT_TRUE(deleted.has_value()) << text_of(deleted.error());
  ASSERT_EQ(deleted->size(), 1u);
  EXPECT_EQ((*deleted)[0], (*created)[0]);

  // Selecting from the emptied table is a success with an empty list, not an error.
  auto none = select<Person>(*db, "person").get();
  ASSERT_TRUE(none.has_value()) << text_of(none.error());
  EXPECT_TRUE(none->empty());
}

// A program that waited for closing routers before it ever opened a store (a command bridge's
// close with nothing open, say), then ends right after releasing a client whose router is still
// closing the store, waits for that close at exit: the storage library's process-wide state is not
// torn down under the router. The program is a process of its own, so that nothing an earlier test
// opened or waited for decides the order in which the process's state is made.
TEST(RouterClosingDeathTest, AProgramEndingWhileItsStoreClosesWaitsForTheClose) {
  // In this style the test program is started afresh for the process under test instead of only
  // being forked, so that process begins with none of the state that earlier tests built up here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The process under test runs this test again: it takes the folder made here, which this
  // process removes once it has ended.
  static constexpr const char* kStoreVar = "TOLVANE_ROUTER_EXIT_STORE";
  std::optional<test::TempDir> dir;
  // An unset variable marks the process that runs the test suite. It alone makes the folder; the
  // process under test inherits the variable and leaves `dir` empty, so it does not own a folder
  // that it could remove.
  if (std::getenv(kStoreVar) == nullptr) {
    dir.emplace();
    ::setenv(kStoreVar, dir->sub("store").c_str(), 1);
  }
  const std::string store = std::getenv(kStoreVar);
  const auto end_while_closing = [&] {
    wait_routers_closed();  // nothing is closing yet
    {
      auto db = connect_with_version_check(storage_endpoint_from_path(store));
      // The codes 2 and 3 differ from the expected 0, so a failed set-up cannot pass for a clean
      // end, and the code tells which step failed.
      if (!db || !use_ns_db(*db, "tolvane_ns", "tolvane_db")) std::exit(2);
      if (!create(*db, "person").content(Person{{}, "Ada"}).get()) std::exit(3);
    }  // the last handle goes: the router closes the store on its own thread
    // std::exit runs the exit handlers and static destructors but does not destroy local objects.
    // The client therefore has to leave its inner block first, or its router would not have been
    // told to close at all.
    std::exit(0);
  };
  // The empty pattern matches whatever the process wrote to its error output, so the verdict rests
  // on the exit code alone.
  EXPECT_EXIT(end_while_closing(), ::testing::ExitedWithCode(0), "");
  // With the variable gone, a repeated run of this test in the same process makes a new folder
  // instead of taking the removed one for its own.
  if (dir) ::unsetenv(kStoreVar);
}

TEST(RouterTask, RefusedPathsGiveTheirTexts) {
  struct Case {
    const char* path;
    const char* text;
  };
  // The last row shows that an engine's name must match as a whole: "memoryx" is not taken for the
  // memory engine but for an unknown datastore.
  const Case cases[] = {
      {"memory", "Cannot connect to the `memory` storage engine as it is not enabled in this build of RereraRE"},
      {"file://x", "Cannot connect to the `rocksdb` storage engine as it is not enabled in this build of RereraRE"},
      {"webdb:x", "Cannot connect to the `webdb` storage engine as it is not enabled in this build of RereraRE"},
      {"memoryx", "Unable to load the specified datastore"},
  };
  for (const auto& c : cases) {
    Endpoint e;
    // start_datastore opens endpoint.path for every scheme but tikv, so one fixed URL serves all
    // the cases and the path decides the outcome.
    e.url = *parse_url("speedb://x");
    e.path = c.path;
    auto db = connect_local_engine(e, 0);
    ASSERT_FALSE(db.has_value()) << c.path;
    EXPECT_EQ(text_of(db.error()), std::string("There was a problem with the underlying datastore: ") + c.text)
        << c.path;
  }
}

TEST(RouterTask, UnopenableDirectoryIsATransactionError) {
  test::TempDir dir;
  // The temporary stream is closed at the end of this statement, so a plain file is in place
  // before the connection tries to use its path as a folder.
  std::ofstream(dir.sub("plain")) << "not a directory";
  auto db = connect_with_version_check(storage_endpoint_from_path(dir.sub("plain") + "/store"));
  ASSERT_FALSE(db.has_value());
  EXPECT_TRUE(text_of(db.error()).starts_with("There was a problem with a datastore transaction: "))
      << text_of(db.error());
}

// A route of `method` with `values` and the receiving end of its reply channel.
std::pair<Route, ReplyReceiver> route_of(RequestMethod method, std::vector<sql::Value> values) {
  // The route owns the only sender made here. A route that is dropped unserved takes its sender
  // with it, and the receiver then reads Closed instead of waiting for ever.
  auto reply = rt::Channel<RouteReply>::reply();
  Route route{RouterRequest{0, method, RequestParams::from_values(std::move(values))}, std::move(reply.sender)};
  return {std::move(route), std::move(reply.receiver)};
}

sql::Value int_value(std::int64_t n) { return sql::Value(sql::Number(n)); }

TEST(RouterTask, ServesQueuedRoutesInOrderAndNoneBehindTheCloseMessage) {
  test::TempDir dir;
  // Unbounded because the test queues all its routes before any router reads them; a channel with
  // a limit could fill up with nobody to drain it.
  auto routes = rt::Channel<RouteMessage>::unbounded();
  auto verdict = rt::Channel<ConnectionResult>::reply();
  std::vector<ReplyReceiver> replies;
  auto send = [&](RequestMethod method, std::vector<sql::Value> values) {
    auto [route, reply] = route_of(method, std::move(values));
    ASSERT_TRUE(routes.sender.send(RouteMessage(std::move(route))).has_value());
    replies.push_back(std::move(reply));
  };
  // Everything is queued before the router starts: each read of $x must see the Set before it.
  send(RequestMethod::Use, {strand("n"), strand("d")});
  // The replies are later found by position. Use is 0, round i has its Set at 2i - 1 and its Query
  // at 2i, so round 3 has 5 and 6, and round 20 ends at 40. The released Health is 41, Version 42,
  // and the route behind the close message 43.
  constexpr int kRounds = 20;
  for (int i = 1; i <= kRounds; ++i) {
    send(RequestMethod::Set, {strand("x"), int_value(i)});
    auto query = syn::parse_query("$x");
    ASSERT_TRUE(query.has_value());
    auto [route, reply] = route_of(RequestMethod::Query, {});
    // The query brings no bindings of its own, so $x can only come from the parameters that the
    // Set requests leave on the connection.
    route.request.params.query = QueryWithBindings{std::move(*query), {}};
    ASSERT_TRUE(routes.sender.send(RouteMessage(std::move(route))).has_value());
    replies.push_back(std::move(reply));
  }
  // A caller that stopped waiting does not hold up the next request.
  send(RequestMethod::Health, {});
  // Overwriting the receiver releases the caller's end while the route is still queued. When
  // serve_route sends the reply nobody takes it, and the result of that send is ignored.
  replies.back() = ReplyReceiver();
  send(RequestMethod::Version, {});
  // The close message, counted as a client's is: the test waits for the store's close at its end,
  // so the router never outlives the test's folder or the program.
  router_close_begun();
  ASSERT_TRUE(routes.sender.send(RouteMessage()).has_value());
  send(RequestMethod::Health, {});  // behind it: never served
  const std::size_t behind = replies.size() - 1;

  spawn_router_task(storage_endpoint_from_path(dir.sub("store")), std::move(verdict.sender),
                    std::move(routes.receiver));
  // The verdict comes before any reply: router_task sends it once the datastore is open and
  // configured, and starts to serve after that. Had start-up failed, the routes would have been
  // dropped and the error would be found here.
  auto started = verdict.receiver.recv();
  ASSERT_TRUE(started.has_value() && started->has_value());

  ASSERT_TRUE(replies[0].recv().has_value());
  for (int i = 1; i <= kRounds; ++i) {
    // Two layers are checked: the outer result says that the channel delivered an answer, the
    // inner one that the request succeeded.
    auto set = replies[2 * i - 1].recv();
    ASSERT_TRUE(set.has_value() && set->has_value()) << i;
    auto read = replies[2 * i].recv();
    ASSERT_TRUE(read.has_value() && read->has_value()) << i;
    auto& response = std::get<QueryResponse>(**read);
    ASSERT_EQ(response.results.size(), 1u);
    ASSERT_TRUE(response.results.at(0).second.has_value());
    EXPECT_EQ(*response.results.at(0).second, int_value(i));
  }
  auto version = replies[behind - 1].recv();
  ASSERT_TRUE(version.has_value() && version->has_value());
  EXPECT_EQ(std::get<sql::Value>(**version), strand("1.5.3"));
  // The route behind the close message is released unanswered with the router's receiver.
  auto dropped = replies[behind].recv();
  ASSERT_FALSE(dropped.has_value());
  EXPECT_EQ(dropped.error(), rt::Status::Closed);
  // The router reports its close as done after it has released the datastore, so the folder can be
  // removed once this returns.
  wait_routers_closed();
}

// The connection closes: the live queries its session started end with it, so none is left
// registered in the store for a node that no longer serves it. Its session had an id of its own.
TEST(RouterTask, ClosingTheConnectionEndsItsSessionsLiveQueries) {
  test::TempDir dir;
  auto routes = rt::Channel<RouteMessage>::unbounded();
  auto verdict = rt::Channel<ConnectionResult>::reply();
  std::vector<ReplyReceiver> replies;
  auto send_query = [&](const char* text) {
    auto query = syn::parse_query(text);
    ASSERT_TRUE(query.has_value()) << text;
    auto [route, reply] = route_of(RequestMethod::Query, {});
    route.request.params.query = QueryWithBindings{std::move(*query), {}};
    ASSERT_TRUE(routes.sender.send(RouteMessage(std::move(route))).has_value());
    replies.push_back(std::move(reply));
  };
  {
    // The namespace and database go first, since the LIVE statements that follow need a place to
    // run in and requests are served in the order they were queued.
    auto [route, reply] = route_of(RequestMethod::Use, {strand("n"), strand("d")});
    ASSERT_TRUE(routes.sender.send(RouteMessage(std::move(route))).has_value());
    replies.push_back(std::move(reply));
  }
  send_query("LIVE SELECT * FROM feed; LIVE SELECT * FROM other; RETURN session::id()");
  // This has to be queued before the call below. router_task runs on this very thread, so nobody
  // could send it the stop message later and the call would not return.
  ASSERT_TRUE(routes.sender.send(RouteMessage()).has_value());  // the close message
  // Served here, to its end: the router has released the store once it returns.
  router_task(storage_endpoint_from_path(dir.sub("store")), std::move(verdict.sender), std::move(routes.receiver));
  // The replies outlive the router: each waits in its own channel, so they can be read after
  // router_task has returned.
  auto answered = replies[1].recv();
  ASSERT_TRUE(answered.has_value() && answered->has_value());
  const auto& results = std::get<QueryResponse>(**answered).results;
  ASSERT_EQ(results.size(), 3u);
  // Both LIVE statements must have succeeded, or the empty list at the end of the test would prove
  // nothing about closing.
  for (std::size_t i = 0; i < 2; ++i) ASSERT_TRUE(results.at(i).second.has_value()) << i;
  ASSERT_TRUE(results.at(2).second.has_value());
  const auto* id = std::get_if<sql::Strand>(&results.at(2).second->variant());
  ASSERT_NE(id, nullptr) << sql::display(*results.at(2).second);
  // The parser for node ids serves here as a check of form: the session's id has to be text of
  // that same kind.
  EXPECT_TRUE(kvs::node_id_parse(id->value).has_value()) << id->value;

  // The storage layer is opened directly. No second router starts, so its kvs::bootstrap does not
  // run between the end of the first one and this look at what it left behind.
  auto store = kvs::rocksdb::Db::open(dir.sub("store"));
  ASSERT_TRUE(store.has_value()) << store.error().to_string();
  auto tx = kvs::Transaction::begin(*store, false, kvs::LockMode::Optimistic);
  ASSERT_TRUE(tx.has_value());
  const auto nodes = kvs::scan_nd(*tx, 100);
  ASSERT_TRUE(nodes.has_value());
  // The node's own entry is still there after the close, which gives the id under which its live
  // queries would be listed.
  ASSERT_EQ(nodes->size(), 1u);
  const auto lives = kvs::all_ndlq(*tx, kvs::node_id_parse(nodes->at(0).name).value());
  ASSERT_TRUE(lives.has_value());
  EXPECT_TRUE(lives->empty()) << lives->size() << " live queries left registered";
}

// An import of a directory threw out of its handler and ended the router: every later request
// answered "sending on a closed channel". It answers FileOpen, and the router serves on.
TEST(RouterTask, AFileCommandOnADirectoryAnswersItAndTheRouterServesOn) {
  test::TempDir dir;
  auto routes = rt::Channel<RouteMessage>::unbounded();
  auto verdict = rt::Channel<ConnectionResult>::reply();
  std::vector<ReplyReceiver> replies;
  const auto send = [&](RequestMethod method, std::vector<sql::Value> values, std::optional<std::string> file) {
    auto [route, reply] = route_of(method, std::move(values));
    if (file) route.request.params.file = FilePath{*file};
    ASSERT_TRUE(routes.sender.send(RouteMessage(std::move(route))).has_value());
    replies.push_back(std::move(reply));
  };
  send(RequestMethod::Use, {strand("n"), strand("d")}, std::nullopt);
  // The empty name stands for the temporary folder itself, so both file commands get a path that
  // exists but cannot be opened as a file.
  send(RequestMethod::Import, {}, dir.sub(""));
  send(RequestMethod::Export, {}, dir.sub(""));
  send(RequestMethod::Health, {}, std::nullopt);
  spawn_router_task(storage_endpoint_from_path(dir.sub("store")), std::move(verdict.sender),
                    std::move(routes.receiver));
  auto started = verdict.receiver.recv();
  ASSERT_TRUE(started.has_value() && started->has_value());
  // The replies 1 and 2 belong to Import and Export, as Use took 0. The channel must deliver an
  // answer, and that answer must be the error.
  for (std::size_t i : {1u, 2u}) {
    auto answer = replies[i].recv();
    ASSERT_TRUE(answer.has_value()) << i;
    ASSERT_FALSE(answer->has_value()) << i;
    EXPECT_EQ(text_of(answer->error()), "Failed to open `" + dir.sub("") + "`: Is a directory") << i;
  }
  // Health was queued behind both failing commands, so an answer to it shows that the router's
  // loop went on after them.
  auto health = replies[3].recv();
  ASSERT_TRUE(health.has_value());
  EXPECT_TRUE(health->has_value());
  // Counted before the message is sent, as the router could otherwise finish and report its close
  // before anything had been counted.
  router_close_begun();
  ASSERT_TRUE(routes.sender.send(RouteMessage()).has_value());  // the close message
  wait_routers_closed();
}

TEST(RouterTask, ConfiguredRootCredentials) {
  test::TempDir dir;
  Endpoint endpoint = storage_endpoint_from_path(dir.sub("store"));
  // The Root level does two things at start-up: start_datastore sees to the initial root user, and
  // configure_datastore turns authentication on.
  endpoint.config.auth_level = iam::Level::Root{};
  endpoint.config.username = "admin";
  endpoint.config.password = "secret";
  {
    // An empty store: the root user is defined through the DEFINE compute and the connection serves.
    log::CapturingSink sink;
    auto db = connect_local_engine(endpoint, 0);
    ASSERT_TRUE(db.has_value()) << text_of(db.error());
    EXPECT_TRUE(sink.contains(log::Level::Info,
                              "Credentials were provided, and no root users were found. The root user 'admin' will be "
                              "created"));
  }
  // Releasing the client does not close the store at once, because the router does that on its own
  // thread. The open is therefore tried until it succeeds, and the datastore it yields is released
  // again within the lambda.
  test::eventually([&] { return dbs::Datastore::open("speedb://" + dir.sub("store")).has_value(); });
  {
    // A store with a root user: none is created, two warnings, and the connection serves.
    auto ds = dbs::Datastore::open("speedb://" + dir.sub("store"));
    ASSERT_TRUE(ds.has_value());
    auto tx = (*ds)->transaction(true);
    ASSERT_TRUE(tx.has_value());
    EXPECT_TRUE(tx->get(key::User{"admin"}.encode().value()).value().has_value()) << "the root user was stored";
    sql::DefineUserStatement owner;
    owner.name = sql::Ident{"owner"};
    // Written straight to the key of a root user, so the store holds two of them before the second
    // connection starts.
    ASSERT_TRUE(tx->set(key::User{"owner"}.encode().value(), sql::stored::user_definition_to_bytes(owner).value())
                    .has_value());
    ASSERT_TRUE(tx->commit().has_value());
  }
  test::eventually([&] { return dbs::Datastore::open("speedb://" + dir.sub("store")).has_value(); });
  // A new sink, in place before the connection is made: the warnings are logged during start-up,
  // and the messages of the first connection must not count.
  log::CapturingSink sink;
  auto db = connect_local_engine(endpoint, 0);
  ASSERT_TRUE(db.has_value()) << text_of(db.error());
  EXPECT_TRUE(sink.contains(log::Level::Warn,
                            "Credentials were provided, but existing root users were found. The root user 'admin' will "
                            "not be created"));
  EXPECT_TRUE(sink.contains(log::Level::Warn,
                            "Consider removing the --user and --pass arguments from the server start command"));
}

// Calls route_request on the test's own thread, with no channels and no router loop, so a reply is
// complete when the call returns. The state is kept between the calls of one test: a Use or Set
// stays in force for the requests after it.
class RouteRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    ASSERT_TRUE(ds.has_value());
    state_.datastore = std::move(*ds);
    state_.session.realtime = true;
  }
  RouteReply call(RequestMethod method, std::vector<sql::Value> values) {
    return route_request(state_, RouterRequest{0, method, RequestParams::from_values(std::move(values))});
  }
  // Returns a copy, and requires a reply that succeeded with a plain value; a query's answer is
  // another alternative, on which std::get throws.
  static sql::Value value_of(const RouteReply& r) { return std::get<sql::Value>(*r); }

  test::TempDir dir_;
  RouterState state_;
};

TEST_F(RouteRequest, VersionAndHealth) {
  auto v = call(RequestMethod::Version, {});
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(value_of(v), strand("1.5.3"));
  auto h = call(RequestMethod::Health, {});
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(value_of(h), sql::Value());
}

TEST_F(RouteRequest, UseKeepsTheSideGivenAsNone) {
  ASSERT_TRUE(call(RequestMethod::Use, {strand("ns1"), strand("db1")}).has_value());
  ASSERT_TRUE(call(RequestMethod::Use, {sql::Value(), strand("db2")}).has_value());
  // The second call gave no namespace, so ns1 stays while db1 becomes db2. The third does the
  // reverse and ends at ns3 and db2.
  EXPECT_EQ(state_.session.ns, "ns1");
  EXPECT_EQ(state_.session.db, "db2");
  ASSERT_TRUE(call(RequestMethod::Use, {strand("ns3"), sql::Value()}).has_value());
  EXPECT_EQ(state_.session.ns, "ns3");
  EXPECT_EQ(state_.session.db, "db2");
  // With neither side given there is nothing to select, and the request is refused.
  EXPECT_FALSE(call(RequestMethod::Use, {sql::Value(), sql::Value()}).has_value());
}

TEST_F(RouteRequest, SetStoresAndNoneRemoves) {
  auto set = call(RequestMethod::Set, {strand("x"), sql::Value(sql::Number(std::int64_t{2}))});
  ASSERT_TRUE(set.has_value()) << text_of(set.error());
  ASSERT_TRUE(state_.vars.contains("x"));
  EXPECT_EQ(state_.vars.at("x"), sql::Value(sql::Number(std::int64_t{2})));
  ASSERT_TRUE(call(RequestMethod::Set, {strand("x"), sql::Value()}).has_value());
  EXPECT_FALSE(state_.vars.contains("x"));
  // Removing a parameter that is already gone succeeds, so Unset can be repeated.
  ASSERT_TRUE(call(RequestMethod::Unset, {strand("x")}).has_value());
  // Unset also accepts a key that is not text and changes nothing, whereas Set refuses such a key,
  // as the next test shows.
  ASSERT_TRUE(call(RequestMethod::Unset, {sql::Value(sql::Number(std::int64_t{1}))}).has_value());
}

TEST_F(RouteRequest, MalformedRequestsAnswerAnErrorAndKeepServing) {
  // Each row is wrong in the number or the kind of its values. Create, for one, is given three
  // values.
  const std::vector<std::pair<RequestMethod, std::vector<sql::Value>>> cases = {
      {RequestMethod::Set, {strand("x")}},
      {RequestMethod::Set, {sql::Value(sql::Number(std::int64_t{1})), strand("v")}},
      {RequestMethod::Set, {}},
      {RequestMethod::Unset, {}},
      {RequestMethod::Use, {strand("a")}},
      {RequestMethod::Select, {}},
      {RequestMethod::Create, {strand("a"), strand("b"), strand("c")}},
      {RequestMethod::Kill, {strand("not a uuid")}},
  };
  for (const auto& [method, values] : cases) {
    auto r = call(method, values);
    EXPECT_FALSE(r.has_value()) << static_cast<int>(method);
  }
  // The refused Set requests must not have stored anything on their way to the error.
  EXPECT_TRUE(state_.vars.empty());
  EXPECT_TRUE(call(RequestMethod::Health, {}).has_value());
}

TEST_F(RouteRequest, RecordMethodsAnswerOneRecordForARecordId) {
  ASSERT_TRUE(call(RequestMethod::Use, {strand("n"), strand("d")}).has_value());
  sql::Value id(sql::Thing{"t", sql::Id(std::string("one"))});
  sql::Object content;
  content.entries.emplace("a", sql::Value(sql::Number(std::int64_t{1})));
  auto created = call(RequestMethod::Create, {id, sql::Value(content)});
  ASSERT_TRUE(created.has_value()) << text_of(created.error());
  EXPECT_TRUE(std::holds_alternative<sql::Object>(value_of(created).variant()));

  sql::Object more;
  more.entries.emplace("b", sql::Value(sql::Number(std::int64_t{2})));
  // Merge adds to the stored content instead of replacing it, so the record has both the old field
  // and the new one afterwards.
  auto merged = call(RequestMethod::Merge, {id, sql::Value(more)});
  ASSERT_TRUE(merged.has_value()) << text_of(merged.error());
  // The copy needs a name: value_of returns a temporary, and the reference taken into it on the
  // next line would otherwise outlive it.
  const sql::Value merged_value = value_of(merged);
  const auto& after = std::get<sql::Object>(merged_value.variant());
  EXPECT_TRUE(after.entries.contains("a"));
  EXPECT_TRUE(after.entries.contains("b"));

  auto again = call(RequestMethod::Create, {id, sql::Value(content)});
  EXPECT_FALSE(again.has_value());  // the record exists

  auto deleted = call(RequestMethod::Delete, {id});
  ASSERT_TRUE(deleted.has_value()) << text_of(deleted.error());
  EXPECT_TRUE(std::holds_alternative<sql::Object>(value_of(deleted).variant()));
  auto gone = call(RequestMethod::Select, {id});
  ASSERT_TRUE(gone.has_value()) << text_of(gone.error());
  // A missing record asked for by its id is NONE, while a table without records is an empty array,
  // as the last lines of this test show.
  EXPECT_EQ(value_of(gone), sql::Value());
  auto table = call(RequestMethod::Select, {sql::Value(sql::Table{"t"})});
  ASSERT_TRUE(table.has_value()) << text_of(table.error());
  EXPECT_EQ(value_of(table), sql::Value(sql::Array{}));
}

TEST_F(RouteRequest, InsertRunsOneInsertStatement) {
  ASSERT_TRUE(call(RequestMethod::Use, {strand("n"), strand("d")}).has_value());
  sql::Object row;
  row.entries.emplace("a", int_value(1));
  // One object answers the one record it inserted, with a fresh id in the table.
  auto inserted = call(RequestMethod::Insert, {sql::Value(sql::Table{"t"}), sql::Value(row)});
  ASSERT_TRUE(inserted.has_value()) << text_of(inserted.error());
  // Kept in a variable because the pointers below, first to the object and then to its id, reach
  // into it.
  const sql::Value answered = value_of(inserted);
  const auto* one = std::get_if<sql::Object>(&answered.variant());
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->entries.at("a"), int_value(1));
  const auto* id = std::get_if<sql::Thing>(&one->entries.at("id").variant());
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->tb, "t");
  // An array answers one record per row.
  sql::Object second;
  // This row brings its own id, while the other leaves the choice to the store, so one request
  // covers both kinds.
  second.entries.emplace("id", int_value(2));
  auto rows = call(RequestMethod::Insert, {sql::Value(sql::Table{"t"}), sql::Value(sql::Array{{sql::Value(row), sql::Value(second)}})});
  ASSERT_TRUE(rows.has_value()) << text_of(rows.error());
  const sql::Value listed = value_of(rows);
  const auto* many = std::get_if<sql::Array>(&listed.variant());
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->values.size(), 2u);
  auto table = call(RequestMethod::Select, {sql::Value(sql::Table{"t"})});
  ASSERT_TRUE(table.has_value()) << text_of(table.error());
  // One record from the single object and two from the array make three: reusing `row` added a new
  // record and did not overwrite the first.
  EXPECT_EQ(std::get<sql::Array>(value_of(table).variant()).values.size(), 3u);
  EXPECT_FALSE(call(RequestMethod::Insert, {sql::Value(sql::Table{"t"})}).has_value());
}

TEST_F(RouteRequest, SigninAndAuthenticateReachTheEngine) {
  sql::Object creds;
  // No password is given. The engine's own text about it proves that the request passed the check
  // of its shape and reached the sign-in code.
  creds.entries.emplace("user", strand("root"));
  auto signed_in = call(RequestMethod::Signin, {sql::Value(creds)});
  ASSERT_FALSE(signed_in.has_value());
  EXPECT_NE(text_of(signed_in.error()).find("Username or Password was not provided"), std::string::npos);
  auto authenticated = call(RequestMethod::Authenticate, {strand("token")});
  ASSERT_FALSE(authenticated.has_value());
  EXPECT_NE(text_of(authenticated.error()).find("There was a problem with authentication"), std::string::npos);
  // Wrong shapes are refused before the engine is asked.
  EXPECT_FALSE(call(RequestMethod::Signin, {strand("x")}).has_value());
  EXPECT_FALSE(call(RequestMethod::Authenticate, {sql::Value(creds)}).has_value());
  EXPECT_FALSE(call(RequestMethod::Signup, {}).has_value());
}

// A token whose claim nests 60,000 levels deep, unsigned, is refused like any malformed token
// before its JSON is walked; the router goes on serving.
TEST_F(RouteRequest, ADeeplyNestedTokenIsRefusedAndTheRouterGoesOn) {
  // The brackets balance, 60,000 opening and 60,000 closing, so the claim is well-formed JSON and
  // its depth is what sets it apart.
  const std::string deep = std::string(60'000, '[') + std::string(60'000, ']');
  const std::string token = util::base64_encode(std::string_view(R"({"alg":"HS512","typ":"JWT"})"), util::Base64::UrlNoPad) +
                            "." +
                            util::base64_encode(R"({"exp":4102444800,"NS":"n","DB":"d","TK":"t","deep":)" + deep + "}",
                                                util::Base64::UrlNoPad) +
                            ".c2ln";
  auto refused = call(RequestMethod::Authenticate, {strand(token.c_str())});
  ASSERT_FALSE(refused.has_value());
  // The same text that a plainly malformed token gets in the test above.
  EXPECT_NE(text_of(refused.error()).find("There was a problem with authentication"), std::string::npos);
  EXPECT_TRUE(call(RequestMethod::Health, {}).has_value());
}

TEST_F(RouteRequest, QueryBindingsAndStatementsStayInsideTheQuery) {
  ASSERT_TRUE(call(RequestMethod::Use, {strand("n"), strand("d")}).has_value());
  ASSERT_TRUE(call(RequestMethod::Set, {strand("x"), int_value(2)}).has_value());
  // Runs one query with its own bindings and returns the whole response. Only the request as such
  // has to succeed; a failing statement is found in its entry of the results.
  auto run = [&](const char* text, sql::Object bindings) {
    auto query = syn::parse_query(text);
    EXPECT_TRUE(query.has_value()) << text;
    RequestParams params;
    params.query = QueryWithBindings{std::move(*query), std::move(bindings)};
    auto reply = route_request(state_, RouterRequest{0, RequestMethod::Query, std::move(params)});
    EXPECT_TRUE(reply.has_value()) << text;
    return std::get<QueryResponse>(std::move(*reply));
  };
  sql::Object one;
  one.entries.emplace("x", int_value(1));
  // A binding wins over the connection's parameter of the same name: x is 1 inside this query. The
  // next one has no binding and reads 2 again, so the binding was not stored.
  EXPECT_EQ(*run("$x", one).results.at(0).second, int_value(1));
  EXPECT_EQ(*run("$x", {}).results.at(0).second, int_value(2));

  // A failing statement has its own entry; the others still answer.
  auto three = run("1; THROW 'no'; 3", {});
  // One entry for each statement, in order, so the failure in the middle neither ends the query
  // nor shifts the third result.
  ASSERT_EQ(three.results.size(), 3u);
  EXPECT_EQ(*three.results.at(0).second, int_value(1));
  ASSERT_FALSE(three.results.at(1).second.has_value());
  EXPECT_EQ(three.results.at(1).second.error().to_string(), "An error occurred: no");
  EXPECT_EQ(*three.results.at(2).second, int_value(3));

  // USE and LET inside a query reach neither the session nor the parameters.
  run("USE NS other; LET $y = 5", {});
  EXPECT_EQ(state_.session.ns, "n");
  EXPECT_FALSE(state_.vars.contains("y"));
  ASSERT_TRUE(call(RequestMethod::Create, {sql::Value(sql::Table{"t"})}).has_value());
  auto here = run("SELECT * FROM t", {});
  ASSERT_TRUE(here.results.at(0).second.has_value());
  // The record was created through the session and the query finds it, so both still work in n/d
  // after the USE inside the earlier query.
  EXPECT_EQ(std::get<sql::Array>(here.results.at(0).second->variant()).values.size(), 1u);
}

TEST_F(RouteRequest, LiveRegistersOneStreamPerIdAndKillRemovesItWhateverTheKillGives) {
  const sql::Uuid id = sql::uuid_v4();
  // Sends a Live request that hands over the sending end of a new channel and returns the
  // receiving end. The request itself succeeds even when the value is not an id; what became of
  // the stream shows only at the receiver.
  auto live = [&](sql::Value first) {
    auto channel = rt::Channel<dbs::Notification>::bounded(4);
    RequestParams params = RequestParams::from_values({std::move(first)});
    params.notification_sender = std::move(channel.sender);
    EXPECT_TRUE(route_request(state_, RouterRequest{0, RequestMethod::Live, std::move(params)}).has_value());
    return std::move(channel.receiver);
  };
  // Without a sender nothing is registered.
  ASSERT_TRUE(call(RequestMethod::Live, {sql::Value(id)}).has_value());
  EXPECT_TRUE(state_.live_queries.empty());
  // Not an id: the stream ends at once.
  auto refused = live(strand("x"));
  // The sender was released without being registered, so the wait ends with Closed at once. With a
  // registered sender and no notification this recv would block.
  EXPECT_EQ(refused.recv().error(), rt::Status::Closed);
  auto first = live(sql::Value(id));
  auto second = live(sql::Value(id));
  // The second request under the same id took the place of the first sender, which closes the
  // first stream and leaves one entry.
  EXPECT_EQ(first.recv().error(), rt::Status::Closed);  // replaced
  ASSERT_EQ(state_.live_queries.size(), 1u);
  // A live query the engine does not know: the KILL fails, and the stream is detached all the same.
  ASSERT_TRUE(call(RequestMethod::Use, {strand("n"), strand("d")}).has_value());
  auto killed = call(RequestMethod::Kill, {sql::Value(id)});
  ASSERT_FALSE(killed.has_value());
  EXPECT_EQ(text_of(killed.error()), "Can not execute KILL statement using id '" + sql::uuid_text(id) + "'");
  EXPECT_TRUE(state_.live_queries.empty());
  EXPECT_EQ(second.recv().error(), rt::Status::Closed);

  // One the engine knows: KILL answers NONE, and a second Kill finds nothing.
  auto query = syn::parse_query("LIVE SELECT * FROM t");
  ASSERT_TRUE(query.has_value());
  RequestParams params;
  params.query = QueryWithBindings{std::move(*query), {}};
  auto reply = route_request(state_, RouterRequest{0, RequestMethod::Query, std::move(params)});
  ASSERT_TRUE(reply.has_value());
  const auto& response = std::get<QueryResponse>(*reply);
  EXPECT_EQ(response.results.at(0).first.query_type, dbs::QueryType::Live);
  // The result of a LIVE statement is the id of the live query, the value by which it is then
  // followed and killed.
  const sql::Value registered = *response.results.at(0).second;
  auto followed = live(registered);
  auto ended = call(RequestMethod::Kill, {registered});
  ASSERT_TRUE(ended.has_value()) << text_of(ended.error());
  EXPECT_EQ(value_of(ended), sql::Value());
  // The Kill released the registered sender, so the follower's stream ends without a last message.
  EXPECT_EQ(followed.recv().error(), rt::Status::Closed);
  EXPECT_FALSE(call(RequestMethod::Kill, {registered}).has_value());
  // Anything but one uuid is refused, and the router goes on.
  EXPECT_FALSE(call(RequestMethod::Kill, {strand("x")}).has_value());
  EXPECT_FALSE(call(RequestMethod::Kill, {}).has_value());
}

TEST_F(RouteRequest, NotificationsGoToTheirStreamUntilItIsReleased) {
  const sql::Uuid followed = sql::uuid_v4();
  const sql::Uuid other = sql::uuid_v4();
  auto channel = rt::Channel<dbs::Notification>::bounded(4);
  // The sender is put into the map by hand, so this test covers forwarding alone and needs no Live
  // request.
  state_.live_queries.insert_or_assign(followed, std::move(channel.sender));
  auto note = [](const sql::Uuid& id, std::int64_t n) {
    return dbs::Notification{id, dbs::NotificationAction::Create, int_value(n)};
  };

  forward_notification(state_, note(other, 1));  // nobody follows it: dropped
  forward_notification(state_, note(followed, 2));
  // try_recv is enough because forwarding ran on this thread: the notification is already in the
  // channel. Its value is 2, so the one meant for the other id did not come here.
  auto got = channel.receiver.try_recv();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->result, int_value(2));
  EXPECT_FALSE(channel.receiver.try_recv().has_value());

  // The stream is released: the registration goes and the live query is killed; with no
  // namespace selected the kill fails, and the failure is logged.
  channel.receiver = rt::Receiver<dbs::Notification>();
  log::CapturingSink sink;
  forward_notification(state_, note(followed, 3));
  EXPECT_TRUE(state_.live_queries.empty());
  const std::string warning = "Failed to kill live query '" + sql::uuid_text(followed) +
                              "'; Specify a namespace to use";
  EXPECT_TRUE(sink.contains(log::Level::Warn, warning));
  forward_notification(state_, note(followed, 4));  // dropped silently from now on
  int warnings = 0;
  for (const auto& e : sink.events()) warnings += e.level == log::Level::Warn;
  // Two notifications were sent after the release but one warning was logged: the first removed
  // the entry, so the second found no stream and tried no kill.
  EXPECT_EQ(warnings, 1);
}

// The flag says whether the request named one record. If so, an array of one is unwrapped, while
// an empty answer, two rows or a null become NONE. Otherwise an array stays as it is, and an empty
// answer becomes an empty array.
TEST(TakeSingleResult, Shapes) {
  auto one = [](sql::Value v) {
    std::vector<dbs::Response> r;
    r.push_back(dbs::Response{sql::Duration{}, std::move(v)});
    return r;
  };
  sql::Value n(sql::Number(std::int64_t{1}));
  EXPECT_EQ(*take_single_result(true, {}), sql::Value());
  EXPECT_EQ(*take_single_result(false, {}), sql::Value(sql::Array{}));
  EXPECT_EQ(*take_single_result(true, one(sql::Value(sql::Array{{n}}))), n);
  EXPECT_EQ(*take_single_result(true, one(sql::Value(sql::Array{{n, n}}))), sql::Value());
  EXPECT_EQ(*take_single_result(false, one(sql::Value(sql::Array{{n}}))), sql::Value(sql::Array{{n}}));
  EXPECT_EQ(*take_single_result(true, one(sql::Value(sql::Value::Null{}))), sql::Value());
  // Only the first response counts; its failure is the answer, as the engine's error.
  std::vector<dbs::Response> two = one(n);
  two.push_back(dbs::Response{sql::Duration{}, sql::Value(sql::Array{})});
  EXPECT_EQ(*take_single_result(false, std::move(two)), n);
  // Tried in both modes, as the failure has to come out before any shaping. The successful second
  // response must not cover it up.
  for (const bool single : {true, false}) {
    std::vector<dbs::Response> failed;
    failed.push_back(dbs::Response{sql::Duration{}, std::unexpected(EngineError(err::QueryNotExecuted{}))});
    failed.push_back(dbs::Response{sql::Duration{}, n});
    auto r = take_single_result(single, std::move(failed));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), DbClientError(EngineError(err::QueryNotExecuted{})));
  }
}

}  // namespace client_router_task_test
}  // namespace tolvane::client
