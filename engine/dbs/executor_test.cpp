/*
 * Drives Executor against a real RocksDB store in a temporary directory and checks both the
 * answers it gives and what a later transaction reads back. Small builder functions make
 * statements whose values double as instructions; run() passes them to execute, which calls back
 * into fake(), and fake() writes, fails, sleeps or notifies as those values say. StoreSource
 * stands between the executor and the store, so a test can make begins fail and see which live
 * queries were handed over. The fixture's store and counters outlive a single run, so tests that
 * make several runs reset what they compare, while each run gets a new Executor.
 */
#include "engine/dbs/executor.h"
#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/kvs/rocksdb/db.h"
#include "engine/rt/sleep.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/util/log.h"
#include "testing/temp_dir.h"

namespace tolvane::dbs {
namespace engine_dbs_executor_test {

using sql::Statement;
using sql::Value;

// Serves for stored values as well as keys: both are plain bytes to the transaction.
kvs::Key bytes(std::string_view s) { return kvs::Key(s.begin(), s.end()); }

// Displays with quotes, so str("a") appears as 'a' in the expected responses, while num(1) appears
// as 1.
Value str(std::string s) { return Value(sql::Strand{std::move(s)}); }
Value num(std::int64_t n) { return Value(sql::Number(n)); }

// The datastore side: transactions on a real store in a temporary directory; begins can be made
// to fail, and the registrations handed over are kept.
class StoreSource : public TransactionSource {
 public:
  explicit StoreSource(std::shared_ptr<kvs::rocksdb::Db> db) : db_(std::move(db)) {}

  // Failing begins are used up one at a time: with failing_begins at 2, the next two calls answer
  // Tx and the third opens a real transaction.
  Result<kvs::Transaction> transaction(bool write) override {
    ++begun;
    if (failing_begins > 0) {
      --failing_begins;
      return fail(err::Tx{"the store is closed"});
    }
    return kvs::Transaction::begin(db_, write);
  }
  // Appends, so registrations from several executors pile up here until a test clears the list or
  // the fixture makes a new source.
  void track_live_queries(std::vector<kvs::PendingLiveQuery> lqs) override {
    for (auto& lq : lqs) tracked.push_back(std::move(lq));
  }

  int begun = 0;
  int failing_begins = 0;
  std::vector<kvs::PendingLiveQuery> tracked;

 private:
  std::shared_ptr<kvs::rocksdb::Db> db_;
};

// Statements the stand-in compute understands:
//   write(key, flags...)  a CREATE: writes key = "ours" and answers the key; flags "conflict"
//                         (another transaction commits the same key first), "notify" (sends one
//                         notification), "fail" (fails afterwards), "wait" (waits for the deadline)
//   plain values          computed for real; the string "fail" fails with Thrown "boom"
//   RETURN v              answers v
//   LIVE                  registers a live query on the transaction (what = "fail": fails)
//   SELECT with TIMEOUT   waits for the deadline, then answers 1
Statement write(std::string key, std::vector<std::string> flags = {}) {
  sql::CreateStatement s;
  // The key has to go in first: fake() reads value 0 as the key and everything after it as flags.
  s.what.values.push_back(str(std::move(key)));
  for (auto& f : flags) s.what.values.push_back(str(std::move(f)));
  return Statement(std::move(s));
}
Statement timed_write(std::string key, sql::Duration timeout) {
  // The wait flag makes the compute sleep until it is cancelled, so the statement is certain to be
  // past its deadline when it returns, however short the timeout.
  Statement s = write(std::move(key), {"wait"});
  std::get<sql::CreateStatement>(s).timeout = sql::Timeout{timeout};
  return s;
}
// A bare value is a statement in its own right. It does not write, so outside a block it gets a
// read-only transaction.
Statement value(Value v) { return Statement(std::move(v)); }
Statement failing() { return Statement(str("fail")); }
Statement ret(Value v) { return Statement(sql::OutputStatement{std::move(v), std::nullopt}); }
Statement live(bool fails = false) {
  sql::LiveStatement s;
  // A fixed id, so that a test can recognise this registration when it comes back from the source.
  s.id = sql::Uuid{{1, 2, 3}};
  if (fails) s.what = str("fail");
  return Statement(std::move(s));
}
Statement select() { return Statement(sql::SelectStatement{}); }
Statement begin() { return Statement(sql::BeginStatement{}); }
Statement commit() { return Statement(sql::CommitStatement{}); }
Statement cancel() { return Statement(sql::CancelStatement{}); }
Statement let(std::string name, Value v) { return Statement(sql::SetStatement{std::move(name), std::move(v)}); }
Statement use(std::optional<std::string> ns, std::optional<std::string> db) {
  return Statement(sql::UseStatement{std::move(ns), std::move(db)});
}
Statement option(std::string name, bool on) { return Statement(sql::OptionStatement{sql::Ident{std::move(name)}, on}); }

class ExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_store("db"); }

