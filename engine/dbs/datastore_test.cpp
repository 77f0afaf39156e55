/*
 * Runs the datastore against real stores in temporary directories. Most tests build statements or
 * values directly, send them through process, compute or evaluate, and compare the answers as text
 * made by the two shown helpers. Where a test needs to see a request's options, plain key writes
 * or queued live queries, the fixture swaps in a statement compute of its own, and stored then
 * reads back what was committed. The tests at the end need no fixture: they cover the paths open
 * accepts, the session expiry and the attaching of variables.
 */
#include "engine/dbs/datastore.h"
#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/options.h"
#include "engine/dbs/session_expiry.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/table.h"
#include "engine/util/log.h"
#include "testing/compute_fixture.h"
#include "testing/eventually.h"
#include "testing/temp_dir.h"

namespace tolvane::dbs {
namespace engine_dbs_datastore_test {

using sql::Statement;
using sql::Value;
using test::num;
using test::param;
using test::str;

// Compared with whole log messages, so it has to match the logged warning letter for letter;
// otherwise the checks that no transaction was dropped would pass without looking at anything.
constexpr std::string_view kDropped = "A transaction was dropped without being committed or cancelled";

// Serves for keys and stored values alike.
kvs::Key bytes(std::string_view s) { return kvs::Key(s.begin(), s.end()); }

// Puts the statements into a query without going through the parser, so a test decides exactly
// what the executor receives.
sql::Query query(std::vector<Statement> statements) {
  sql::Query q;
  q.value.statements = std::move(statements);
  return q;
}
Statement stm(Value v) { return Statement(std::move(v)); }
Statement begin() { return Statement(sql::BeginStatement{}); }
Statement commit() { return Statement(sql::CommitStatement{}); }
// A CREATE the stand-in compute understands: it writes `key`, and with "notify" also sends one
// notification.
Statement write(std::string key, bool notify = false) {
  sql::CreateStatement s;
  s.what.values.push_back(str(std::move(key)));
  if (notify) s.what.values.push_back(str("notify"));
  return Statement(std::move(s));
}
// The number becomes the first byte of the id and the other fifteen are zero, so ids made here
// sort by their number.
Statement live(std::uint8_t id, std::string table) {
  sql::LiveStatement s;
  s.id = sql::Uuid{{id}};
  s.what = Value(sql::Table{std::move(table)});
  return Statement(std::move(s));
}
// A value that always writes and, with no such function defined, fails.
Value custom_call() { return Value(sql::Function(sql::Function::Custom{"missing", {}})); }

// A session with an auth of its own, a root Owner; a default-made session has none and counts as
// anonymous.
iam::Session signed_in() {
  iam::Session s;
  s.auth = std::make_shared<const iam::Auth>(iam::Auth{iam::Actor::system_for_root(iam::Role::Owner)});
  return s;
}
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// True once a logged event starts with `text`.
bool announced(const log::CapturingSink& sink, std::string_view text) {
  const auto events = sink.events();
  return std::any_of(events.begin(), events.end(), [&](const log::Event& e) { return e.message.starts_with(text); });
}

// A value is shown in its query text, so a string keeps its quotes ('k'), and a failure as its
// name, a colon and its message.
std::string shown(const Result<Value>& r) {
  if (r) return sql::display(*r);
  return std::string(r.error().name()) + ": " + r.error().to_string();
}
// One entry per response. A call refused as a whole gives a single entry starting with "failed ",
// which keeps it apart from a one-statement query whose statement failed.
std::vector<std::string> shown(const Result<std::vector<Response>>& rs) {
  if (!rs) return {"failed " + std::string(rs.error().name()) + ": " + rs.error().to_string()};
  std::vector<std::string> out;
  for (const auto& r : *rs) out.push_back(shown(r.result));
  return out;
}

// Each test starts on an empty store in a directory of its own. db_ is kept beside the datastore
// so that a test can set a second datastore over the same store.
class DatastoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = kvs::rocksdb::Db::open(dir_.sub("db")).value();
    ds_ = std::make_shared<Datastore>(db_);
  }

