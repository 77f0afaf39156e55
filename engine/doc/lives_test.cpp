// Live queries end to end on a real store: LIVE and KILL with their storage entries, and the
// notifications the live-query step sends for the records other statements change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cnf/feature_flags.h"
#include "engine/cnf/live_query_limits.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/live_query_owner.h"
#include "engine/iam/signin.h"
#include "engine/dbs/response.h"
#include "engine/err/within_memory.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/live_query_counts.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/syn/frame/entries.h"
#include "engine/util/log.h"
#include "testing/definitions_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tolvane::doc {
namespace engine_doc_lives_test {

constexpr std::string_view kFlag = "RAZAZIDU_RORIVA_RODE_RIZE_VOROZEZ";

std::string action_word(dbs::NotificationAction a) {
  switch (a) {
    case dbs::NotificationAction::Create: return "create";
    case dbs::NotificationAction::Update: return "update";
    case dbs::NotificationAction::Delete: return "delete";
  }
  return "?";
}

class LiveQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = kvs::rocksdb::Db::open(dir_.sub("db")).value();
    ds_ = std::make_shared<dbs::Datastore>(db_);
    ds_->with_notifications();
    notifications_ = ds_->notifications();
    auto tx = ds_->transaction(true).value();
    test::define_database(tx, "app", "main");
    test::define_table(tx, "app", "main", "cam_a");
    test::define_table(tx, "app", "main", "room_north");
    ASSERT_TRUE(tx.commit().has_value());
  }

  static iam::Session writer() {
    iam::Session s;
    s.ns = "app";
    s.db = "main";
    s.realtime = true;
    return s;
  }
  // A record user of scope "web", signed in as person:one.
  static iam::Session record_user() {
    iam::Session s = writer();
    iam::Auth auth;
    auth.actor.res.id = "person:one";
    auth.actor.res.level = iam::Level(iam::Level::Scope{"app", "main", "web"});
    s.auth = std::make_shared<const iam::Auth>(auth);
    s.sc = "web";
    s.sd = sql::Value(sql::Thing{"person", sql::Id(std::string("one"))});
    return s;
  }

  // Stores a table or field definition as the parser reads it.
  void define(std::string_view text) {
    sql::Query q = syn::parse_query(text).value();
    auto& def = std::get<sql::DefineStatement>(q.value.statements.at(0));
    auto tx = ds_->transaction(true).value();
    if (auto* t = std::get_if<sql::DefineTableStatement>(&def)) {
      ASSERT_TRUE(tx.set(key::DatabaseTable{"app", "main", t->name.value}.encode().value(),
                         sql::stored::table_definition_to_bytes(*t).value())
                      .has_value());
    } else {
      auto& f = std::get<sql::DefineFieldStatement>(def);
      ASSERT_TRUE(tx.set(key::TableField{"app", "main", f.what.value, sql::display(sql::Value(f.name))}.encode().value(),
                         sql::stored::field_definition_to_bytes(f).value())
                      .has_value());
    }
    ASSERT_TRUE(tx.commit().has_value());
  }

  std::vector<std::string> run(std::string_view text, const iam::Session& session = writer()) {
    auto out = ds_->execute(text, session, std::nullopt);
    if (!out) return {"failed: " + out.error().to_string()};
    std::vector<std::string> shown;
    for (const auto& r : *out) shown.push_back(r.result ? sql::display(*r.result) : "error: " + r.result.error().to_string());
    return shown;
  }

  // Registers a live query and answers its id.
  sql::Uuid live(std::string_view text, const iam::Session& session = writer()) {
    auto out = ds_->execute(text, session, std::nullopt).value();
    EXPECT_EQ(out.back().query_type, dbs::QueryType::Live);
    return std::get<sql::Uuid>(out.back().result.value().variant());
  }

  // Every notification delivered so far, as "action result".
  std::vector<std::string> delivered() {
    std::vector<std::string> out;
    for (;;) {
      auto n = notifications_->try_recv();
      if (!n) break;
      // The word that a change was missed carries no record.
      out.push_back(n->missed ? "missed " + action_word(n->action) : action_word(n->action) + " " + sql::display(n->result));
    }
    return out;
  }

  std::optional<kvs::Val> stored(const kvs::Key& key) {
    auto tx = ds_->transaction(false).value();
    return tx.get(key).value();
  }
  kvs::Key node_key(const sql::Uuid& lq) {
    key::Lq k;
    k.nd = ds_->node_id();
    k.lq = lq;
    k.ns = "app";
    k.db = "main";
    return k.encode().value();
  }
  kvs::Key table_key(std::string_view tb, const sql::Uuid& lq) {
    key::TableLq k;
    k.ns = "app";
    k.db = "main";
    k.tb = tb;
    k.lq = lq;
    return k.encode().value();
  }

  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::shared_ptr<dbs::Datastore> ds_;
  std::optional<dbs::NotificationReceiver> notifications_;
};

TEST_F(LiveQueryTest, LiveWritesTheNodeAndTableEntriesAndKillDeletesBoth) {
  const sql::Uuid id = live("LIVE SELECT * FROM cam_a");
  // The node entry holds the bare table name.
  EXPECT_EQ(stored(node_key(id)), std::optional<kvs::Val>(kvs::Val{'c', 'a', 'm', '_', 'a'}));
  auto tx = ds_->transaction(false).value();
  auto lives = kvs::catalogue::list<kvs::def::LiveQuery>(tx, "app", "main", "cam_a").value();
  ASSERT_EQ(lives->size(), 1u);
  const sql::LiveStatement& s = lives->at(0);
  EXPECT_EQ(s.id, id);
  EXPECT_EQ(s.node, ds_->node_id());
  EXPECT_EQ(s.what, sql::Value(sql::Table{"cam_a"}));
  ASSERT_TRUE(s.session.has_value());
  EXPECT_NE(sql::display(*s.session).find("db: 'main'"), std::string::npos) << sql::display(*s.session);
  ASSERT_TRUE(s.auth.has_value());

  const std::string kill = "KILL u'" + sql::uuid_text(id) + "'";
  auto out = ds_->execute(kill, writer(), std::nullopt).value();
  EXPECT_EQ(out.at(0).query_type, dbs::QueryType::Kill);
  EXPECT_EQ(sql::display(out.at(0).result.value()), "NONE");
  EXPECT_FALSE(stored(node_key(id)).has_value());
  EXPECT_FALSE(stored(table_key("cam_a", id)).has_value());
  // A second KILL finds nothing.
  EXPECT_EQ(run(kill), std::vector<std::string>{"error: Can not execute KILL statement using id '" +
                                                sql::uuid_text(id) + "'"});
}