  // A new empty store (the previous one is closed first).
  void fresh_store(const std::string& name) {
    // The source shares ownership of the store, so it has to go first: resetting db_ alone would
    // leave the old store open. An Executor borrows the source, so none may be in use across this
    // call.
    source_.reset();
    db_.reset();
    db_ = kvs::rocksdb::Db::open(dir_.sub(name)).value();
    source_ = std::make_unique<StoreSource>(db_);
  }

  // The stand-in compute; every call is counted.
  Result<Value> fake(const Statement& stm, const Frame& frame) {
    const Context& ctx = frame.ctx();
    const Options& opt = frame.opt();
    kvs::SharedTransaction& txn = frame.txn();
    // Counted before anything can fail, so computed_ tells how many statements reached the
    // compute, whatever they answered. Statements that a failed block skips, and those the
    // executor handles itself, leave it unchanged.
    ++computed_;
    last_import_ = opt.import();
    last_force_all_ = opt.force().is_all();
    if (const auto* v = std::get_if<Value>(&stm)) {
      // Tested before the real compute, which would simply answer the string. Other values go
      // through eval::compute so that a parameter set by LET or USE is really looked up in the
      // query's context.
      if (*v == str("fail")) return fail(err::Thrown{"boom"});
      return eval::compute(*v, frame);
    }
    if (const auto* o = std::get_if<sql::OutputStatement>(&stm)) return eval::compute(o->what, frame);
    if (const auto* s = std::get_if<sql::SelectStatement>(&stm)) {
      selects_with_sender_.push_back(opt.sender().has_value());
      // The hour is just an upper limit; cancellation at the deadline ends the sleep. The
      // statement then answers 1 as if nothing had happened, so a QueryTimedout can come only from
      // the executor's own test after the compute.
      if (s->timeout) rt::sleep_for(std::chrono::hours(1), ctx.cancellation());
      return num(1);
    }
    if (const auto* l = std::get_if<sql::LiveStatement>(&stm)) {
      if (l->what == str("fail")) return fail(err::Thrown{"no live"});
      auto g = txn.lock();
      // The registration waits on the transaction, not in the datastore: what becomes of it
      // depends on how that transaction ends.
      TRY(g->add_pending_live_query(kvs::PendingLiveQuery{"app", "main", *l, l->id}));
      return Value(l->id);
    }
    if (const auto* c = std::get_if<sql::CreateStatement>(&stm)) {
      const auto& what = c->what.values;
      const std::string key = std::get<sql::Strand>(what.at(0).variant()).value;
      {
        // The lock is confined to this block so that it is free again before the flags run, one of
        // which may sleep for a long time.
        auto g = txn.lock();
        TRY(g->set(bytes(key), bytes("ours")));
      }
      // Flags act in the order given, after the key is written. With {"notify", "fail"} the
      // notification is sent first and then the statement fails, which is how a test gets a
      // notification that must be thrown away.
      for (std::size_t i = 1; i < what.size(); ++i) {
        const std::string flag = std::get<sql::Strand>(what[i].variant()).value;
        if (flag == "conflict") {
          // Begins and commits while the statement's own transaction is still open with a write to
          // the same key. The compute still succeeds; the clash shows when the executor commits,
          // and the store keeps "theirs".
          auto other = kvs::Transaction::begin(db_, true).value();
          EXPECT_TRUE(other.set(bytes(key), bytes("theirs")).has_value());
          EXPECT_TRUE(other.commit().has_value());
        } else if (flag == "notify") {
          // The expectation records a failure but does not stop the function, so the test below it
          // is still needed to avoid reading an empty optional.
          EXPECT_TRUE(opt.sender().has_value());
          if (opt.sender()) {
            NotificationSink sender = *opt.sender();
            (void)sender.send(Notification{sql::Uuid{}, NotificationAction::Create, str(key)});
          }
        } else if (flag == "fail") {
          return fail(err::Thrown{"boom"});
        } else if (flag == "wait") {
          rt::sleep_for(std::chrono::hours(1), ctx.cancellation());
        }
      }
      return str(key);
    }
    // Kinds not handled above, such as KILL, end here and answer NONE.
    return Value();
  }