  // The stand-in compute for the statements whose real computes are built elsewhere: CREATE
  // writes its key, LIVE queues its registration; everything else is computed for real.
  void use_stand_in() {
    // The closure keeps a pointer to the fixture, which owns the datastore. It runs on the thread
    // that calls process and leaves there a copy of the latest statement's options for the test to
    // read.
    ds_->set_statement_compute([this](const Statement& s, const Frame& frame) -> Result<Value> {
      const Options& opt = frame.opt();
      kvs::SharedTransaction& txn = frame.txn();
      last_options_ = opt;
      if (const auto* c = std::get_if<sql::CreateStatement>(&s)) {
        // Fits statements made by write: an empty list or a first value that is not a string would
        // throw here.
        const std::string key = std::get<sql::Strand>(c->what.values.at(0).variant()).value;
        {
          // The lock covers the write alone and is released before the notification is sent.
          auto g = txn.lock();
          TRY(g->set(bytes(key), bytes("v")));
        }
        // A second value of whatever content asks for the notification; without a sender in the
        // options it is skipped and the write still succeeds.
        if (c->what.values.size() > 1 && opt.sender()) {
          NotificationSink sender = *opt.sender();
          (void)sender.send(Notification{sql::Uuid{{9}}, NotificationAction::Create, str(key)});
        }
        return str(key);
      }
      if (const auto* l = std::get_if<sql::LiveStatement>(&s)) {
        auto g = txn.lock();
        // The registration waits on the transaction and gets into the datastore's maps only after
        // the commit. Its namespace and database are fixed, whatever the session selects.
        TRY(g->add_pending_live_query(kvs::PendingLiveQuery{"app", "main", *l, l->id}));
        return Value(l->id);
      }
      return eval::compute(s, frame);
    });
  }

  // What a fresh transaction reads under `key`, or "-".
  std::string stored(std::string_view key) {
    // Reads from a new snapshot, so it sees committed writes only. The transaction is simply let
    // go: the warning about dropped transactions concerns open writable ones.
    auto tx = ds_->transaction(false).value();
    const auto v = tx.get(bytes(key)).value();
    return v ? std::string(v->begin(), v->end()) : "-";
  }

  // Declared first and so destroyed last: the fixture's store handles below are gone before the
  // directory is removed.
  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::shared_ptr<Datastore> ds_;
  std::optional<Options> last_options_;
};

TEST_F(DatastoreTest, TheDefaults) {
  EXPECT_FALSE(ds_->strict());
  EXPECT_FALSE(ds_->auth_enabled());
  EXPECT_FALSE(ds_->query_timeout());
  EXPECT_FALSE(ds_->transaction_timeout());
  EXPECT_FALSE(ds_->notifications());
  EXPECT_TRUE(ds_->capabilities().live_query_notifications);
  EXPECT_EQ(ds_->engine_options(), (EngineOptions{100, 1000}));
  // A random version 4 id, another for every datastore.
  EXPECT_EQ(ds_->node_id().bytes[6] >> 4, 4);
  // The second datastore stands over the same store, which shows that the id belongs to the
  // datastore and not to the stored data.
  EXPECT_NE(ds_->node_id(), Datastore(db_).node_id());
  ds_->with_notifications();
  EXPECT_TRUE(ds_->notifications());
}

TEST_F(DatastoreTest, TransactionsFollowTheWriteFlag) {
  auto ro = ds_->transaction(false).value();
  EXPECT_FALSE(ro.is_writable());
  // The refusal comes from the write itself, before any commit is tried.
  EXPECT_EQ(ro.set(bytes("k"), bytes("v")).error().to_string(), "Couldn't write to a read only transaction");
  auto rw = ds_->transaction(true, kvs::LockMode::Optimistic).value();
  ASSERT_TRUE(rw.set(bytes("k"), bytes("v")).has_value());
  ASSERT_TRUE(rw.commit().has_value());
  EXPECT_EQ(stored("k"), "v");
}

TEST_F(DatastoreTest, ProcessRunsEveryStatementAndAnswersEach) {
  // The same failing statement stands twice. The third answer equals the second, so the earlier
  // failure neither stopped the query nor changed how a later statement is answered.
  const auto out = ds_->process(query({stm(num(1)), stm(test::failing()), stm(test::failing())}), iam::Session(),
                                std::nullopt);
  const std::vector<std::string> responses = shown(out);
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(responses[0], "1");
  EXPECT_EQ(responses[1].rfind("InvalidModel", 0), 0u) << responses[1];
  EXPECT_EQ(responses[2], responses[1]);
}

// A statement that runs out of memory is answered with an error; the statements after it run.
TEST_F(DatastoreTest, AStatementOutOfMemoryIsAnsweredAsAnError) {
  // Throws for one particular string value and computes the rest for real, so the exception
  // crosses the executor just as one from a real computation would.
  ds_->set_statement_compute([](const Statement& s, const Frame& frame) -> Result<Value> {
    if (s == stm(str("exhaust"))) throw std::bad_alloc();
    return eval::compute(s, frame);
  });
  const auto out = ds_->process(query({stm(num(1)), stm(str("exhaust")), stm(num(2))}), iam::Session(), std::nullopt);
  EXPECT_EQ(shown(out), (std::vector<std::string>{"1", "Internal: Internal database error: the statement ran out of memory",
                                                  "2"}));
}

