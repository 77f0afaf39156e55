// Live queries of a record user signed up through a scope, as the router serves them, beside the
// live queries of root, which defined the tables: a user ends only its own live queries, its
// sessions are counted apart however they move, the room it fills is its scope's and not the
// owner's, and what a session leaves running ends with it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/router_dispatch.h"
#include "engine/cnf/feature_flags.h"
#include "engine/cnf/live_query_limits.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/live_query_owner.h"
#include "engine/iam/signin.h"
#include "engine/kvs/cluster_entries.h"
#include "engine/kvs/live_query_counts.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/syn/frame/entries.h"
#include "testing/scoped_env.h"
#include "testing/signup_credentials.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_record_user_live_queries_test {

constexpr std::string_view kChangeFeedFlag = "RAZAZIDU_RORIVA_RODE_RIZE_VOROZEZ";

sql::Value strand(std::string_view s) { return sql::Value(sql::Strand{std::string(s)}); }

class RecordUserLiveQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    ASSERT_TRUE(ds.has_value());
    ds_ = std::move(*ds);
    ds_->set_auth_enabled(true);
    root_.datastore = ds_;
    start_session(root_);
    root_.session.auth = std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner));
    ASSERT_TRUE(route(root_, RequestMethod::Use, {strand("n"), strand("d")}).has_value());
    for (const std::string& answer : query(root_, "DEFINE TABLE feed SCHEMALESS PERMISSIONS FULL;"
                                                  "DEFINE TABLE other SCHEMALESS PERMISSIONS FULL;"
                                                  "DEFINE SCOPE account SESSION 1h SIGNUP (CREATE user SET email = $email)")) {
      ASSERT_EQ(answer, "NONE");
    }
  }

  static RouteReply route(RouterState& state, RequestMethod method, std::vector<sql::Value> values) {
    return route_request(state, RouterRequest{0, method, RequestParams::from_values(std::move(values))});
  }

  // A fresh connection's state, signed up through the scope as a new record user; answers its token.
  std::string sign_up(RouterState& state, std::string_view email) {
    state.datastore = ds_;
    start_session(state);
    return sign_up_again(state, email);
  }
  static std::string sign_up_again(RouterState& state, std::string_view email) {
    std::vector<sql::Value> values;
    values.emplace_back(test::signup_credentials("n", "d", "account", email));
    auto reply = route(state, RequestMethod::Signup, std::move(values));
    EXPECT_TRUE(reply.has_value()) << reply.error().to_string();
    if (!reply) return {};
    return std::get<sql::Strand>(std::get<sql::Value>(*reply).variant()).value;
  }

  // Every answer of a query request, one text each ("error: " and its text for a failure).
  static std::vector<std::string> query(RouterState& state, std::string_view text) {
    auto parsed = syn::parse_query(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    if (!parsed) return {};
    RouterRequest request{0, RequestMethod::Query, {}};
    request.params.query = QueryWithBindings{std::move(*parsed), {}};
    auto reply = route_request(state, std::move(request));
    if (!reply) return {"failed: " + reply.error().to_string()};
    std::vector<std::string> out;
    for (auto& [index, entry] : std::get<QueryResponse>(*reply).results) {
      out.push_back(entry.second ? sql::display(*entry.second) : "error: " + entry.second.error().to_string());
    }
    return out;
  }
  static std::string one(RouterState& state, std::string_view text) {
    const auto all = query(state, text);
    return all.empty() ? "" : all.back();
  }
  // A LIVE that must be registered: its id.
  static sql::Uuid live(RouterState& state, std::string_view table = "feed") {
    auto parsed = syn::parse_query("LIVE SELECT * FROM " + std::string(table));
    RouterRequest request{0, RequestMethod::Query, {}};
    request.params.query = QueryWithBindings{std::move(*parsed), {}};
    auto reply = route_request(state, std::move(request));
    EXPECT_TRUE(reply.has_value());
    if (!reply) return {};
    auto& result = std::get<QueryResponse>(*reply).results.at(0).second;
    EXPECT_TRUE(result.has_value()) << result.error().to_string();
    if (!result) return {};
    return std::get<sql::Uuid>(result->variant());
  }
  static std::string kill(RouterState& state, const sql::Uuid& id) {
    auto reply = route(state, RequestMethod::Kill, {sql::Value(id)});
    if (!reply) return "error: " + reply.error().to_string();
    return sql::display(std::get<sql::Value>(*reply));
  }

  // Whether the node still holds live query `id`.
  bool registered(const sql::Uuid& id) {
    auto tx = ds_->transaction(false).value();
    const std::vector<kvs::LqValue> queries = kvs::all_ndlq(tx, ds_->node_id()).value();
    for (const kvs::LqValue& q : queries) {
      if (q.lq == id) return true;
    }
    return false;
  }
  std::size_t session_count(const RouterState& state) {
    return ds_->store()->live_query_counts().of_session(
        ds_->node_id(), dbs::live_query_session(state.session.id, *state.session.auth));
  }

  static std::string refused(std::string_view who, int bound) {
    return "error: An error occurred: This " + std::string(who) + " already has " + std::to_string(bound) +
           " live queries; kill one before starting another";
  }
  static std::string unknown(const sql::Uuid& id) {
    return "error: Can not execute KILL statement using id '" + sql::uuid_text(id) + "'";
  }

  test::TempDir dir_;
  std::shared_ptr<dbs::Datastore> ds_;
  RouterState root_;
};

