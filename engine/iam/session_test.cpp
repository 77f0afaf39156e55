/*
 * Checks sessions as values: when they expire, which query values they give, which actor and
 * selection the system sessions carry, and what a copy or a reset leaves untouched. Most tests
 * fill a Session by hand or through session_for_level and compare its fields. Those on query
 * values go through values_of, which checks the order of the four, and session_object, which opens
 * the nested object. No datastore is opened, and just two checks depend on the real clock, with
 * limits far from the present.
 */
#include "engine/iam/session.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <vector>

#include "engine/iam/policy.h"

namespace tolvane::iam {
namespace engine_iam_session_test {

using sql::Value;

Value text(std::string s) { return Value(sql::Strand{std::move(s)}); }

// The query values by name, checking their order on the way.
std::map<std::string, Value> values_of(const Session& session) {
  const auto values = session.query_values();
  // The order has to be checked on the array, because the map built below sorts by name and would
  // give auth, scope, session, token.
  const std::vector<std::string_view> order = {values[0].first, values[1].first, values[2].first, values[3].first};
  // EXPECT is needed here, since a fatal ASSERT returns without a value and this function must
  // return the map.
  EXPECT_EQ(order, (std::vector<std::string_view>{"auth", "scope", "token", "session"}));
  std::map<std::string, Value> byname;
  for (const auto& [name, value] : values) byname.emplace(std::string(name), value);
  return byname;
}

// The reference points into the map passed in, so callers keep that map in a named local for as
// long as they use the object. A missing "session" or a value of another type throws and fails the
// test.
const sql::Object& session_object(const std::map<std::string, Value>& values) {
  return std::get<sql::Object>(values.at("session"));
}

TEST(Session, DefaultIsAnonymousAndNeverExpires) {
  const Session session;
  ASSERT_NE(session.auth, nullptr);
  EXPECT_EQ(*session.auth, Auth{});
  EXPECT_EQ(session.auth->actor.to_string(), "Actor::Anonymous");
  EXPECT_FALSE(session.realtime);
  EXPECT_FALSE(session.expired());
  // Even the largest possible time does not end a session without `exp`: the test is on the
  // presence of the value, not on a special number.
  EXPECT_FALSE(session.expired_at(std::numeric_limits<std::int64_t>::max()));
}

TEST(Session, ExpiresOneSecondAfterExp) {
  Session session;
  session.exp = 1'700'000'000;
  // The three calls step across the boundary: one second before `exp` and `exp` itself are valid,
  // one second after is not.
  EXPECT_FALSE(session.expired_at(1'699'999'999));
  EXPECT_FALSE(session.expired_at(1'700'000'000));
  EXPECT_TRUE(session.expired_at(1'700'000'001));
  // Against the clock, far from the boundary.
  session.exp = 0;
  // Zero is a real expiry at the start of the epoch and must not be taken for "no expiry".
  EXPECT_TRUE(session.expired());
  // No clock value can exceed the largest integer, so this `exp` is set but never passed.
  session.exp = std::numeric_limits<std::int64_t>::max();
  EXPECT_FALSE(session.expired());
}

TEST(Session, DefaultQueryValuesAreNone) {
  const auto values = values_of(Session{});
  EXPECT_EQ(values.at("auth"), Value());
  EXPECT_EQ(values.at("scope"), Value());
  EXPECT_EQ(values.at("token"), Value());
  const auto& object = session_object(values);
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.entries) {
    keys.push_back(key);
    EXPECT_EQ(value, Value()) << key;
  }
  // Comparing the whole list catches a missing key as well as an extra one; the keys come out
  // sorted, so the order of the emplace calls does not matter.
  EXPECT_EQ(keys, (std::vector<std::string>{"db", "exp", "id", "ip", "ns", "or", "sc", "sd", "tk"}));
}

TEST(Session, QueryValuesOfAScopeSession) {
  sql::Object claims;
  claims.entries.emplace("ID", text("person:ann"));
  const Value record(sql::Thing{"person", sql::Id(std::string("ann"))});

  Session session;
  session.exp = 1'700'000'000;
  session.ip = "127.0.0.1";
  session.or_ = "http://localhost";
  session.id = "conn-1";
  session.ns = "app";
  session.db = "main";
  session.sc = "web";
  // The claims are copied here, because the same object is compared with "token" and "tk" further
  // down.
  session.tk = Value(claims);
  session.sd = record;

  const auto values = values_of(session);
  // The record of `sd` is expected twice, here as "auth" and below as the object's "sd"; the
  // claims likewise appear as "token" and "tk".
  EXPECT_EQ(values.at("auth"), record);
  EXPECT_EQ(values.at("scope"), text("web"));
  EXPECT_EQ(values.at("token"), Value(claims));
  const auto& object = session_object(values).entries;
  ASSERT_EQ(object.size(), 9u);
  EXPECT_EQ(object.at("db"), text("main"));
  EXPECT_EQ(object.at("exp"), Value(sql::Number{std::int64_t{1'700'000'000}}));
  // The type held is checked besides the value: `exp` must stay a whole number, however numbers of
  // different types compare.
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(std::get<sql::Number>(object.at("exp"))));
  EXPECT_EQ(object.at("id"), text("conn-1"));
  EXPECT_EQ(object.at("ip"), text("127.0.0.1"));
  EXPECT_EQ(object.at("ns"), text("app"));
  EXPECT_EQ(object.at("or"), text("http://localhost"));
  EXPECT_EQ(object.at("sc"), text("web"));
  EXPECT_EQ(object.at("sd"), record);
  EXPECT_EQ(object.at("tk"), Value(claims));
}

TEST(Session, SystemSessions) {
  struct Case {
    Level level;
    Role role;
    std::optional<std::string> ns;
    std::optional<std::string> db;
    std::string_view actor;  // empty: the anonymous default
  };
  // Each row gives a level and role with the selection and actor expected from them. Database
  // app/main as Editor must select both names and print
  // "/ns:app/db:main/Actor::system_auth(Editor)". The last two rows ask for Owner and still get
  // the anonymous default, with neither namespace nor database selected, although the Scope level
  // names both.
  const std::vector<Case> cases = {
      {Level::Root{}, Role::Owner, std::nullopt, std::nullopt, "/Actor::system_auth(Owner)"},
      {Level::Root{}, Role::Editor, std::nullopt, std::nullopt, "/Actor::system_auth(Editor)"},
      {Level::Namespace{"app"}, Role::Viewer, "app", std::nullopt, "/ns:app/Actor::system_auth(Viewer)"},
      {Level::Database{"app", "main"}, Role::Editor, "app", "main", "/ns:app/db:main/Actor::system_auth(Editor)"},
      {Level{}, Role::Owner, std::nullopt, std::nullopt, ""},
      {Level::Scope{"app", "main", "web"}, Role::Owner, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const Session session = session_for_level(c.level, c.role);
    // Names the level in the failure messages of this pass of the loop.
    SCOPED_TRACE(c.level.to_string());
    EXPECT_EQ(session.ns, c.ns);
    EXPECT_EQ(session.db, c.db);
    if (c.actor.empty()) {
      EXPECT_EQ(*session.auth, Auth{});
    } else {
      EXPECT_EQ(session.auth->actor.to_string(), c.actor);
      EXPECT_EQ(session.auth->actor.res.level, c.level);
    }
    EXPECT_FALSE(session.exp.has_value());
    EXPECT_FALSE(session.sc.has_value());
    EXPECT_FALSE(session.tk.has_value());
    EXPECT_FALSE(session.sd.has_value());
    EXPECT_FALSE(session.realtime);
    const auto values = values_of(session);
    const auto& object = session_object(values).entries;
    // The selection must also reach the queries: a chosen name as a text, an absent one as NONE.
    EXPECT_EQ(object.at("ns"), c.ns ? text(*c.ns) : Value());
    EXPECT_EQ(object.at("db"), c.db ? text(*c.db) : Value());
  }
}

// Scope sign-in expressions run as Editor at the root: they may write records anywhere, but not
// users or other IAM resources.
TEST(Session, EditorSessionUnderThePolicy) {
  // Selecting a namespace and database does not narrow the actor: both calls copy the session with
  // its Auth, so the checks below run against the Editor at root.
  const Session session = editor_session().with_ns("app").with_db("main");
  EXPECT_EQ(session.ns, "app");
  EXPECT_EQ(session.db, "main");
  const Level db = Level::Database{"app", "main"};
  EXPECT_TRUE(check_allowed(*session.auth, false, Action::Edit, Resource{"", ResourceKind::Document, db}));
  EXPECT_TRUE(check_allowed(*session.auth, true, Action::View, Resource{"", ResourceKind::Actor, db}));
  EXPECT_FALSE(check_allowed(*session.auth, false, Action::Edit, Resource{"", ResourceKind::Actor, db}));
}

TEST(Session, CopiesShareTheAuth) {
  const Session session = editor_session();
  const Session copy = session.with_ns("app");
  // This compares the pointers, not the contents: the copy must hold the very same Auth.
  EXPECT_EQ(copy.auth, session.auth);
  EXPECT_FALSE(session.ns.has_value());
}

TEST(Session, NamespaceAndDatabaseUtilities) {
  const Session fresh;
  EXPECT_EQ(session_ns(fresh), nullptr);
  EXPECT_EQ(session_db(fresh), nullptr);

  // Each call takes a session and returns a changed one, so they nest: the namespace is set first
  // and the database is added to that result.
  const Session chosen = session_with_db(session_with_ns(Session{}, "test"), "main");
  ASSERT_NE(session_ns(chosen), nullptr);
  EXPECT_EQ(*session_ns(chosen), "test");
  ASSERT_NE(session_db(chosen), nullptr);
  EXPECT_EQ(*session_db(chosen), "main");
  // A later change of the session does not reach a text handed out before.
  const auto ns = session_ns(chosen);
  // `chosen` is passed by value, so `changed` is a separate session that brings the database along
  // and differs in the namespace alone.
  const Session changed = session_with_ns(chosen, "other");
  EXPECT_EQ(*ns, "test");
  EXPECT_EQ(*session_ns(changed), "other");
  EXPECT_EQ(*session_db(changed), "main");
}

TEST(SessionReset, AnonymousAgainWithItsPlaceKept) {
  Session session = session_for_level(Level::Database{"app", "main"}, Role::Owner);
  session.exp = 1'700'000'000;
  session.ip = "127.0.0.1";
  session.id = "conn-1";
  session.sc = "account";
  session.tk = text("claims");
  session.sd = Value(sql::Thing{"person", sql::Id(std::string("one"))});
  session.realtime = true;
  // This second owner keeps the old Auth alive through the reset. Its address therefore cannot be
  // reused for the new one, which makes the pointer comparison below reliable.
  const auto before = session.auth;

  session_reset(session);
  ASSERT_NE(session.auth, nullptr);
  EXPECT_NE(session.auth, before);  // a new shared auth: options built earlier keep theirs
  EXPECT_EQ(*session.auth, Auth{});
  // Tests whether the three fields are present, not what they contain.
  EXPECT_FALSE(session.sc || session.tk || session.sd);
  EXPECT_EQ(session.ns, "app");
  EXPECT_EQ(session.db, "main");
  EXPECT_EQ(session.exp, 1'700'000'000);
  EXPECT_EQ(session.ip, "127.0.0.1");
  EXPECT_EQ(session.id, "conn-1");
  EXPECT_TRUE(session.realtime);
  // The old Auth still names its system actor, which shows that the reset replaced the pointer and
  // did not change the shared object.
  EXPECT_EQ(before->actor.to_string().find("Anonymous"), std::string::npos);

  // Resetting an anonymous session leaves it anonymous.
  session_reset(session);
  EXPECT_EQ(*session.auth, Auth{});
}

// One session passes through three states: database alone, namespace alone, then both. The first
// two name what is missing, and the last gives the pair with the namespace first.
TEST(ExportTarget, TheNamespaceIsAskedForFirst) {
  Session s;
  s.db = "main";
  EXPECT_EQ(export_target(s).error().to_string(), "Specify a namespace to use");
  s.ns = "app";
  s.db.reset();
  EXPECT_EQ(export_target(s).error().to_string(), "Specify a database to use");
  s.db = "main";
  EXPECT_EQ(export_target(s).value(), (std::pair<std::string, std::string>("app", "main")));
}

}  // namespace engine_iam_session_test
}  // namespace tolvane::iam