TEST_F(DatastoreTest, ExpiredSessionsAreRefusedFirst) {
  iam::Session expired;
  // Ten seconds in the past and a thousand ahead are margins wide enough that the time the test
  // takes cannot change either verdict.
  expired.exp = now_seconds() - 10;
  iam::Session valid;
  valid.exp = now_seconds() + 1000;
  // Even with authentication off, and before a protected variable is looked at.
  const Variables protected_vars{{"session", num(1)}};
  const std::string refused = "failed ExpiredSession: The session has expired";
  // The variable named session would be refused with InvalidParam on its own, so seeing
  // ExpiredSession proves which check comes first.
  EXPECT_EQ(shown(ds_->process(query({stm(num(1))}), expired, protected_vars)), std::vector<std::string>{refused});
  EXPECT_EQ(shown(ds_->compute(num(1), expired, protected_vars)), "ExpiredSession: The session has expired");
  EXPECT_EQ(shown(ds_->evaluate(num(1), expired, protected_vars)), "ExpiredSession: The session has expired");
  EXPECT_EQ(shown(ds_->process(query({stm(num(1))}), valid, std::nullopt)), std::vector<std::string>{"1"});
  EXPECT_EQ(shown(ds_->compute(num(1), valid, std::nullopt)), "1");
  // Text that does not parse answers its parse error first.
  const auto bad = ds_->execute("(", expired, std::nullopt);
  // The expired session is not mentioned in this error: execute parses before it hands over to
  // process, where sessions are checked.
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().name(), "InvalidQuery");
  EXPECT_EQ(bad.error().to_string().rfind("Parse error: ", 0), 0u) << bad.error().to_string();
  // Text that parses is then refused for the session.
  EXPECT_EQ(shown(ds_->execute("1; 2", expired, std::nullopt)), std::vector<std::string>{refused});
  EXPECT_EQ(shown(ds_->execute("1; 2", valid, std::nullopt)), (std::vector<std::string>{"1", "2"}));
}