  Executor executor() {
    // The callback holds a pointer to the fixture, so the executor must not outlive the test.
    // Executor can be neither copied nor moved; returning it works because the object is built
    // directly in the caller's variable.
    return Executor(*source_, [this](const Statement& s, const Frame& frame) { return fake(s, frame); });
  }

  // Options with a namespace and database selected and the access policy out of the way.
  static Options selected() {
    Options opt = Options()
                      .with_ns(std::make_shared<const std::string>("app"))
                      .with_db(std::make_shared<const std::string>("main"));
    // OPTION needs both a namespace and a database, so tests that are not about that check start
    // from these options.
    opt.set_auth_enabled(false);
    return opt;
  }

  ExecutorOutput run(Executor& exe, std::vector<Statement> stms, Context ctx = Context(), Options opt = selected()) {
    auto out = exe.execute(std::move(ctx), std::move(opt), std::move(stms));
    EXPECT_TRUE(out.has_value());
    // An empty output stands in for a failed run, so the test goes on to report its own
    // mismatches. Tests that index into the responses assert their number first.
    return out ? std::move(*out) : ExecutorOutput{};
  }

  // What a fresh transaction reads under `key`, or "-" when it is absent.
  std::string stored(std::string_view key) {
    // A new snapshot sees committed data alone, so "-" after a write means that it was rolled back
    // or never made.
    auto tx = kvs::Transaction::begin(db_, false).value();
    const auto v = tx.get(bytes(key)).value();
    return v ? std::string(v->begin(), v->end()) : "-";
  }

  // A response as text: the value's display, or the error's variant name.
  static std::string shown(const Response& r) {
    // Errors are shown by variant name, which lets one list of strings describe a mix of values
    // and failures. Tests that care about the message compare to_string() separately.
    if (r.result) return sql::display(*r.result);
    return std::string(r.result.error().name());
  }
  static std::vector<std::string> shown(const std::vector<Response>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(shown(r));
    return out;
  }

  // Members are destroyed in reverse order: the source goes first, then the store, and the
  // directory last, once nothing has files open in it.
  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::unique_ptr<StoreSource> source_;
  int computed_ = 0;
  bool last_import_ = false;
  bool last_force_all_ = false;
  std::vector<bool> selects_with_sender_;  // per SELECT computed: whether its options had a sender
};

struct LoopCase {
  const char* name;
  std::vector<Statement> statements;
  std::vector<std::string> responses;
  std::map<std::string, std::string> store;  // key -> what a fresh transaction reads
  int computed;                              // calls of the statement compute
  // No case below sets this, so each of them expects the executor to hold no transaction after the
  // run, even when its block was not ended.
  bool left_open = false;                    // a block is still open after the run
};