TEST_F(LiveQueryTest, StatementErrors) {
  iam::Session not_realtime = writer();
  not_realtime.realtime = false;
  not_realtime.ns.reset();
  struct Case {
    std::string text;
    iam::Session session;
    std::string expected;
  };
  iam::Session no_db = writer();
  no_db.db.reset();
  const std::vector<Case> cases = {
      {"LIVE SELECT * FROM cam_a", not_realtime, "error: Unable to perform the realtime query"},
      {"KILL u'5c3a1f0e-8d2b-4c1a-9e7f-0123456789ab'", not_realtime, "error: Unable to perform the realtime query"},
      {"LIVE SELECT * FROM cam_a", no_db, "error: Specify a database to use"},
      {"LET $t = cam_a:one; LIVE SELECT * FROM $t", writer(), "error: Can not execute LIVE statement using value 'cam_a:one'"},
      {"LET $t = 'cam_a'; LIVE SELECT * FROM $t", writer(), "error: Can not execute LIVE statement using value ''cam_a''"},
      {"LET $x = 'not-a-uuid'; KILL $x", writer(), "error: Can not execute KILL statement using id 'not-a-uuid'"},
      {"KILL u'5c3a1f0e-8d2b-4c1a-9e7f-0123456789ab'", writer(),
       "error: Can not execute KILL statement using id '5c3a1f0e-8d2b-4c1a-9e7f-0123456789ab'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.text, c.session).back(), c.expected) << c.text;
  }
}

TEST_F(LiveQueryTest, KillTakesAParameterHoldingTheIdText) {
  const sql::Uuid id = live("LET $t = type::table('cam_a'); LIVE SELECT * FROM $t");
  EXPECT_EQ(run("LET $x = '" + sql::uuid_text(id) + "'; KILL $x").back(), "NONE");
  EXPECT_FALSE(stored(node_key(id)).has_value());
}

TEST_F(LiveQueryTest, NotificationsForCreateUpdateAndDelete) {
  constexpr std::string_view kChanges =
      "CREATE cam_a:1 SET v = 1; UPDATE cam_a:1 SET v = 2; UPDATE cam_a:1 SET v = 2; DELETE cam_a:1; "
      "CREATE room_north:1 SET v = 1; DELETE room_north:1;";
  const sql::Uuid all = live("LIVE SELECT * FROM cam_a");
  run(kChanges);
  // The update that changes nothing tells nobody; the other table's live queries hear nothing.
  EXPECT_EQ(delivered(), (std::vector<std::string>{"create { id: cam_a:1, v: 1 }", "update { id: cam_a:1, v: 2 }",
                                                   "delete { id: cam_a:1, v: 2 }"}));
  run("KILL u'" + sql::uuid_text(all) + "'");
  live("LIVE SELECT DIFF FROM cam_a");
  run(kChanges);
  EXPECT_EQ(delivered(), (std::vector<std::string>{"create [{ op: 'replace', path: '/', value: { id: cam_a:1, v: 1 } }]",
                                                   "update [{ op: 'replace', path: '/v', value: 2 }]",
                                                   "delete { id: cam_a:1, v: 2 }"}));
}

TEST_F(LiveQueryTest, WhereClauseProjectionAndCancelledWork) {
  live("LIVE SELECT v FROM cam_a WHERE v > 1 AND $event != 'DELETE'");
  run("CREATE cam_a:1 SET v = 1, w = 1; CREATE cam_a:2 SET v = 5, w = 1; DELETE cam_a:2;");
  EXPECT_EQ(delivered(), std::vector<std::string>{"create { v: 5 }"});
  // Work that is cancelled sends nothing.
  run("BEGIN; CREATE cam_a:3 SET v = 9; CANCEL;");
  EXPECT_TRUE(delivered().empty());
}

TEST_F(LiveQueryTest, TableAndFieldPermissionsOfTheOwner) {
  define("DEFINE TABLE cam_a PERMISSIONS FOR select WHERE owner = $auth");
  define("DEFINE FIELD secret ON cam_a PERMISSIONS FOR select NONE");
  define("DEFINE TABLE room_north PERMISSIONS NONE");
  live("LIVE SELECT * FROM cam_a", record_user());
  live("LIVE SELECT * FROM room_north", record_user());
  run("CREATE cam_a:1 SET owner = person:one, secret = 1, v = 1; CREATE cam_a:2 SET owner = person:two, v = 1; "
      "CREATE room_north:1 SET v = 1; DELETE cam_a:1;");
  EXPECT_EQ(delivered(), (std::vector<std::string>{"create { id: cam_a:1, owner: person:one, v: 1 }",
                                                   "delete { id: cam_a:1, owner: person:one, v: 1 }"}));
}

// A live query that is not told says why: its WHERE clause did not hold, or its owner may not
// view the record; one that is told emits neither.
TEST_F(LiveQueryTest, EachSkipTellsItsOwnReason) {
  constexpr std::string_view kWhere = "live query did not match the where clause, skipping";
  constexpr std::string_view kView = "live query did not have permission to view this document, skipping";
  define("DEFINE TABLE cam_a PERMISSIONS FULL");
  define("DEFINE TABLE room_north PERMISSIONS NONE");
  live("LIVE SELECT * FROM cam_a WHERE v > 1", record_user());
  live("LIVE SELECT * FROM room_north", record_user());
  struct Case {
    const char* write;
    std::size_t where;
    std::size_t view;
    std::size_t told;
  };
  const Case cases[] = {
      {"CREATE cam_a:1 SET v = 1", 1, 0, 0},
      {"CREATE cam_a:2 SET v = 5", 0, 0, 1},
      {"CREATE room_north:1 SET v = 5", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    std::vector<std::string> traced;
    {
      log::CapturingSink sink;
      run(c.write);
      for (const log::Event& e : sink.events()) {
        if (e.level == log::Level::Trace && e.message.find("skipping") != std::string::npos) traced.push_back(e.message);
      }
    }
    EXPECT_EQ(std::count(traced.begin(), traced.end(), kWhere), static_cast<std::ptrdiff_t>(c.where));
    EXPECT_EQ(std::count(traced.begin(), traced.end(), kView), static_cast<std::ptrdiff_t>(c.view));
    EXPECT_EQ(traced.size(), c.where + c.view) << (traced.empty() ? "" : traced[0]);
    EXPECT_EQ(delivered().size(), c.told);
  }
}

TEST_F(LiveQueryTest, AFailingConditionSkipsItsLiveQueryAndTheWriterSucceeds) {
  std::vector<std::string> warnings;
  auto previous = log::set_sink([&](const log::Event& e) {
    if (e.level == log::Level::Warn) warnings.push_back(e.message);
  });
  live("LIVE SELECT * FROM cam_a WHERE fn::missing() = 1");
  live("LIVE SELECT * FROM cam_a");
  EXPECT_EQ(run("CREATE cam_a:1 SET v = 1 RETURN v"), std::vector<std::string>{"[{ v: 1 }]"});
  log::set_sink(std::move(previous));
  // The failing one is told that it missed the change (the live queries come in the order of their ids).
  std::vector<std::string> told = delivered();
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"create { id: cam_a:1, v: 1 }", "missed create"}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("could not be judged"), std::string::npos);
}