TEST_F(DatastoreTest, AnonymousAndGuestAccess) {
  struct Case {
    const char* name;
    bool auth_enabled;
    bool guest_access;
    bool signed_in;
    bool process_runs;
    bool compute_runs;
  };
  const std::vector<Case> cases = {
      {"authentication off", false, false, false, true, true},
      {"authentication off, signed in", false, false, true, true, true},
      {"anonymous without guest access", true, false, false, false, false},
      {"signed in without guest access", true, false, true, true, true},
      {"anonymous with guest access", true, true, false, true, true},
      {"signed in with guest access", true, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cnf::Capabilities caps = cnf::capabilities_default();
    caps.guest_access = c.guest_access;
    // Both settings are given anew for each row, so no row depends on what the one before it left
    // behind.
    ds_->set_auth_enabled(c.auth_enabled).with_capabilities(caps);
    const iam::Session session = c.signed_in ? signed_in() : iam::Session();

    const auto processed = ds_->process(query({stm(num(1))}), session, std::nullopt);
    if (c.process_runs) {
      EXPECT_EQ(shown(processed), std::vector<std::string>{"1"});
    } else {
      ASSERT_FALSE(processed.has_value());
      EXPECT_EQ(processed.error().to_string(), "IAM error: Not enough permissions to perform this action");
      // The message is the same for all refusals of this kind; the debug form also names the
      // action and the resource, which tells a refusal by process from one by compute.
      EXPECT_EQ(processed.error().debug(),
                R"(IamError(NotAllowed { actor: "anonymous", action: "process", resource: "query" }))");
    }
    const auto computed = ds_->compute(num(1), session, std::nullopt);
    if (c.compute_runs) {
      EXPECT_EQ(shown(computed), "1");
    } else {
      ASSERT_FALSE(computed.has_value());
      EXPECT_EQ(computed.error().debug(),
                R"(IamError(NotAllowed { actor: "anonymous", action: "compute", resource: "value" }))");
    }
    // Evaluation is never refused for want of guest access.
    EXPECT_EQ(shown(ds_->evaluate(num(1), session, std::nullopt)), "1");
  }
}

TEST_F(DatastoreTest, ProtectedVariableNames) {
  struct Case {
    Variables vars;
    const char* refused;  // the name in the error, or null when the variables are accepted
  };
  // Names are compared exactly: Session, AUTH, sessions and tok are accepted although they
  // resemble protected ones. Where two protected names are given, as auth and token are, the error
  // names auth.
  const std::vector<Case> cases = {
      {{{"a", num(1)}, {"session", num(2)}}, "session"},
      {{{"auth", num(1)}, {"token", num(2)}}, "auth"},
      {{{"auth", num(1)}, {"zed", num(2)}}, "auth"},
      {{{"scope", num(1)}}, "scope"},
      {{{"token", num(1)}}, "token"},
      {{{"Session", num(1)}, {"AUTH", num(2)}, {"sessions", num(3)}, {"tok", num(4)}}, nullptr},
      {{}, nullptr},
  };
  // Set up before the loop, so that the check at the end covers the requests of all rows.
  log::CapturingSink sink;
  for (const auto& c : cases) {
    const std::string expected =
        c.refused ? std::string("InvalidParam: '") + c.refused + "' is a protected variable and cannot be set" : "";
    // A writing value, so that a transaction begun for it would show.
    const auto computed = ds_->compute(custom_call(), iam::Session(), c.vars);
    const auto evaluated = ds_->evaluate(custom_call(), iam::Session(), c.vars);
    const auto processed = ds_->process(query({stm(num(1))}), iam::Session(), c.vars);
    if (c.refused) {
      EXPECT_EQ(shown(computed), expected);
      EXPECT_EQ(shown(evaluated), expected);
      EXPECT_EQ(shown(processed), std::vector<std::string>{"failed " + expected});
    } else {
      // The call to the undefined function still fails when the variables are accepted, so the
      // test asks only that the failure is not InvalidParam.
      EXPECT_NE(computed.has_value() ? "" : computed.error().name(), "InvalidParam");
      EXPECT_EQ(shown(processed), std::vector<std::string>{"1"});
    }
  }
  // Had a refused request already begun its writable transaction, leaving it open would have
  // logged this warning.
  EXPECT_FALSE(sink.contains(log::Level::Warn, kDropped));
}

TEST_F(DatastoreTest, VariablesAndSessionValuesAreVisible) {
  iam::Session session;
  session.sc = "users";
  session.ns = "app";
  session.id = "conn";
  // Session with a capital letter is the caller's own variable and lives beside the protected
  // session, which the datastore fills; the query reads both.
  const Variables vars{{"a", num(1)}, {"b", num(2)}, {"Session", str("mine")}};
  const auto out = ds_->process(
      query({stm(param("a")), stm(param("b")), stm(param("Session")), stm(param("scope")), stm(param("session"))}),
      session, vars);
  const auto responses = shown(out);
  ASSERT_EQ(responses.size(), 5u);
  EXPECT_EQ(responses[0], "1");
  EXPECT_EQ(responses[1], "2");
  EXPECT_EQ(responses[2], "'mine'");
  EXPECT_EQ(responses[3], "'users'");
  // Only two fields are looked for, so the test does not depend on the other fields of the session
  // object or their order.
  EXPECT_NE(responses[4].find("id: 'conn'"), std::string::npos) << responses[4];
  EXPECT_NE(responses[4].find("ns: 'app'"), std::string::npos) << responses[4];
  // compute and evaluate see the same.
  EXPECT_EQ(shown(ds_->compute(param("scope"), session, vars)), "'users'");
  EXPECT_EQ(shown(ds_->evaluate(test::bin(param("a"), sql::Operator(sql::Operator::Add{}), param("b")), session, vars)),
            "3");
}

// The session:: built-ins read the session the query runs with; USE changes ns and db for the
// rest of the query.
TEST_F(DatastoreTest, SessionFunctionsReadTheQuerySession) {
  iam::Session session;
  session.sc = "viewers";
  session.ns = "app";
  session.id = "conn";
  const auto out = ds_->execute(
      "session::ns(); session::db(); session::sc(); session::id(); session::ip(); USE NS room_ns DB room_db; "
      "session::ns(); session::db()",
      session, std::nullopt);
  // Eight statements give eight answers. The second and fifth are NONE because the session has no
  // database and no address, the sixth is the answer of USE itself, and the last two show the
  // names it selected.
  EXPECT_EQ(shown(out), (std::vector<std::string>{"'app'", "NONE", "'viewers'", "'conn'", "NONE", "NONE",
                                                  "'room_ns'", "'room_db'"}));
}

TEST_F(DatastoreTest, OptionsComeFromTheSessionAndTheDatastore) {
  use_stand_in();
  ds_->set_strict(true).set_auth_enabled(true);
  // Needs an auth of its own: the check below compares pointers, and a session without one would
  // be given the datastore's shared anonymous auth.
  iam::Session session = signed_in();
  session.ns = "app";
  session.db = "main";
  session.realtime = true;
  ASSERT_EQ(shown(ds_->process(query({write("k")}), session, std::nullopt)), std::vector<std::string>{"'k'"});
  ASSERT_TRUE(last_options_);
  EXPECT_EQ(last_options_->ns().value(), "app");
  EXPECT_EQ(last_options_->db().value(), "main");
  EXPECT_EQ(last_options_->id().value(), ds_->node_id());
  EXPECT_TRUE(last_options_->live());
  EXPECT_TRUE(last_options_->strict());
  EXPECT_TRUE(last_options_->auth_enabled());
  EXPECT_EQ(last_options_->auth(), session.auth) << "the session's Auth itself is shared";
  EXPECT_EQ(stored("k"), "v");
}

// Each request's options name the namespace and database its own session selects, however the
// requests before it on the same thread chose.
TEST_F(DatastoreTest, EachRequestsOptionsNameItsOwnSessionsNamespaceAndDatabase) {
  use_stand_in();
  struct Step {
    std::optional<std::string> ns;
    std::optional<std::string> db;
  };
  // The order matters: it repeats a pair, then changes the database alone, then the namespace
  // alone, then clears both and later one of them. Names carried over from an earlier request
  // would show at one of these changes.
  const std::vector<Step> steps{{"app", "main"}, {"app", "main"}, {"app", "other"}, {"room", "other"},
                                {std::nullopt, std::nullopt}, {"app", std::nullopt}, {"app", "main"},
                                {"", ""}, {"app", "main"}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    iam::Session session;
    session.ns = steps[i].ns;
    session.db = steps[i].db;
    // Cleared each round, so that options left from the previous step cannot pass for this one's.
    last_options_.reset();
    ASSERT_EQ(shown(ds_->process(query({write("k")}), session, std::nullopt)), std::vector<std::string>{"'k'"});
    ASSERT_TRUE(last_options_) << "step " << i;
    const auto ns = last_options_->ns();
    const auto db = last_options_->db();
    // Presence is compared first and the names only where both sides have one, so a mismatch is
    // reported without reading an empty optional.
    EXPECT_EQ(ns.has_value(), steps[i].ns.has_value()) << "step " << i;
    EXPECT_EQ(db.has_value(), steps[i].db.has_value()) << "step " << i;
    if (ns && steps[i].ns) EXPECT_EQ(*ns, *steps[i].ns) << "step " << i;
    if (db && steps[i].db) EXPECT_EQ(*db, *steps[i].db) << "step " << i;
  }
}

TEST_F(DatastoreTest, TimeoutsThatCannotBeReached) {
  // The largest count of seconds the type holds, 18446744073709551615, lies beyond what a deadline
  // can express. The request is refused before a statement runs, which is why process fails as a
  // whole below.
  ds_->set_query_timeout(sql::Duration{std::numeric_limits<std::uint64_t>::max(), 0});
  const std::string text = "Invalid timeout: " + std::to_string(std::numeric_limits<std::uint64_t>::max()) + " seconds";
  EXPECT_EQ(shown(ds_->process(query({stm(num(1))}), iam::Session(), std::nullopt)),
            std::vector<std::string>{"failed InvalidTimeout: " + text});
  EXPECT_EQ(shown(ds_->compute(num(1), iam::Session(), std::nullopt)), "InvalidTimeout: " + text);
  EXPECT_EQ(shown(ds_->evaluate(num(1), iam::Session(), std::nullopt)), "InvalidTimeout: " + text);
  // A reachable one changes nothing for quick work.
  ds_->set_query_timeout(sql::Duration{60, 0});
  EXPECT_EQ(shown(ds_->process(query({stm(num(1))}), iam::Session(), std::nullopt)), std::vector<std::string>{"1"});
  EXPECT_EQ(shown(ds_->compute(num(1), iam::Session(), std::nullopt)), "1");
}

TEST_F(DatastoreTest, NotificationsReachTheDatastoresChannelAfterCommit) {
  use_stand_in();
  ds_->with_notifications();
  // The receiver is taken before the query runs. The channel has room for 100 notifications, so
  // the single one sent here never has to wait for a reader.
  auto rx = ds_->notifications().value();
  ASSERT_EQ(shown(ds_->process(query({write("k", true)}), iam::Session(), std::nullopt)),
            std::vector<std::string>{"'k'"});
  // No waiting is needed: by the time process returns, the notification is already in the channel.
  // The second try then shows that there was exactly one.
  auto got = rx.try_recv();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->result, str("k"));
  EXPECT_FALSE(rx.try_recv().has_value());
}