// The count of computes separates "ran and was undone" from "was not run". In "a failure inside a
// block", write a and the failing value are computed, giving 2; write b is skipped and COMMIT is
// not computed. Write a had succeeded, so its answer is rewritten to QueryNotExecuted, while the
// statement that failed keeps Thrown.
TEST_F(ExecutorTest, StatementLoopAndBlocks) {
  // LET, USE and OPTION do not add to the last number, as the executor handles them without
  // calling the compute. In the RETURN case the answer of write a is dropped but its write is not:
  // "a" still reads "ours" after COMMIT.
  const std::vector<LoopCase> cases = {
      {"no statements", {}, {}, {}, 0},
      {"writes outside a block commit one by one", {write("a"), write("b")}, {"'a'", "'b'"}, {{"a", "ours"}, {"b", "ours"}}, 2},
      {"a block answers at COMMIT and commits together",
       {begin(), write("a"), write("b"), commit()}, {"'a'", "'b'"}, {{"a", "ours"}, {"b", "ours"}}, 2},
      {"a failure inside a block",
       {begin(), write("a"), failing(), write("b"), commit()},
       {"QueryNotExecuted", "Thrown", "QueryNotExecuted"}, {{"a", "-"}, {"b", "-"}}, 2},
      {"a failing write inside a block keeps its own error",
       {begin(), write("a"), write("b", {"fail"}), commit()}, {"QueryNotExecuted", "Thrown"}, {{"a", "-"}, {"b", "-"}}, 2},
      {"CANCEL", {begin(), write("a"), write("b"), cancel()}, {"QueryCancelled", "QueryCancelled"}, {{"a", "-"}, {"b", "-"}}, 2},
      {"RETURN inside a block drops what came before it",
       {begin(), write("a"), ret(num(7)), write("b"), commit()}, {"7", "'b'"}, {{"a", "ours"}, {"b", "ours"}}, 3},
      {"RETURN outside a block drops nothing", {value(num(1)), ret(num(2))}, {"1", "2"}, {}, 2},
      {"a second BEGIN changes nothing", {begin(), begin(), write("a"), commit()}, {"'a'"}, {{"a", "ours"}}, 1},
      {"COMMIT and CANCEL without a block are answered", {commit(), cancel(), write("a")}, {"Tx", "Tx", "'a'"},
       {{"a", "ours"}}, 1},
      {"COMMIT after a finished block is answered", {begin(), write("a"), commit(), commit()}, {"'a'", "Tx"},
       {{"a", "ours"}}, 1},
      {"an unterminated block is cancelled and answered", {write("x"), begin(), write("a"), write("b")},
       {"'x'", "QueryCancelled", "QueryCancelled"}, {{"x", "ours"}, {"a", "-"}, {"b", "-"}}, 3},
      {"a failure outside a block stops nothing", {failing(), value(num(1))}, {"Thrown", "1"}, {}, 2},
      {"a failing write outside a block is rolled back", {write("a", {"fail"}), write("b")}, {"Thrown", "'b'"},
       {{"a", "-"}, {"b", "ours"}}, 2},
      {"USE works inside a failed block", {begin(), failing(), use("x", "y"), commit()}, {"Thrown", "QueryNotExecuted"}, {}, 1},
      {"LET inside a failed block", {begin(), failing(), let("x", num(1)), commit()}, {"Thrown", "TxFailure"}, {}, 1},
      {"LET inside an open block is seen at once",
       {begin(), let("x", num(5)), value(Value(sql::Param{sql::Ident{"x"}})), commit()}, {"NONE", "5"}, {}, 1},
      {"LET outside a block", {let("x", num(5)), value(Value(sql::Param{sql::Ident{"x"}}))}, {"NONE", "5"}, {}, 1},
      {"LET of a protected name", {let("session", num(5)), value(num(1))}, {"InvalidParam", "1"}, {}, 1},
      {"an unknown OPTION is answered and the query goes on", {option("colour", true), write("a")},
       {"FeatureNotYetImplemented", "'a'"}, {{"a", "ours"}}, 1},
      {"an unknown OPTION fails an open block", {begin(), write("a"), option("colour", true), commit()},
       {"QueryNotExecuted", "FeatureNotYetImplemented"}, {{"a", "-"}}, 1},
      {"an applied OPTION answers nothing", {option("import", true), value(num(1))}, {"1"}, {}, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, case0, case1 and so on, so that a key written by one case
    // cannot satisfy the next.
    fresh_store("case" + std::to_string(n++));
    computed_ = 0;
    Executor exe = executor();
    const ExecutorOutput out = run(exe, c.statements);
    EXPECT_EQ(shown(out.responses), c.responses);
    // Holds for the whole table because no case contains a LIVE or KILL.
    for (const auto& r : out.responses) EXPECT_EQ(r.query_type, QueryType::Other);
    for (const auto& [key, v] : c.store) EXPECT_EQ(stored(key), v) << key;
    EXPECT_EQ(computed_, c.computed);
    EXPECT_EQ(exe.has_transaction(), c.left_open);
    EXPECT_TRUE(out.live_queries.empty());
  }
}

TEST_F(ExecutorTest, CancelKeepsEachResponseTime) {
  Executor exe = executor();
  // The first write sleeps past its 2 ms timeout, so the block has already failed and write b is
  // not run. CANCEL then replaces both results, and the time measured for the first one has to
  // survive that.
  const auto out = run(exe, {begin(), timed_write("a", {0, 2'000'000}), write("b"), cancel()});
  ASSERT_EQ(out.responses.size(), 2u);
  const auto& slow = out.responses[0].time;
  EXPECT_TRUE(slow.secs > 0 || slow.nanos >= 2'000'000) << "the response keeps the time its statement took";
  EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"QueryCancelled", "QueryCancelled"}));
}