TEST_F(LiveQueryTest, WithoutANotificationChannelNothingIsListedOrSent) {
  auto plain = std::make_shared<dbs::Datastore>(db_);
  auto out = plain->execute("LIVE SELECT * FROM cam_a; CREATE cam_a:1 SET v = 1 RETURN NONE", writer(), std::nullopt).value();
  EXPECT_TRUE(out.at(1).result.has_value());
  EXPECT_TRUE(delivered().empty());
}

TEST_F(LiveQueryTest, FollowingChangeFeedsLiveWritesNoEntryAndIsTrackedAfterCommit) {
  test::ScopedEnv flag(std::string(kFlag), "true");
  const sql::Uuid id = live("LIVE SELECT * FROM cam_a");
  EXPECT_FALSE(stored(node_key(id)).has_value());
  EXPECT_FALSE(stored(table_key("cam_a", id)).has_value());
  {
    std::shared_lock lock(ds_->local_live_queries()->lock);
    ASSERT_EQ(ds_->local_live_queries()->entries.size(), 1u);
    EXPECT_EQ(ds_->local_live_queries()->entries.begin()->first.tb, "cam_a");
  }
  // A failed block registers nothing.
  run("BEGIN; LIVE SELECT * FROM room_north; THROW 'stop'; COMMIT;");
  std::shared_lock lock(ds_->local_live_queries()->lock);
  EXPECT_EQ(ds_->local_live_queries()->entries.size(), 1u);
  // The live-query step is off: the agent serves these live queries.
}

TEST_F(LiveQueryTest, TheOwnersPermissionIsJudgedBeforeItsConditionWhichCannotWrite) {
  define("DEFINE TABLE room_north PERMISSIONS NONE");
  define("DEFINE TABLE cam_a PERMISSIONS FULL");
  std::vector<std::string> warnings;
  auto previous = log::set_sink([&](const log::Event& e) {
    if (e.level == log::Level::Warn) warnings.push_back(e.message);
  });
  // A condition over a record its owner may not see never runs: it would copy the record out.
  live("LIVE SELECT * FROM room_north WHERE (CREATE cam_a:leak SET s = $this.secret) = [] OR true", record_user());
  // A condition over a record it may see runs read-only: its write is refused, the writer goes on.
  live("LIVE SELECT * FROM cam_a WHERE (CREATE cam_a:copy SET v = $this.v) = [] OR true", record_user());
  EXPECT_EQ(run("CREATE room_north:1 SET secret = 'RoomSecret' RETURN NONE; CREATE cam_a:1 SET v = 1 RETURN NONE"),
            (std::vector<std::string>{"[]", "[]"}));
  log::set_sink(std::move(previous));
  // The one whose condition failed is told it missed the change; the one that may not see the
  // record is told nothing.
  EXPECT_EQ(delivered(), std::vector<std::string>{"missed create"});
  EXPECT_EQ(run("SELECT * FROM cam_a"), std::vector<std::string>{"[{ id: cam_a:1, v: 1 }]"});
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("read only"), std::string::npos) << warnings[0];
}

TEST_F(LiveQueryTest, ConditionAndOutputSeeOnlyTheFieldsTheOwnerMayRead) {
  define("DEFINE TABLE cam_a PERMISSIONS FULL");
  define("DEFINE FIELD secret ON cam_a PERMISSIONS FOR select NONE");
  live("LIVE SELECT * FROM cam_a WHERE secret = 'S1'", record_user());
  live("LIVE SELECT object::values($this) AS v, $before.secret AS b, $after.secret AS a, $value AS w FROM cam_a",
       record_user());
  run("CREATE cam_a:1 SET secret = 'S1', v = 1; UPDATE cam_a:1 SET secret = 'S2', v = 2;");
  EXPECT_EQ(delivered(), (std::vector<std::string>{"create { a: NONE, b: NONE, v: [cam_a:1, 1], w: { id: cam_a:1, v: 1 } }",
                                                   "update { a: NONE, b: NONE, v: [cam_a:1, 2], w: { id: cam_a:1, v: 2 } }"}));
  // The owner sees the whole record.
  live("LIVE SELECT * FROM cam_a WHERE secret = 'S3'");
  run("UPDATE cam_a:1 SET secret = 'S3'");
  const auto told = delivered();
  EXPECT_EQ(std::ranges::count(told, std::string("update { id: cam_a:1, secret: 'S3', v: 2 }")), 1) << told.size();
  for (const std::string& t : told) {
    if (t != "update { id: cam_a:1, secret: 'S3', v: 2 }") EXPECT_EQ(t.find("S3"), std::string::npos) << t;
  }
}