TEST_F(DatastoreTest, LiveQueriesAreTrackedAfterTheirCommit) {
  use_stand_in();
  // One on its own, one inside a block: both are tracked once the query is done.
  const auto out = ds_->process(query({live(1, "person"), begin(), live(2, "person"), commit()}), iam::Session(),
                                std::nullopt);
  ASSERT_TRUE(out.has_value());
  // Four statements but two answers, since BEGIN and COMMIT have no response of their own.
  ASSERT_EQ(out->size(), 2u);
  // Read without the map's lock, which is fine here because no other thread uses this datastore.
  const auto& lqs = ds_->local_live_queries()->entries;
  ASSERT_EQ(lqs.size(), 2u);
  EXPECT_EQ(lqs.begin()->first.tb, "person");
  EXPECT_EQ(lqs.begin()->first.id, sql::Uuid{{1}});
  // Both live queries follow the same table, and a watermark is kept per table, not per query.
  EXPECT_EQ(ds_->cf_watermarks()->entries.size(), 1u);
}

TEST_F(DatastoreTest, TrackLiveQueries) {
  auto registration = [](std::uint8_t id, std::string table) {
    sql::LiveStatement s;
    s.id = sql::Uuid{{id}};
    s.what = Value(sql::Table{std::move(table)});
    return kvs::PendingLiveQuery{"app", "main", s, s.id};
  };
  const LqSelector person{"app", "main", "person"};
  const LqSelector room{"app", "main", "room"};
  // Set up before any registration, with a 7 in the eighth of its ten bytes, so that a reset to
  // zero would be noticed.
  ds_->cf_watermarks()->entries[room] = kvs::Versionstamp{0, 0, 0, 0, 0, 0, 0, 7, 0, 0};
  ds_->track_live_queries({registration(1, "person"), registration(2, "person"), registration(3, "room")});
  // The same table and id again: the value joins the list under the existing key, so three keys
  // remain after four registrations. The empty call after it changes nothing.
  ds_->track_live_queries({registration(1, "person")});
  ds_->track_live_queries({});

  const auto& lqs = ds_->local_live_queries()->entries;
  ASSERT_EQ(lqs.size(), 3u);
  const auto twice = lqs.find(kvs::LiveQueryTrackingKey{"app", "main", "person", sql::Uuid{{1}}});
  ASSERT_NE(twice, lqs.end());
  EXPECT_EQ(twice->second.size(), 2u) << "registered twice: two values under one key";
  EXPECT_EQ(twice->second[0].timestamp, 0u);
  EXPECT_EQ(twice->second[0].versionstamp, kvs::Versionstamp{});
  const auto& marks = ds_->cf_watermarks()->entries;
  // The entry for person was made by the registration and that for room was there before, which
  // makes two.
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks.at(person), kvs::Versionstamp{});
  EXPECT_EQ(marks.at(room)[7], 7) << "an existing watermark keeps its position";
}