// Root's live query is unknown to a record user's KILL, by the router's Kill and by the statement
// (its id written out or held in a parameter); the user ends its own, and root ends anyone's.
TEST_F(RecordUserLiveQueries, AnotherUsersLiveQueryIsUnknownToKill) {
  RouterState user;
  sign_up(user, "ann@example.com");
  RouterState other;
  sign_up(other, "bob@example.com");
  const sql::Uuid roots = live(root_);
  const sql::Uuid bobs = live(other);
  for (const sql::Uuid& id : {roots, bobs}) {
    EXPECT_EQ(kill(user, id), unknown(id));
    EXPECT_EQ(one(user, "KILL u'" + sql::uuid_text(id) + "'"), unknown(id));
    ASSERT_TRUE(route(user, RequestMethod::Set, {strand("lq"), strand(sql::uuid_text(id))}).has_value());
    EXPECT_EQ(one(user, "KILL $lq"), unknown(id));
    EXPECT_TRUE(registered(id));
  }
  // An id that was never registered answers the same.
  const sql::Uuid never = sql::uuid_v4();
  EXPECT_EQ(kill(user, never), unknown(never));
  const sql::Uuid own = live(user);
  EXPECT_EQ(kill(user, own), "NONE");
  EXPECT_FALSE(registered(own));
  EXPECT_EQ(kill(root_, bobs), "NONE");
  EXPECT_EQ(kill(root_, roots), "NONE");
  EXPECT_FALSE(registered(roots) || registered(bobs));
}

// One session is one count, however it moves: a USE, another database, a new sign-up or a
// sign-in with a token leave it the session it was; two sessions of one user count apart.
TEST_F(RecordUserLiveQueries, ASessionIsCountedByItselfAlone) {
  test::ScopedEnv per_session(std::string(cnf::kLiveQueriesPerSessionVariable), "2");
  RouterState user;
  const std::string token = sign_up(user, "ann@example.com");
  live(user);
  live(user, "other");
  EXPECT_EQ(one(user, "LIVE SELECT * FROM feed"), refused("session", 2));
  ASSERT_TRUE(route(user, RequestMethod::Use, {strand("n"), strand("d")}).has_value());
  EXPECT_EQ(one(user, "LIVE SELECT * FROM feed"), refused("session", 2));
  sign_up_again(user, "ann.again@example.com");
  EXPECT_EQ(one(user, "LIVE SELECT * FROM feed"), refused("session", 2));
  ASSERT_TRUE(route(user, RequestMethod::Authenticate, {strand(token)}).has_value());
  EXPECT_EQ(one(user, "LIVE SELECT * FROM feed"), refused("session", 2));
  // The same user on a connection of its own, with equal session values, has a count of its own.
  RouterState twin;
  twin.datastore = ds_;
  start_session(twin);
  ASSERT_TRUE(route(twin, RequestMethod::Authenticate, {strand(token)}).has_value());
  EXPECT_NE(twin.session.id, user.session.id);
  live(twin);
  live(twin);
  EXPECT_EQ(session_count(user), 2u);
  EXPECT_EQ(session_count(twin), 2u);
}