TEST_F(LiveQueryTest, SleepFollowsTheRightsOfTheSleepStatementAndAConditionIsCutAtItsBound) {
  EXPECT_EQ(run("RETURN sleep(1ms); SLEEP 1ms;", record_user()),
            (std::vector<std::string>{"error: IAM error: Not enough permissions to perform this action",
                                      "error: IAM error: Not enough permissions to perform this action"}));
  // Were the wait not cut at the live query's bound, this write would take an hour.
  live("LIVE SELECT v FROM cam_a WHERE sleep(1h) = NONE");
  run("CREATE cam_a:1 SET v = 1");
  EXPECT_EQ(delivered(), std::vector<std::string>{"create { v: 1 }"});
}

// A live query is judged inside the writer's transaction: what the writer made before the change
// in the same transaction is there for its condition to read, whether or not it commits later.
TEST_F(LiveQueryTest, AConditionSeesTheWritersUncommittedWrites) {
  live("LIVE SELECT * FROM cam_a WHERE room.name = 'x'");
  run("BEGIN; CREATE room_north:1 SET name = 'x'; CREATE cam_a:1 SET room = room_north:1; COMMIT;");
  EXPECT_EQ(delivered(), std::vector<std::string>{"create { id: cam_a:1, room: room_north:1 }"});
  // Within one statement too, and a record the transaction renamed is read renamed.
  run("CREATE cam_a:2 SET room = (CREATE ONLY room_north:2 SET name = 'x').id");
  run("BEGIN; UPDATE room_north:1 SET name = 'y'; UPDATE cam_a:1 SET v = 1; COMMIT;");
  EXPECT_EQ(delivered(), std::vector<std::string>{"create { id: cam_a:2, room: room_north:2 }"});
  // Work that is cancelled still sends nothing.
  run("BEGIN; CREATE room_north:3 SET name = 'x'; CREATE cam_a:3 SET room = room_north:3; CANCEL;");
  EXPECT_TRUE(delivered().empty());
  // Records written in parallel are judged between the other workers' writes.
  run("BEGIN; UPDATE room_north:1 SET name = 'x'; UPDATE cam_a SET v = 9 RETURN NONE PARALLEL; COMMIT;");
  std::vector<std::string> told = delivered();
  std::ranges::sort(told);
  EXPECT_EQ(told, (std::vector<std::string>{"update { id: cam_a:1, room: room_north:1, v: 9 }",
                                            "update { id: cam_a:2, room: room_north:2, v: 9 }"}));
}

// The diff a record user is told is taken between what it may read before and after: a change to
// a field it may read is its patch, and nothing of the hidden field is in it.
TEST_F(LiveQueryTest, ARecordUsersDiffIsTakenBetweenTheReadableCopies) {
  define("DEFINE TABLE cam_a PERMISSIONS FULL");
  define("DEFINE FIELD secret ON cam_a PERMISSIONS FOR select NONE");
  live("LIVE SELECT DIFF FROM cam_a", record_user());
  run("CREATE cam_a:1 SET secret = 'S1', v = 1; UPDATE cam_a:1 SET v = 2; UPDATE cam_a:1 SET secret = 'S2', v = 3;"
      "UPDATE cam_a:1 SET w = { k: 1 }; DELETE cam_a:1;");
  EXPECT_EQ(delivered(), (std::vector<std::string>{"create [{ op: 'replace', path: '/', value: { id: cam_a:1, v: 1 } }]",
                                                   "update [{ op: 'replace', path: '/v', value: 2 }]",
                                                   "update [{ op: 'replace', path: '/v', value: 3 }]",
                                                   "update [{ op: 'add', path: '/w', value: { k: 1 } }]",
                                                   "delete { id: cam_a:1, v: 3, w: { k: 1 } }"}));
}

// A record that comes into a record user's view only with this change (the table's permission
// refused it the version before) tells nothing of what it held before: $before is NONE and the
// diff is taken from nothing, as for a new record. A record it saw before keeps its $before.
TEST_F(LiveQueryTest, ARecordThatOnlyNowComesIntoViewTellsNothingOfItsPast) {
  define("DEFINE TABLE cam_a PERMISSIONS FOR select WHERE owner = $auth, FOR create, update, delete FULL");
  live("LIVE SELECT DIFF FROM cam_a", record_user());
  live("LIVE SELECT $before.code AS was, code FROM cam_a", record_user());
  live("LIVE SELECT 'probe' AS p FROM cam_a WHERE $before.code = 'PastSecret'", record_user());
  run("CREATE cam_a:1 SET owner = person:two, code = 'PastSecret'; UPDATE cam_a:1 SET owner = person:one, code = 'now';"
      "UPDATE cam_a:1 SET code = 'later'; UPDATE cam_a:1 SET owner = person:two, code = 'gone';");
  std::vector<std::string> told = delivered();
  std::ranges::sort(told);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "update [{ op: 'change', path: '/code', value: '@@ -1,3 +1,5 @@\n-now\n+later\n' }]",
                      "update [{ op: 'replace', path: '/', value: { code: 'now', id: cam_a:1, owner: person:one } }]",
                      "update { code: 'later', was: 'now' }",
                      "update { code: 'now', was: NONE }"}));
}

TEST_F(LiveQueryTest, ASessionMayHaveOnlySoManyLiveQueries) {
  test::ScopedEnv bound(std::string(cnf::kLiveQueriesPerSessionVariable), "2");
  const sql::Uuid first = live("LIVE SELECT * FROM cam_a", record_user());
  live("LIVE SELECT * FROM room_north", record_user());
  const std::string refused = "error: An error occurred: This session already has 2 live queries; kill one before "
                              "starting another";
  EXPECT_EQ(run("LIVE SELECT * FROM cam_a", record_user()), std::vector<std::string>{refused});
  // Another session has a bound of its own; a killed live query makes room.
  live("LIVE SELECT * FROM cam_a");
  run("KILL u'" + sql::uuid_text(first) + "'", record_user());
  live("LIVE SELECT * FROM cam_a", record_user());
}