TEST_F(DatastoreTest, AnOpenBlockIsCancelledAndAnsweredAtTheEndOfTheCall) {
  use_stand_in();
  log::CapturingSink sink;
  const auto out = ds_->process(query({write("before"), begin(), write("inside")}), iam::Session(), std::nullopt);
  EXPECT_EQ(shown(out), (std::vector<std::string>{"'before'", "QueryCancelled: The query was not executed due to a cancelled transaction"}));
  // Each logged event adds one when it is the warning, so the sum is the number of dropped
  // transactions.
  int dropped = 0;
  for (const auto& e : sink.events()) dropped += e.level == log::Level::Warn && e.message == kDropped;
  EXPECT_EQ(dropped, 0) << "cancelled, not dropped";
  // The first write stood outside the block and was committed in its own transaction, so the
  // cancelled block leaves it alone.
  EXPECT_EQ(stored("before"), "v");
  EXPECT_EQ(stored("inside"), "-");
}

TEST_F(DatastoreTest, RaisingTheClosingLevelEndsARunningSleepAndEveryLaterRequest) {
  log::CapturingSink sink;
  const rt::Cancellation closing = rt::Cancellation::create();
  ds_->set_closing(closing);
  // 2^60 seconds is billions of years, so the sleep can end in this test only by being cancelled.
  const sql::Duration forever{std::uint64_t{1} << 60, 0};
  // Holds a failure until the thread has stored the real outcome. The thread writes it and the
  // test reads it only after the join, so the two never touch it at once.
  Result<std::vector<Response>> out = fail(err::Unreachable{"not run"});
  std::thread running([&] {
    out = ds_->process(query({Statement(sql::SleepStatement{forever}), stm(num(1))}), iam::Session(), std::nullopt);
  });
  // The executor announces each statement as it starts it: then the sleep has begun or is about to.
  test::eventually([&] { return announced(sink, "Executing: SLEEP"); });
  // The datastore was given a copy of this handle and both stand for one level, so raising it here
  // reaches the running request.
  closing.cancel();
  running.join();
  ASSERT_TRUE(out.has_value()) << out.error().to_string();
  ASSERT_EQ(out->size(), 2u);
  // Both answers are cancelled: the sleep that was interrupted and the plain value after it, which
  // never got to run.
  for (const auto& r : *out) {
    ASSERT_FALSE(r.result.has_value());
    EXPECT_EQ(r.result.error().kind(), EngineErrorKind::QueryCancelled);
  }
  // Nothing runs any more, a single value included.
  EXPECT_EQ(shown(ds_->process(query({stm(num(2))}), iam::Session(), std::nullopt))[0].rfind("QueryCancelled", 0), 0u);
  EXPECT_EQ(ds_->compute(num(3), iam::Session(), std::nullopt).error().kind(), EngineErrorKind::QueryCancelled);

  // A datastore of its own level is not reached by another's.
  Datastore other(db_);
  // It shares the store but made its own closing level when it was built, so it still answers.
  EXPECT_EQ(shown(other.process(query({stm(num(4))}), iam::Session(), std::nullopt)), std::vector<std::string>{"4"});
}