TEST_F(ExecutorTest, UseSetsTheSessionAndTheSelection) {
  Executor exe = executor();
  Context ctx;
  // Starts the session with an address, to show that USE adds ns and db to the existing object
  // instead of replacing it.
  ctx.add_value("session", ContextValue::owned(Value(sql::Object{{{"ip", str("::1")}}})));
  // The session is read back by a statement of the same query.
  const auto out = run(exe, {use("a", "b"), value(Value(sql::Param{sql::Ident{"session"}})), use(std::nullopt, std::nullopt)},
                       std::move(ctx), Options());
  EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"NONE", "{ db: 'b', ip: '::1', ns: 'a' }", "NONE"}));
}

TEST_F(ExecutorTest, UseSelectsForLaterStatements) {
  Executor exe(*source_, [](const Statement&, const Frame& frame) -> Result<Value> {
    const Options& opt = frame.opt();
    // Needs both selections to be present. The second USE names just a database, so 'a/b' shows
    // that it left the namespace from the first one in place.
    return str(std::string(opt.ns().value()) + "/" + std::string(opt.db().value()));
  });
  const auto out = run(exe, {use("a", std::nullopt), use(std::nullopt, "b"), value(num(1))}, Context(), Options());
  EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"NONE", "NONE", "'a/b'"}));
}

TEST_F(ExecutorTest, OptionNeedsASelectionAndActsInAnyCase) {
  {
    Executor exe = executor();
    // Refused for want of a namespace: answered, not fatal, and earlier responses are kept.
    const auto out = run(exe, {value(num(1)), option("IMPORT", true), value(num(2))}, Context(), Options());
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"1", "NsEmpty", "2"}));
    EXPECT_EQ(out.responses[1].result.error().to_string(), "Specify a namespace to use");
    EXPECT_FALSE(last_import_);
  }
  {
    Executor exe = executor();
    Options opt = Options().with_ns(std::make_shared<const std::string>("app"));
    const auto out = run(exe, {option("import", true)}, Context(), std::move(opt));
    // With a namespace but no database the check gets one step further: the namespace is tested
    // first, then the database.
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"DbEmpty"}));
  }
  {
    Executor exe = executor();
    const auto out = run(exe, {option("iMpOrT", true), option("Force", true), value(num(1))});
    // Two applied options and a value give a single response: an OPTION answers only when it is
    // refused.
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(last_import_);
    EXPECT_TRUE(last_force_all_);
  }
  {
    Executor exe = executor();
    run(exe, {option("FORCE", true), option("force", false), option("IMPORT", true), option("IMPORT", false), value(num(1))});
    // The previous run left both flags true, so false here was set by this run's compute, after
    // the later OPTION had undone the earlier one.
    EXPECT_FALSE(last_import_);
    EXPECT_FALSE(last_force_all_);
  }
}

TEST_F(ExecutorTest, BeginFailures) {
  {
    // A BEGIN that cannot begin opens no block: the next statement runs on its own, and the
    // COMMIT, with no block to end, answers so.
    source_->failing_begins = 1;
    Executor exe = executor();
    // The one failing begin is used up by BEGIN, so the transaction that write a opens for itself
    // succeeds and commits.
    const auto out = run(exe, {begin(), write("a"), commit()});
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"'a'", "Tx"}));
    EXPECT_EQ(stored("a"), "ours");
  }
  {
    source_->failing_begins = 2;
    Executor exe = executor();
    // Both failing begins are used, one by the write and one by LET, which shows that LET outside
    // a block needs a transaction too. Write b takes the third begin and succeeds.
    const auto out = run(exe, {write("a"), let("x", num(1)), write("b")});
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"TxFailure", "TxFailure", "'b'"}));
    EXPECT_EQ(out.responses[0].result.error().to_string(), "There was an error when starting a new datastore transaction");
  }
}

TEST_F(ExecutorTest, ReadOnlyStatementsRunInReadOnlyTransactions) {
  Executor exe(*source_, [](const Statement&, const Frame& frame) -> Result<Value> {
    auto g = frame.txn().lock();
    // Writes even though the statement is a plain value. The executor judges by the statement,
    // opens the transaction read-only, and the refusal from set becomes the answer.
    TRY(g->set(bytes("k"), bytes("v")));
    return Value();
  });
  const auto out = run(exe, {value(num(1))});
  ASSERT_EQ(out.responses.size(), 1u);
  EXPECT_EQ(shown(out.responses[0]), "TxReadonly");
  EXPECT_EQ(stored("k"), "-");
}