// The counts a LIVE is judged by follow the live queries as they come and go: a LIVE counts at
// once (so later LIVEs of its transaction see it), a cancelled or failed transaction gives its
// LIVEs' counts back, and a KILL gives its count back when it commits.
TEST_F(LiveQueryTest, LiveQueryCountsFollowLiveKillAndCancel) {
  test::ScopedEnv bound(std::string(cnf::kLiveQueriesPerSessionVariable), "3");
  const kvs::LiveQueryCounts& counts = db_->live_query_counts();
  const sql::Uuid node = ds_->node_id();
  const std::string user = dbs::live_query_user(*record_user().auth);
  const auto session_count = [&] { return counts.of_session(node, dbs::live_query_session(std::nullopt, *record_user().auth)); };
  const std::string refused = "error: An error occurred: This session already has 3 live queries; kill one before "
                              "starting another";
  struct Step {
    std::string query;
    std::size_t after;  // the session's count afterwards
  };
  const sql::Uuid first = live("LIVE SELECT * FROM cam_a", record_user());
  const std::string kill_first = "KILL u'" + sql::uuid_text(first) + "'";
  const Step steps[] = {
      {"BEGIN; LIVE SELECT * FROM cam_a; CANCEL;", 1},
      {"BEGIN; LIVE SELECT * FROM cam_a; THROW 'stop'; COMMIT;", 1},
      {"BEGIN; " + kill_first + "; CANCEL;", 1},
      {"BEGIN; LIVE SELECT * FROM cam_a; LIVE SELECT * FROM cam_a; COMMIT;", 3},
      {kill_first, 2},
      {"LIVE SELECT * FROM room_north", 3},
      {"LIVE SELECT * FROM room_north", 3},
  };
  for (const Step& step : steps) {
    run(step.query, record_user());
    EXPECT_EQ(session_count(), step.after) << step.query;
  }
  EXPECT_EQ(run("LIVE SELECT * FROM cam_a", record_user()), std::vector<std::string>{refused});
  EXPECT_EQ(counts.of_user(node, user), 3u);
  EXPECT_EQ(counts.of_node(node), 3u);
  // Within one transaction the bound counts the transaction's own LIVEs.
  run("BEGIN; " + kill_first + "; COMMIT;", record_user());
  const std::vector<std::string> block =
      run("BEGIN; LIVE SELECT * FROM cam_a; LIVE SELECT * FROM cam_a; COMMIT;", record_user());
  EXPECT_NE(std::ranges::find(block, refused), block.end()) << block.size() << " " << block.at(0) << " | " << block.at(1);
  EXPECT_EQ(session_count(), 3u);
  // A count follows its live query, not the session that ends it: a KILL from another session
  // (the same client signed out, say) gives back the count of the session that started it.
  {
    auto tx = ds_->transaction(false).value();
    const auto lives = kvs::catalogue::list<kvs::def::LiveQuery>(tx, "app", "main", "room_north").value();
    ASSERT_EQ(lives->size(), 1u);
    run("KILL u'" + sql::uuid_text(lives->at(0).id) + "'", writer());
  }
  EXPECT_EQ(session_count(), 2u);
  EXPECT_EQ(counts.of_user(node, user), 2u);
  // Another datastore on the store is another node, with counts of its own.
  auto other = std::make_shared<dbs::Datastore>(db_);
  EXPECT_EQ(counts.of_node(other->node_id()), 0u);
  EXPECT_EQ(counts.of_node(node), 2u);
}

// A user's live queries are counted over all its sessions, and the node's per group of users (a
// scope's record users, a level's system users, the anonymous ones); each bound refuses only the
// LIVE that would pass it, record users who fill their scope's room never hold back another group,
// and a scope's room is shared out: no session or user takes more than half of what others leave.
TEST_F(LiveQueryTest, AUserAndAGroupMayHaveOnlySoManyLiveQueries) {
  test::ScopedEnv per_user(std::string(cnf::kLiveQueriesPerUserVariable), "3");
  test::ScopedEnv per_node(std::string(cnf::kLiveQueriesPerNodeVariable), "5");
  iam::Session second = record_user();
  second.id = "second";
  iam::Session other_user = record_user();
  {
    iam::Auth auth = *other_user.auth;
    auth.actor.res.id = "person:two";
    other_user.auth = std::make_shared<const iam::Auth>(auth);
  }
  iam::Session owner = writer();
  owner.auth = std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner));
  const std::string user_refused =
      "error: An error occurred: This user already has 3 live queries; kill one before starting another";
  const std::string scope_refused =
      "error: An error occurred: This scope already has 5 live queries; kill one before starting another";
  const sql::Uuid first = live("LIVE SELECT * FROM cam_a", record_user());
  live("LIVE SELECT * FROM cam_a", record_user());
  live("LIVE SELECT * FROM cam_a", second);
  EXPECT_EQ(run("LIVE SELECT * FROM cam_a", second), std::vector<std::string>{user_refused});
  EXPECT_EQ(run("LIVE SELECT * FROM cam_a", record_user()), std::vector<std::string>{user_refused});
  // Another user of the scope has its share of what the first leaves (half of it, rounded up).
  const std::string session_share_refused =
      "error: An error occurred: This session already holds its share of the 5 live queries of its scope, beside "
      "what others hold; kill one before starting another";
  live("LIVE SELECT * FROM cam_a", other_user);
  EXPECT_EQ(run("LIVE SELECT * FROM room_north", other_user), std::vector<std::string>{session_share_refused});
  // Other groups are not held by it: the anonymous users, and an owner at the root.
  for (int i = 0; i < 3; ++i) live("LIVE SELECT * FROM cam_a");
  iam::Session other_owner = owner;
  {
    iam::Auth auth = *owner.auth;
    auth.actor.res.id = "other_owner";
    other_owner.auth = std::make_shared<const iam::Auth>(auth);
  }
  for (int i = 0; i < 3; ++i) live("LIVE SELECT * FROM cam_a", owner);
  live("LIVE SELECT * FROM cam_a", other_owner);
  live("LIVE SELECT * FROM cam_a", other_owner);
  // The root level's own room is full now.
  EXPECT_EQ(run("LIVE SELECT * FROM cam_a", other_owner),
            std::vector<std::string>{
                "error: An error occurred: This level already has 5 live queries; kill one before starting another"});
  run("KILL u'" + sql::uuid_text(first) + "'", record_user());
  live("LIVE SELECT * FROM room_north", other_user);
  iam::Session third_user = record_user();
  {
    iam::Auth auth = *third_user.auth;
    auth.actor.res.id = "person:three";
    third_user.auth = std::make_shared<const iam::Auth>(auth);
  }
  live("LIVE SELECT * FROM cam_a", third_user);
  EXPECT_EQ(run("LIVE SELECT * FROM cam_a", other_user), std::vector<std::string>{scope_refused});
  EXPECT_EQ(db_->live_query_counts().of_group(ds_->node_id(), dbs::live_query_group(*record_user().auth)), 5u);
  EXPECT_EQ(db_->live_query_counts().of_node(ds_->node_id()), 13u);
}