TEST_F(DatastoreTest, ComputeEndsItsTransaction) {
  log::CapturingSink sink;
  // Reading only: a read-only transaction, cancelled after success.
  EXPECT_EQ(shown(ds_->compute(test::bin(num(1), sql::Operator(sql::Operator::Add{}), num(1)), iam::Session(),
                               std::nullopt)),
            "2");
  // Writing and failing: cancelled, the failure returned.
  const auto failed = ds_->compute(custom_call(), iam::Session(), std::nullopt);
  EXPECT_FALSE(failed.has_value());
  const auto evaluated = ds_->evaluate(custom_call(), iam::Session(), std::nullopt);
  EXPECT_FALSE(evaluated.has_value());
  // The failing calls above each had a writable transaction; one left open instead of cancelled
  // would have logged the warning by now.
  EXPECT_FALSE(sink.contains(log::Level::Warn, kDropped)) << "every transaction was ended";
}

TEST_F(DatastoreTest, AValuesTransactionIsCommittedOnlyWhenItWritesAndSucceeded) {
  struct Case {
    const char* name;
    bool write;
    bool succeeded;
    bool conflict;           // another transaction commits the same key first
    std::string stored;      // what a later transaction reads
    std::string outcome;
  };
  // The stored text shows whether the commit took place, and the outcome shows what the caller is
  // told. They part ways in the last row, where a successful computation is answered with the
  // commit's failure.
  const std::vector<Case> cases = {
      {"writes and succeeded", true, true, false, "ours", "1"},
      {"writes and failed", true, false, false, "-", "Thrown: An error occurred: boom"},
      {"reads only", false, true, false, "-", "1"},
      {"reads only and failed", false, false, false, "-", "Thrown: An error occurred: boom"},
      {"the commit fails", true, true, true, "theirs", "Tx"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A key for each case, k0 to k4, so that what one case commits is not read by the next.
    const std::string key = "k" + std::to_string(n++);
    auto txn = kvs::Transaction::enclose(ds_->transaction(c.write).value());
    // A read-only transaction would refuse the write, so those cases leave their key absent and
    // expect "-".
    if (c.write) {
      auto g = txn->lock();
      ASSERT_TRUE(g->set(bytes(key), bytes("ours")).has_value());
    }
    if (c.conflict) {
      // Begun after ours and committed before it, on the same key. The optimistic transaction
      // finds this out only at its own commit, which fails and leaves "theirs" in the store.
      auto other = ds_->transaction(true).value();
      ASSERT_TRUE(other.set(bytes(key), bytes("theirs")).has_value());
      ASSERT_TRUE(other.commit().has_value());
    }
    Result<Value> outcome = num(1);
    if (!c.succeeded) outcome = fail(err::Thrown{"boom"});
    const auto r = finish_value_transaction(*txn, std::move(outcome), c.write);
    // The conflict is compared by its name alone. Should the commit succeed against expectation,
    // the value is shown instead and the comparison fails.
    const std::string got = r || c.outcome != "Tx" ? shown(r) : std::string(r.error().name());
    EXPECT_EQ(got, c.outcome);
    EXPECT_TRUE(txn->lock()->is_done()) << "ended either way";
    EXPECT_EQ(stored(key), c.stored);
  }
}

// Needs the CREATE compute and the document pipeline.
TEST_F(DatastoreTest, ComputeCommitsAWritingValueOnlyOnSuccess) {
  // Wraps the CREATE in a subquery, which makes the statement a value that compute can take and
  // that counts as writing.
  auto create = [](std::string table) {
    sql::CreateStatement s;
    s.what.values.push_back(Value(sql::Table{std::move(table)}));
    return Value(sql::Subquery(std::move(s)));
  };
  iam::Session session;
  session.ns = "app";
  session.db = "main";
  ASSERT_TRUE(ds_->compute(create("person"), session, std::nullopt).has_value());
  const auto out = ds_->execute("SELECT * FROM person", session, std::nullopt);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 1u);
  // The record's id is generated, so only the text up to it can be compared.
  EXPECT_EQ(shown(out->at(0).result).rfind("[{ id: person:", 0), 0u);
  // A failing part cancels the whole value: nothing of it remains.
  Value both(sql::Array{{create("room"), custom_call()}});
  // The array creates a room first and then calls the undefined function. The record was written
  // in the transaction that is then cancelled, so the later SELECT finds none.
  EXPECT_FALSE(ds_->compute(std::move(both), session, std::nullopt).has_value());
  const auto rooms = ds_->execute("SELECT * FROM room", session, std::nullopt);
  ASSERT_TRUE(rooms.has_value());
  EXPECT_EQ(shown(rooms->at(0).result), "[]");
}