// Record users who fill the room of their scope leave root's as it was: root's LIVE is served. The
// scope's room is shared out: each user that comes has half of what the others leave, so the
// first ones never take all of it.
TEST_F(RecordUserLiveQueries, RecordUsersNeverFillTheRoomOfAnOwner) {
  test::ScopedEnv per_node(std::string(cnf::kLiveQueriesPerNodeVariable), "4");
  test::ScopedEnv per_user(std::string(cnf::kLiveQueriesPerUserVariable), "2");
  std::vector<RouterState> users(3);
  sign_up(users[0], "a@example.com");
  sign_up(users[1], "b@example.com");
  sign_up(users[2], "c@example.com");
  live(users[0]);
  live(users[0]);
  EXPECT_EQ(one(users[0], "LIVE SELECT * FROM feed"), refused("user", 2));
  live(users[1]);
  EXPECT_EQ(one(users[1], "LIVE SELECT * FROM feed"),
            "error: An error occurred: This session already holds its share of the 4 live queries of its scope, beside "
            "what others hold; kill one before starting another");
  live(users[2]);
  EXPECT_EQ(one(users[2], "LIVE SELECT * FROM feed"), refused("scope", 4));
  live(root_);
  live(root_);
  EXPECT_EQ(one(root_, "LIVE SELECT * FROM feed"), refused("user", 2));
}

// A session that ends (invalidated, or its connection closed) ends its live queries and gives back
// their counts; the user signed in again starts afresh, and other sessions' live queries run on.
TEST_F(RecordUserLiveQueries, AnEndedSessionsLiveQueriesEndWithIt) {
  test::ScopedEnv per_user(std::string(cnf::kLiveQueriesPerUserVariable), "2");
  RouterState user;
  const std::string token = sign_up(user, "ann@example.com");
  const sql::Uuid first = live(user);
  const sql::Uuid second = live(user);
  EXPECT_EQ(one(user, "LIVE SELECT * FROM feed"), refused("user", 2));
  const sql::Uuid roots = live(root_);
  ASSERT_TRUE(route(user, RequestMethod::Invalidate, {}).has_value());
  EXPECT_FALSE(registered(first) || registered(second));
  EXPECT_TRUE(registered(roots));
  ASSERT_TRUE(route(user, RequestMethod::Authenticate, {strand(token)}).has_value());
  const sql::Uuid third = live(user);
  live(user);
  // The connection closes: what the router does as it ends.
  end_session(user);
  EXPECT_FALSE(registered(third));
  EXPECT_EQ(session_count(user), 0u);
  EXPECT_EQ(ds_->store()->live_query_counts().of_user(ds_->node_id(), dbs::live_query_user(*user.session.auth)), 0u);
  EXPECT_TRUE(registered(roots));
}

// Following the change feeds, a queued LIVE is counted against the same bounds, and given back
// when its session ends.
TEST_F(RecordUserLiveQueries, QueuedLiveQueriesAreBoundAndGivenBack) {
  test::ScopedEnv flag(std::string(kChangeFeedFlag), "true");
  test::ScopedEnv per_session(std::string(cnf::kLiveQueriesPerSessionVariable), "2");
  RouterState user;
  sign_up(user, "ann@example.com");
  live(user);
  live(user);
  EXPECT_EQ(one(user, "LIVE SELECT * FROM feed"), refused("session", 2));
  EXPECT_EQ(session_count(user), 2u);
  ASSERT_TRUE(route(user, RequestMethod::Invalidate, {}).has_value());
  EXPECT_EQ(session_count(user), 0u);
  std::shared_lock lock(ds_->local_live_queries()->lock);
  EXPECT_TRUE(ds_->local_live_queries()->entries.empty());
}

}  // namespace client_record_user_live_queries_test
}  // namespace tolvane::client