// KILL ends a live query for the user that started it, or for an editor or owner of its database;
// to anyone else its id is one that is not registered. An anonymous actor proves itself by its
// session: every anonymous session is the one user.
TEST_F(LiveQueryTest, OnlyItsUserOrAnEditorOfItsDatabaseKillsALiveQuery) {
  ds_->set_auth_enabled(true);
  const auto with_actor = [](iam::Session s, iam::Auth auth) {
    s.auth = std::make_shared<const iam::Auth>(std::move(auth));
    return s;
  };
  iam::Session one = record_user();
  one.id = "one";
  iam::Session one_elsewhere = record_user();
  one_elsewhere.id = "one elsewhere";
  iam::Auth two_auth = *record_user().auth;
  two_auth.actor.res.id = "person:two";
  const iam::Session two = with_actor(record_user(), two_auth);
  iam::Session guest = writer();
  guest.id = "guest";
  iam::Session other_guest = writer();
  other_guest.id = "other guest";
  const iam::Session db_editor = with_actor(writer(), iam::Auth{iam::Actor::system_for_database(iam::Role::Editor, "app", "main")});
  const iam::Session db_viewer = with_actor(writer(), iam::Auth{iam::Actor::system_for_database(iam::Role::Viewer, "app", "main")});
  const iam::Session other_db_owner = with_actor(writer(), iam::Auth{iam::Actor::system_for_database(iam::Role::Owner, "app", "else")});
  const iam::Session root_owner = with_actor(writer(), iam::auth_for_root(iam::Role::Owner));
  cnf::Capabilities guests = cnf::capabilities_default();
  guests.guest_access = true;
  ds_->with_capabilities(guests);
  struct Case {
    const char* name;
    const iam::Session* starter;
    const iam::Session* killer;
    bool ends;
  };
  const Case cases[] = {
      {"its own session", &one, &one, true},
      {"the same user elsewhere", &one, &one_elsewhere, true},
      {"another record user", &one, &two, false},
      {"a guest", &one, &guest, false},
      {"a viewer of the database", &one, &db_viewer, false},
      {"an owner of another database", &one, &other_db_owner, false},
      {"an editor of the database", &one, &db_editor, true},
      {"an owner at the root", &one, &root_owner, true},
      {"a record user, of an owner's", &root_owner, &one, false},
      {"a record user, of a guest's", &guest, &one, false},
      {"another guest session", &guest, &other_guest, false},
      {"the guest session itself", &guest, &guest, true},
      {"an editor, of an owner's", &root_owner, &db_editor, true},
  };
  for (const Case& c : cases) {
    const sql::Uuid id = live("LIVE SELECT * FROM cam_a", *c.starter);
    const std::string kill = "KILL u'" + sql::uuid_text(id) + "'";
    const std::string unknown = "error: Can not execute KILL statement using id '" + sql::uuid_text(id) + "'";
    EXPECT_EQ(run(kill, *c.killer), std::vector<std::string>{c.ends ? "NONE" : unknown}) << c.name;
    EXPECT_EQ(stored(node_key(id)).has_value(), !c.ends) << c.name;
    // Refused, it runs on for its own user; ended, it is as unknown to it as to anyone.
    EXPECT_EQ(run(kill, root_owner), std::vector<std::string>{c.ends ? unknown : "NONE"}) << c.name;
  }
}

// A session that ends takes its live queries with it: both entries of each are deleted and the
// counts given back, while other sessions' live queries stay; following the change feeds, the same
// bounds hold for the queued LIVEs and an ended session's registrations leave the registry.
TEST_F(LiveQueryTest, AnEndedSessionsLiveQueriesAreKilledAndGivenBack) {
  test::ScopedEnv bound(std::string(cnf::kLiveQueriesPerSessionVariable), "2");
  const kvs::LiveQueryCounts& counts = db_->live_query_counts();
  iam::Session mine = record_user();
  mine.id = "mine";
  iam::Session theirs = record_user();
  theirs.id = "theirs";
  const sql::Uuid a = live("LIVE SELECT * FROM cam_a", mine);
  const sql::Uuid b = live("LIVE SELECT * FROM room_north", mine);
  const sql::Uuid c = live("LIVE SELECT * FROM cam_a", theirs);
  // What the session selects or signs in to does not make it another session.
  iam::Session moved = mine.with_db("other");
  moved.tk = sql::Value(sql::Strand{"another token"});
  EXPECT_EQ(run("USE DB main; LIVE SELECT * FROM cam_a", moved).back(),
            "error: An error occurred: This session already has 2 live queries; kill one before starting another");
  EXPECT_EQ(ds_->end_session(mine).value(), 2u);
  for (const sql::Uuid& gone : {a, b}) EXPECT_FALSE(stored(node_key(gone)).has_value());
  EXPECT_FALSE(stored(table_key("cam_a", a)).has_value());
  EXPECT_FALSE(stored(table_key("room_north", b)).has_value());
  EXPECT_TRUE(stored(node_key(c)).has_value());
  EXPECT_EQ(counts.of_session(ds_->node_id(), dbs::live_query_session(mine.id, *mine.auth)), 0u);
  EXPECT_EQ(counts.of_user(ds_->node_id(), dbs::live_query_user(*mine.auth)), 1u);
  EXPECT_EQ(ds_->end_session(mine).value(), 0u);
  live("LIVE SELECT * FROM cam_a", mine);

  test::ScopedEnv flag(std::string(kFlag), "true");
  iam::Session queued = record_user();
  queued.id = "queued";
  live("LIVE SELECT * FROM cam_a", queued);
  live("LIVE SELECT * FROM room_north", queued);
  EXPECT_EQ(run("LIVE SELECT * FROM cam_a", queued),
            std::vector<std::string>{
                "error: An error occurred: This session already has 2 live queries; kill one before starting another"});
  const auto tracked = [&] {
    std::shared_lock lock(ds_->local_live_queries()->lock);
    std::size_t n = 0;
    for (const auto& [key, values] : ds_->local_live_queries()->entries) n += values.size();
    return n;
  };
  EXPECT_EQ(tracked(), 2u);
  EXPECT_EQ(ds_->end_session(queued).value(), 2u);
  EXPECT_EQ(tracked(), 0u);
  EXPECT_EQ(counts.of_session(ds_->node_id(), dbs::live_query_session(queued.id, *queued.auth)), 0u);
  live("LIVE SELECT * FROM cam_a", queued);
}