TEST(DatastoreOpen, PathsOfOtherEnginesAreRefused) {
  // The part in front of "Cannot connect" is added by the Ds error's own text; the rest comes from
  // open.
  const auto not_enabled = [](std::string engine) {
    return "There was a problem with the underlying datastore: Cannot connect to the `" + engine +
           "` storage engine as it is not enabled in this build of RereraRE";
  };
  // The name in the message is the engine's and not always the prefix: file: is answered as
  // rocksdb and fdb: as foundationdb. memory has to match whole, so memoryx falls through to the
  // general refusal, as does speed:x, which lacks the b.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"memory", not_enabled("memory")},
      {"file:/tmp/x", not_enabled("rocksdb")},
      {"rocksdb:x", not_enabled("rocksdb")},
      {"webdb:x", not_enabled("webdb")},
      {"tikv:127.0.0.1:2379", not_enabled("tikv")},
      {"fdb:x", not_enabled("foundationdb")},
      {"nimbrakv:x", not_enabled("nimbrakv")},
      {"memoryx", "There was a problem with the underlying datastore: Unable to load the specified datastore"},
      {"", "There was a problem with the underlying datastore: Unable to load the specified datastore"},
      {"speed:x", "There was a problem with the underlying datastore: Unable to load the specified datastore"},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    const auto ds = Datastore::open(path);
    ASSERT_FALSE(ds.has_value());
    EXPECT_EQ(ds.error().name(), "Ds");
    EXPECT_EQ(ds.error().to_string(), text);
  }
}

TEST(DatastoreOpen, StorePrefixesNameOneDirectory) {
  EXPECT_EQ(store_directory("speedb:data"), "data");
  EXPECT_EQ(store_directory("speedb://data"), "data");
  EXPECT_EQ(store_directory("speedb://speedb:data"), "data");
  EXPECT_EQ(store_directory("speedb://speedb://data"), "data");
  // With a single slash the longer prefix does not match, so only "speedb:" is dropped and the
  // path stays absolute.
  EXPECT_EQ(store_directory("speedb:/abs/data"), "/abs/data");

  test::TempDir dir;
  const std::string where = dir.sub("store");
  {
    // The inner scope releases the transaction and the datastore, and with them the last handles
    // of the store, before the same directory is opened again below.
    auto ds = Datastore::open("speedb://" + where).value();
    auto tx = ds->transaction(true).value();
    ASSERT_TRUE(tx.set(bytes("k"), bytes("v")).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  auto again = Datastore::open("speedb://speedb:" + where).value();
  auto tx = again->transaction(false).value();
  EXPECT_TRUE(tx.get(bytes("k")).value().has_value()) << "the same directory";
}

TEST(DatastoreOpen, AStoreThatCannotOpenIsATxError) {
  test::TempDir dir;
  // An ordinary file takes the place of the parent directory, so the store's own directory cannot
  // be created inside it.
  const std::string file = dir.sub("plain");
  { std::FILE* f = std::fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  const auto ds = Datastore::open("speedb:" + file + "/store");
  ASSERT_FALSE(ds.has_value());
  EXPECT_EQ(ds.error().name(), "Tx");
  // Only the fixed beginning is compared; what follows is the store's own text.
  EXPECT_EQ(ds.error().to_string().rfind("There was a problem with a datastore transaction: ", 0), 0u);
}

TEST(SessionExpiry, OneHourLater) {
  // 2024-01-01T00:00:00Z and an hour later.
  const auto at = default_session_expiry(sql::Datetime{1704067200, 5});
  ASSERT_TRUE(at.has_value());
  // 1704067200 + 3600 = 1704070800, and the 5 nanoseconds are carried over unchanged.
  EXPECT_EQ(*at, (sql::Datetime{1704070800, 5}));
  // Ten seconds below the largest value, so adding 3600 would overflow; the answer is an error and
  // not a wrapped-around time.
  const auto beyond = default_session_expiry(sql::Datetime{std::numeric_limits<std::int64_t>::max() - 10, 0});
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().name(), "TimestampOverflow");
}

TEST(Variables, AttachStopsAtTheFirstProtectedName) {
  Context ctx;
  // Having no variables at all is accepted and is not an error.
  EXPECT_TRUE(attach_variables(ctx, std::nullopt).has_value());
  const auto r = attach_variables(ctx, Variables{{"a", num(1)}, {"scope", num(2)}, {"z", num(3)}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "'scope' is a protected variable and cannot be set");
  EXPECT_EQ(ctx.value("z"), nullptr) << "nothing after the protected name is stored";
  // A new context, so that the value left by the refused call plays no part in the check of
  // replacement.
  Context fresh;
  ASSERT_TRUE(attach_variables(fresh, Variables{{"a", num(1)}}).has_value());
  ASSERT_TRUE(attach_variables(fresh, Variables{{"a", num(2)}}).has_value());
  ASSERT_NE(fresh.value("a"), nullptr);
  EXPECT_EQ(*fresh.value("a"), num(2)) << "a later value replaces one of the same name";
}

}  // namespace engine_dbs_datastore_test
}  // namespace tolvane::dbs