TEST_F(ExecutorTest, Timeouts) {
  {
    Executor exe = executor();
    sql::SelectStatement s;
    // Durations are seconds and nanoseconds, so this is 1 ms. The value that follows still answers
    // 1: the deadline belongs to the first statement's context and not to the query.
    s.timeout = sql::Timeout{{0, 1'000'000}};
    const auto out = run(exe, {Statement(std::move(s)), value(num(1))});
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"QueryTimedout", "1"}));
    EXPECT_EQ(out.responses[0].result.error().to_string(), "The query was not executed because it exceeded the timeout");
  }
  {
    // A write that finishes past its deadline is rolled back.
    Executor exe = executor();
    const auto out = run(exe, {timed_write("a", {0, 1'000'000}), write("b")});
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"QueryTimedout", "'b'"}));
    EXPECT_EQ(stored("a"), "-");
    EXPECT_EQ(stored("b"), "ours");
  }
  {
    // Too large to add to now: not computed, its transaction cancelled.
    computed_ = 0;
    Executor exe = executor();
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // The deadline is worked out before the compute is called, so an overflow leaves the count at
    // 0. The transaction was open by then and has to be ended on this path as well.
    const auto out = run(exe, {timed_write("a", {huge, 0})});
    ASSERT_EQ(shown(out.responses), (std::vector<std::string>{"InvalidTimeout"}));
    EXPECT_EQ(out.responses[0].result.error().to_string(), "Invalid timeout: " + std::to_string(huge) + " seconds");
    EXPECT_EQ(computed_, 0);
    EXPECT_FALSE(exe.has_transaction());
    EXPECT_EQ(stored("a"), "-");
  }
  {
    // The query's own deadline reaches statements without a TIMEOUT; tested after the compute.
    computed_ = 0;
    Executor exe = executor();
    Context ctx;
    // A zero timeout has already passed when the first statement starts. Both statements are
    // computed all the same, because the deadline is tested afterwards, and the write is then
    // rolled back.
    ASSERT_TRUE(ctx.add_timeout({0, 0}).has_value());
    const auto out = run(exe, {write("a"), value(num(1))}, std::move(ctx));
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"QueryTimedout", "QueryTimedout"}));
    EXPECT_EQ(computed_, 2);
    EXPECT_EQ(stored("a"), "-");
  }
  {
    // Inside a block a timeout fails the block.
    Executor exe = executor();
    const auto out = run(exe, {begin(), write("b2"), timed_write("a2", {0, 1'000'000}), commit()});
    // The first write was in time and loses its answer because of the block; the late one keeps
    // the error that explains the failure.
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"QueryNotExecuted", "QueryTimedout"}));
    EXPECT_EQ(stored("b2"), "-");
  }
}

TEST_F(ExecutorTest, CommitFailuresAreRewritten) {
  const std::string prefix =
      "The query was not executed due to a failed transaction. There was a problem with a datastore transaction: ";
  {
    Executor exe = executor();
    const auto out = run(exe, {write("a", {"conflict"}), write("b")});
    ASSERT_EQ(shown(out.responses), (std::vector<std::string>{"QueryNotExecutedDetail", "'b'"}));
    // rfind with position 0 tests whether the text starts with the prefix. The rest is the store's
    // own wording and is left out of the comparison.
    EXPECT_EQ(out.responses[0].result.error().to_string().rfind(prefix, 0), 0u) << out.responses[0].result.error().to_string();
    EXPECT_EQ(stored("a"), "theirs");
    EXPECT_EQ(stored("b"), "ours");
  }
  {
    // The whole block reports the failed commit; a failure of its own would keep its error.
    Executor exe = executor();
    // Nothing conflicts on b2, but it shares the transaction with a, so the failed commit takes
    // both writes with it. Write c runs in a new transaction and is unaffected.
    const auto out = run(exe, {begin(), write("b2"), write("a", {"conflict"}), commit(), write("c")});
    ASSERT_EQ(shown(out.responses), (std::vector<std::string>{"QueryNotExecutedDetail", "QueryNotExecutedDetail", "'c'"}));
    EXPECT_EQ(out.responses[0].result.error().to_string().rfind(prefix, 0), 0u);
    EXPECT_EQ(stored("a"), "theirs");
    EXPECT_EQ(stored("b2"), "-");
    EXPECT_EQ(stored("c"), "ours");
  }
}