// A LIVE is judged by the counts alone: it reads none of the node's other live queries, however
// many there are (here some that no longer read back, which a LIVE that listed them would trip on).
TEST_F(LiveQueryTest, ALiveReadsNoneOfTheNodesOtherLiveQueries) {
  test::ScopedEnv bound(std::string(cnf::kLiveQueriesPerSessionVariable), "2");
  {
    auto tx = ds_->transaction(true).value();
    for (int i = 0; i < 3; ++i) {
      const sql::Uuid lq = sql::uuid_v4();
      ASSERT_TRUE(tx.set(node_key(lq), kvs::Val{'g', 'h', 'o', 's', 't'}).has_value());
      ASSERT_TRUE(tx.set(table_key("ghost", lq), kvs::Val{0xff, 0x00}).has_value());
    }
    ASSERT_TRUE(tx.commit().has_value());
  }
  live("LIVE SELECT * FROM cam_a", record_user());
  live("LIVE SELECT * FROM cam_a", record_user());
  EXPECT_EQ(run("LIVE SELECT * FROM cam_a", record_user()),
            std::vector<std::string>{"error: An error occurred: This session already has 2 live queries; kill one "
                                     "before starting another"});
}

// Memory refused while a live query is judged skips that live query alone, never the writer: each
// allocation of a write is refused in turn; a refusal landing in the judging leaves the write
// done and the live query told that it missed the change, one landing in the write's own work
// fails it and tells nothing, and the write that meets no refusal is told.
TEST_F(LiveQueryTest, MemoryRefusedWhileJudgingSkipsThatLiveQueryAndNeverFailsTheWriter) {
  live("LIVE SELECT * FROM cam_a");
  int absorbed = 0;
  for (std::uint64_t n = 1;; ++n) {
    const std::string id = "cam_a:" + std::to_string(n);
    std::vector<std::string> out;
    bool refused = false;
    {
      rt::MemoryAccount probe(std::uint64_t{1} << 40);
      probe.refuse_nth(n);
      out = run("CREATE " + id + " SET name = 'abc'");
      refused = probe.refused_nth();
    }
    ASSERT_EQ(out.size(), 1u);
    const bool failed = out[0].starts_with("error") || out[0].starts_with("failed");
    const std::vector<std::string> told = delivered();
    if (!refused) {
      EXPECT_FALSE(failed) << out[0];
      EXPECT_EQ(told.size(), 1u);
      break;
    }
    EXPECT_EQ(told, failed ? std::vector<std::string>{} : std::vector<std::string>{"missed create"})
        << "refused at allocation " << n;
    if (!failed) ++absorbed;
    EXPECT_EQ(run("SELECT VALUE name FROM " + id), std::vector<std::string>{failed ? "[]" : "['abc']"}) << n;
  }
  EXPECT_GT(absorbed, 0);
}


// A write of many records under a small budget notifies a live query of each, and its memory
// stays the statement's: what the statement holds of them is bounded by what a reader may have
// waiting (the oldest go on the statement's own thread), and what is handed on after it is
// released by the reader, outside the statement. The write answers and the reader is told the
// last of the records.
TEST_F(LiveQueryTest, AWriteOfManyNotifiedRecordsAnswersAtASmallBudget) {
  live("LIVE SELECT id FROM cam_a");
  const std::vector<std::string> out = err::within_budget(
      std::uint64_t{2} << 20, [&] { return Result<std::vector<std::string>>(run("CREATE |cam_a:1..12000| SET n = 1 RETURN NONE")); })
      .value();
  EXPECT_EQ(out, std::vector<std::string>{"[]"});
  const std::vector<std::string> told = delivered();
  ASSERT_FALSE(told.empty());
  EXPECT_LE(told.size(), cnf::live_query_notifications_held());
  EXPECT_EQ(told.back(), "create { id: cam_a:12000 }");
}

// What other sessions' live queries are told is held outside the writer's statement and bounded
// in bytes: a write of eight records of 150 kB answers at 1 MiB with a LIVE SELECT * open (before,
// the notifications were held in the writer's account and the write was refused), and the reader
// is told the last record whole and how many went before it.
TEST_F(LiveQueryTest, AWriteOfLargeRecordsAnswersWithAListenerAtOneMebibyte) {
  iam::Session reader = writer();
  reader.id = "reader-session";
  live("LIVE SELECT * FROM cam_a", reader);
  std::string write;
  for (int i = 1; i <= 8; ++i) {
    write += "CREATE cam_a:" + std::to_string(i) + " SET v = string::repeat('x', 150000) RETURN NONE;";
  }
  const std::vector<std::string> out =
      err::within_budget(std::uint64_t{1} << 20, [&] {
        return Result<std::vector<std::string>>(run("BEGIN; " + write + " COMMIT;"));
      }).value();
  EXPECT_EQ(out, std::vector<std::string>(8, "[]"));
  std::vector<dbs::Notification> told;
  for (auto n = notifications_->try_recv(); n; n = notifications_->try_recv()) told.push_back(std::move(*n));
  ASSERT_FALSE(told.empty());
  const dbs::Notification& last = told.back();
  const auto* record = std::get_if<sql::Object>(&last.result.variant());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(sql::display(record->entries.at("id")), "cam_a:8");
  EXPECT_EQ(std::get<sql::Strand>(record->entries.at("v").variant()).value.size(), 150000u);
  std::uint64_t counted = 0;
  for (const dbs::Notification& n : told) counted += n.dropped_before + 1;
  EXPECT_EQ(counted, 8u) << "every notification is told or counted as dropped";
  // The same write one record at a time, each its own statement: each answers too.
  const std::vector<std::string> one_by_one =
      err::within_budget(std::uint64_t{1} << 20, [&] {
        return Result<std::vector<std::string>>(
            run("UPDATE cam_a:1 SET v = string::repeat('y', 150000) RETURN NONE;"));
      }).value();
  EXPECT_EQ(one_by_one, std::vector<std::string>{"[]"});
}

// What each live query was told, taken from the channel: the ids of the records, in order, and
// how many notifications were dropped before each.
struct Told {
  std::vector<std::string> ids;
  std::vector<std::uint64_t> dropped;
  bool operator==(const Told&) const = default;
};

std::map<std::string, Told> told_per_query(dbs::NotificationReceiver& rx, const sql::Uuid& a, const sql::Uuid& b) {
  std::map<std::string, Told> told{{"a", {}}, {"b", {}}};
  for (auto n = rx.try_recv(); n; n = rx.try_recv()) {
    const std::string name = n->id == a ? "a" : n->id == b ? "b" : sql::uuid_text(n->id);
    const auto* record = std::get_if<sql::Object>(&n->result.variant());
    told[name].ids.push_back(record ? sql::display(record->entries.at("id")) : sql::display(n->result));
    told[name].dropped.push_back(n->dropped_before);
  }
  return told;
}

void PrintTo(const Told& t, std::ostream* os) {
  for (std::size_t i = 0; i < t.ids.size(); ++i) *os << (i ? ", " : "[") << t.ids[i] << " after " << t.dropped[i];
  *os << "]";
}

Told told(std::vector<std::string> ids, std::uint64_t dropped_first = 0) {
  std::vector<std::uint64_t> dropped(ids.size(), 0);
  if (!dropped.empty()) dropped.front() = dropped_first;
  return Told{std::move(ids), std::move(dropped)};
}

// One request of many writes, with nobody taking the notifications while it runs: each live
// query's are held to the bound whatever road the writes take, the oldest going first, and the
// first kept tells how many went before it.
TEST_F(LiveQueryTest, ARequestOfManyWritesHoldsNoMoreThanTheBoundOfEachLiveQuery) {
  test::ScopedEnv held(std::string(cnf::kNotificationsHeldVariable), "3");
  const sql::Uuid a = live("LIVE SELECT * FROM cam_a");
  const sql::Uuid b = live("LIVE SELECT id FROM cam_a");
  struct Case {
    std::string_view what;
    std::string text;
    std::vector<std::string> kept;
  };
  std::string statements;
  for (int i = 1; i <= 12; ++i) statements += "CREATE cam_a:" + std::to_string(i) + " RETURN NONE; ";
  const std::vector<Case> cases = {
      {"a statement for each write", statements, {"cam_a:10", "cam_a:11", "cam_a:12"}},
      {"one statement of many writes", "CREATE |cam_a:13..24| RETURN NONE", {"cam_a:22", "cam_a:23", "cam_a:24"}},
      {"a block", "BEGIN; CREATE |cam_a:25..30| RETURN NONE; CREATE |cam_a:31..36| RETURN NONE; COMMIT;",
       {"cam_a:34", "cam_a:35", "cam_a:36"}},
  };
  for (const Case& c : cases) {
    run(c.text);
    EXPECT_EQ(notifications_->size(), 6u) << c.what;
    const std::map<std::string, Told> want{{"a", told(c.kept, 9)}, {"b", told(c.kept, 9)}};
    EXPECT_EQ(told_per_query(*notifications_, a, b), want) << c.what;
  }
}

// Up to the bound every notification arrives, in order and with nothing dropped; work that is
// cancelled takes no committed notification's place.
TEST_F(LiveQueryTest, UpToTheBoundEveryNotificationOfARequestArrivesInOrder) {
  test::ScopedEnv held(std::string(cnf::kNotificationsHeldVariable), "3");
  const sql::Uuid a = live("LIVE SELECT * FROM cam_a");
  const sql::Uuid b = live("LIVE SELECT * FROM cam_a WHERE v = 1");
  struct Case {
    std::string_view what;
    std::string text;
    Told to_a;
    Told to_b;
  };
  const std::vector<Case> cases = {
      {"below the bound", "CREATE cam_a:1 SET v = 1; CREATE cam_a:2;", told({"cam_a:1", "cam_a:2"}), told({"cam_a:1"})},
      {"at the bound", "CREATE |cam_a:3..5| SET v = 1", told({"cam_a:3", "cam_a:4", "cam_a:5"}),
       told({"cam_a:3", "cam_a:4", "cam_a:5"})},
      {"beside cancelled work",
       "CREATE cam_a:6 SET v = 1; BEGIN; CREATE |cam_a:7..20| SET v = 1; CANCEL; CREATE cam_a:21; "
       "CREATE cam_a:22 SET v = 1;",
       told({"cam_a:6", "cam_a:21", "cam_a:22"}), told({"cam_a:6", "cam_a:22"})},
      {"the other live query past it", "CREATE |cam_a:23..26|; CREATE cam_a:27 SET v = 1",
       told({"cam_a:25", "cam_a:26", "cam_a:27"}, 2), told({"cam_a:27"})},
  };
  for (const Case& c : cases) {
    run(c.text);
    const std::map<std::string, Told> want{{"a", c.to_a}, {"b", c.to_b}};
    EXPECT_EQ(told_per_query(*notifications_, a, b), want) << c.what;
  }
}

}  // namespace engine_doc_lives_test
}  // namespace tolvane::doc