TEST_F(ExecutorTest, LiveAndKillQueryTypes) {
  {
    // Outside a block a LIVE registration is handed to the datastore at its commit.
    Executor exe = executor();
    const auto out = run(exe, {live(), live(true), Statement(sql::KillStatement{})});
    ASSERT_EQ(out.responses.size(), 3u);
    EXPECT_EQ(out.responses[0].query_type, QueryType::Live);
    EXPECT_EQ(out.responses[1].query_type, QueryType::Live) << "a failing LIVE is still a LIVE";
    EXPECT_EQ(shown(out.responses[1]), "Thrown");
    EXPECT_EQ(out.responses[2].query_type, QueryType::Kill);
    // One registration from two LIVE statements: the failing one returned before it queued
    // anything.
    ASSERT_EQ(source_->tracked.size(), 1u);
    EXPECT_EQ(source_->tracked[0].id, (sql::Uuid{{1, 2, 3}}));
    EXPECT_TRUE(out.live_queries.empty());
  }
  // The source is shared by the blocks of this test, so the registration from the first must go
  // before the list is expected to be empty.
  source_->tracked.clear();
  {
    // Inside a block it is returned for the caller, and the response keeps its type.
    Executor exe = executor();
    const auto out = run(exe, {begin(), live(), commit()});
    ASSERT_EQ(out.responses.size(), 1u);
    EXPECT_EQ(out.responses[0].query_type, QueryType::Live);
    EXPECT_EQ(out.live_queries.size(), 1u);
    EXPECT_TRUE(source_->tracked.empty());
  }
  {
    // A failed or cancelled block registers nothing, and its LIVE response becomes Other.
    for (auto end : {commit(), cancel()}) {
      Executor exe = executor();
      const auto out = run(exe, {begin(), live(), failing(), end});
      ASSERT_EQ(out.responses.size(), 2u);
      EXPECT_EQ(out.responses[0].query_type, QueryType::Other);
      EXPECT_TRUE(out.live_queries.empty());
      EXPECT_TRUE(source_->tracked.empty());
    }
  }
}

TEST_F(ExecutorTest, NotificationsFollowTheirTransaction) {
  auto channel = rt::Channel<Notification>::unbounded();
  // Empties the channel without waiting, so a notification must have arrived by the time run
  // returns. It also leaves the channel empty for the next block.
  auto received = [&] {
    std::vector<std::string> out;
    while (auto n = channel.receiver.try_recv()) out.push_back(sql::display(n->result));
    return out;
  };
  // A run consumes its context, so each one needs a new context carrying the same sender.
  auto context = [&] {
    Context ctx;
    ctx.add_notifications(channel.sender);
    return ctx;
  };
  {
    Executor exe = executor();
    // Three fates after sending: a commits, b fails in the compute, and c succeeds in the compute
    // but loses at commit. The last shows that notifications are held until the commit itself has
    // succeeded.
    run(exe, {write("a", {"notify"}), write("b", {"notify", "fail"}), write("c", {"notify", "conflict"})}, context());
    EXPECT_EQ(received(), (std::vector<std::string>{"'a'"})) << "only the committed statement's notification";
  }
  {
    Executor exe = executor();
    // Three blocks in one run: committed, cancelled and failed. The two notifications of the first
    // keep their order and outlast the discarding done by the later blocks.
    run(exe, {begin(), write("a", {"notify"}), write("b", {"notify"}), commit(), begin(), write("c", {"notify"}), cancel(),
              begin(), write("d", {"notify"}), failing(), commit()},
        context());
    EXPECT_EQ(received(), (std::vector<std::string>{"'a'", "'b'"}));
  }
  {
    // A block left open sends nothing.
    Executor exe = executor();
    run(exe, {begin(), write("a", {"notify"})}, context());
    EXPECT_TRUE(received().empty());
  }
  {
    // Without a sender of the query's the notifications are dropped quietly.
    Executor exe = executor();
    // The notify flag expects a sender in the options, so a writing statement must be given one
    // even when the query has nobody listening.
    const auto out = run(exe, {write("a", {"notify"})});
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"'a'"}));
  }
}

// A read-only statement's transaction is always cancelled, so it is computed without a sender;
// inside a block it shares the block's buffer, and the writes around it still notify.
TEST_F(ExecutorTest, OnlyStatementsThatMayCommitAreGivenANotificationSender) {
  auto channel = rt::Channel<Notification>::unbounded();
  Context ctx;
  ctx.add_notifications(channel.sender);
  Executor exe = executor();
  const auto out = run(exe, {select(), write("a", {"notify"}), select(), begin(), select(), write("b", {"notify"}), commit()},
                       std::move(ctx));
  EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"1", "'a'", "1", "1", "'b'"}));
  // One entry for each SELECT in order: two outside a block, then the one inside it, which uses
  // the options of the block's writable transaction.
  EXPECT_EQ(selects_with_sender_, (std::vector<bool>{false, false, true}));
  std::vector<std::string> received;
  while (auto n = channel.receiver.try_recv()) received.push_back(sql::display(n->result));
  EXPECT_EQ(received, (std::vector<std::string>{"'a'", "'b'"}));
}

TEST_F(ExecutorTest, EachStatementIsLoggedAtDebugLevel) {
  log::CapturingSink sink;
  Executor exe = executor();
  run(exe, {value(num(1)), value(Value(sql::Array{{num(2), num(3)}}))});
  EXPECT_TRUE(sink.contains(log::Level::Debug, "Executing: 1"));
  EXPECT_TRUE(sink.contains(log::Level::Debug, "Executing: [2, 3]"));
}

TEST_F(ExecutorTest, AnUnterminatedBlockIsCancelledAtTheEndOfTheRun) {
  // Declared outside the inner scope so that it is still capturing when the executor is destroyed,
  // which is when an open writable transaction would log its warning.
  log::CapturingSink sink;
  {
    Executor exe = executor();
    const auto out = run(exe, {begin(), write("a")});
    EXPECT_EQ(shown(out.responses), (std::vector<std::string>{"QueryCancelled"}));
    EXPECT_FALSE(exe.has_transaction());
  }
  EXPECT_FALSE(sink.contains(log::Level::Warn, "A transaction was dropped without being committed or cancelled"));
  EXPECT_EQ(stored("a"), "-");
}

TEST_F(ExecutorTest, CommitWithoutABlockNamesIt) {
  Executor exe = executor();
  const auto out = run(exe, {commit(), cancel()});
  ASSERT_EQ(out.responses.size(), 2u);
  // The expected text is built from the same error type, so the test fixes the executor's message
  // without repeating the wording that the error type puts around it.
  EXPECT_EQ(out.responses[0].result.error().to_string(),
            EngineError(err::Tx{"Cannot COMMIT without starting a transaction"}).to_string());
  EXPECT_EQ(out.responses[1].result.error().to_string(),
            EngineError(err::Tx{"Cannot CANCEL without starting a transaction"}).to_string());
}

TEST_F(ExecutorTest, TransactionOperations) {
  // Uses the default compute, which is not called here: the operations are driven directly and no
  // statement is run.
  Executor exe(*source_);
  EXPECT_FALSE(exe.txn().has_value());
  EXPECT_EQ(exe.txn().error().kind(), EngineErrorKind::Unreachable);
  EXPECT_TRUE(exe.commit(true).has_value()) << "nothing to commit";
  // Nothing at all means that no transaction is open. Once one is, the answer is an empty list, as
  // checked below.
  EXPECT_FALSE(exe.collect_live_changes().has_value());

  EXPECT_TRUE(exe.begin(true));
  const auto first = exe.txn().value();
  EXPECT_FALSE(exe.begin(true)) << "a second begin keeps the first transaction";
  EXPECT_EQ(exe.txn().value(), first);
  const auto none = exe.collect_live_changes();
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  // A false argument is what a caller passes when its own begin returned false: the transaction
  // belongs to an outer holder and must stay open.
  EXPECT_TRUE(exe.commit(false).has_value());
  exe.cancel(false);
  EXPECT_TRUE(exe.has_transaction()) << "only the holder of local ends it";
  {
    // The guard ends with this block, so the lock is not held while the executor commits. The
    // handle in first is still alive then; an outstanding handle does not stop the commit.
    auto g = first->lock();
    ASSERT_TRUE(g->set(bytes("k"), bytes("v")).has_value());
  }
  EXPECT_TRUE(exe.commit(true).has_value());
  EXPECT_FALSE(exe.has_transaction());
  EXPECT_EQ(stored("k"), "v");
}

}  // namespace engine_dbs_executor_test
}  // namespace tolvane::dbs
