/*
 * Runs transactions against a real store opened in a temporary directory and checks reads, writes,
 * scans, conflicts, watches and release through the public operations alone. The fixture opens one
 * store per test; its helpers commit starting data, begin transactions, and read back through a
 * fresh transaction what has reached the store. Many tests are tables: a row names a starting
 * state and an expected outcome, and a loop plays it in a new transaction. Conflict tests depend
 * on the order of begins and commits, since a transaction is judged against what was committed
 * after it began. Rounds that commit to a shared store use new keys or wipe the range before the
 * next round.
 */
#include "engine/kvs/transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key/ts.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/held_writes.h"
#include "engine/kvs/write_watch.h"
#include "engine/util/log.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs {
namespace engine_kvs_transaction_test {

using Kind = EngineErrorKind;

// Makes bytes for keys and for values alike. A plain literal is cut at its first zero byte when it
// becomes a string_view, so keys with zero bytes inside are built from brace lists, from a view
// with an explicit length, or from a std::string that knows its size.
Key b(std::string_view s) { return Key(s.begin(), s.end()); }

// Keeps the order of the pairs and drops the values, so a comparison checks which keys a scan
// returned and also their order.
std::vector<std::string> keys_of(const std::vector<KeyVal>& pairs) {
  std::vector<std::string> out;
  for (const auto& [k, v] : pairs) out.emplace_back(k.begin(), k.end());
  return out;
}

// Keeps absent and empty apart: an absent key gives nullopt, a present key with an empty value
// gives "". Several tests depend on that difference.
std::optional<std::string> text(const std::optional<Val>& v) {
  if (!v) return std::nullopt;
  return std::string(v->begin(), v->end());
}

// One real store in a temporary directory per test.
class TxTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs with a null
  // store handle.
  void SetUp() override {
    auto opened = rocksdb::Db::open(dir_.sub("db"));
    ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
    db_ = *opened;
  }

  // The result is unwrapped at once, so this helper suits begins that are expected to succeed. The
  // lock argument is left at its default.
  Transaction begin(bool write) { return Transaction::begin(db_, write).value(); }

  // Writes pairs in one committed transaction.
  void seed(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Because it commits in a transaction of its own, calling this while another transaction is
    // open also plays the rival: the open one keeps its older snapshot and conflicts if it writes
    // the same key. The fatal assertions return from this helper only; the calling test goes on
    // after a failure here.
    Transaction tx = begin(true);
    for (const auto& [k, v] : pairs) ASSERT_TRUE(tx.set(b(k), b(v)).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }

  // The value that a fresh transaction reads.
  std::optional<std::string> committed(std::string_view key) {
    // A transaction begun now has the latest commits in its snapshot and none of the uncommitted
    // writes of others. It is released without cancel, which is silent for a read-only
    // transaction, so tests that count log events can call this freely.
    Transaction tx = begin(false);
    return text(tx.get(b(key)).value());
  }

  // Members are destroyed in reverse order of declaration, so the store handle below goes before
  // the directory its files live in. Swapping the two would reverse that.
  test::TempDir dir_;
  std::shared_ptr<rocksdb::Db> db_;
};

// ---- (state, operation) -> error ----

enum class State { Writable, ReadOnly, Committed, Cancelled, CancelledReadOnly };

const char* state_name(State s) {
  switch (s) {
    case State::Writable: return "writable";
    case State::ReadOnly: return "read-only";
    case State::Committed: return "committed";
    case State::Cancelled: return "cancelled";
    case State::CancelledReadOnly: return "cancelled read-only";
  }
  // Reached only by a value outside the enumeration, since the switch returns for every named
  // state.
  return "?";
}

using Op = std::function<Result<void>(Transaction&)>;

// Reduces a result with a value to success or its error, so that reads and writes fit the one Op
// signature of the tables. What was read is thrown away; these tables look at the outcome and not
// at the data.
template <class T>
Result<void> drop_value(Result<T> r) {
  if (!r) return fail(std::move(r).error());
  return {};
}

// One row is played once per state, each time on a new transaction, so an operation must not count
// on what another row did. An empty brace in the two outcome fields means success.
struct OpCase {
  const char* name;
  Op op;
  // The outcome in a writable and in a read-only open transaction (nullopt: success). Ended
  // transactions always give TxFinished.
  std::optional<Kind> writable;
  // A read is expected to succeed here as it does in a writable transaction. Writes that have
  // something to write, and commit, are expected to give TxReadonly.
  std::optional<Kind> read_only;
};

// Crosses 17 operations with 5 states, 85 runs in all. For the three ended states the row's own
// outcomes are ignored, because a finished transaction has to answer TxFinished whatever is asked
// of it, and whether or not it was writable.
TEST_F(TxTest, EveryOperationChecksFinishedThenReadOnlyInEveryState) {
  seed({{"seed/1", "a"}, {"seed/2", "b"}});
  // The byte after '/' is '0', so the range from "seed/" to "seed0" holds exactly the keys that
  // continue "seed/". The other ranges of these tests ending in '0' are built in the same way.
  const std::vector<OpCase> ops = {
      {"get", [](Transaction& t) { return drop_value(t.get(b("seed/1"))); }, {}, {}},
      {"get_many",
       [](Transaction& t) {
         const std::vector<Key> keys = {b("seed/1"), b("seed/2")};
         auto each = [](std::size_t, std::optional<ValRef>) -> Result<void> { return {}; };
         return t.get_many(keys, each);
       },
       {},
       {}},
      {"set", [](Transaction& t) { return t.set(b("k"), b("v")); }, {}, Kind::TxReadonly},
      {"put_new", [](Transaction& t) { return t.put_new(key::KeyCategory::Thing, b("k"), b("v")); }, {},
       Kind::TxReadonly},
      {"put_if", [](Transaction& t) { return t.put_if(b("k"), b("v"), std::nullopt); }, {}, Kind::TxReadonly},
      {"del", [](Transaction& t) { return t.del(b("seed/1")); }, {}, Kind::TxReadonly},
      {"delete_if", [](Transaction& t) { return t.delete_if(b("absent"), std::nullopt); }, {}, Kind::TxReadonly},
      {"scan", [](Transaction& t) { return drop_value(t.scan({b("seed/"), b("seed0")}, 10)); }, {}, {}},
      {"get_range", [](Transaction& t) { return drop_value(t.get_range(b("seed/"), b("seed0"))); }, {}, {}},
      {"get_range limit 0", [](Transaction& t) { return drop_value(t.get_range(b("seed/"), b("seed0"), 0)); }, {},
       {}},
      {"delete_range with keys", [](Transaction& t) { return t.delete_range(b("seed/"), b("seed0"), 10); }, {},
       Kind::TxReadonly},
      // Nothing to delete, so a read-only transaction has nothing to refuse.
      {"delete_range empty", [](Transaction& t) { return t.delete_range(b("none/"), b("none0"), 10); }, {}, {}},
      {"delete_prefix", [](Transaction& t) { return t.delete_prefix(b("seed/"), 10); }, {}, Kind::TxReadonly},
      {"delete_prefix_guarded_by", [](Transaction& t) { return t.delete_prefix_guarded_by(b("k"), b("/*n")); }, {},
       Kind::TxReadonly},
      {"versionstamp_for_timestamp",
       [](Transaction& t) { return drop_value(t.versionstamp_for_timestamp(5, "ns", "db")); }, {}, {}},
      {"commit", [](Transaction& t) { return t.commit(); }, {}, Kind::TxReadonly},
      {"cancel", [](Transaction& t) { return t.cancel(); }, {}, {}},
  };
  for (State state : {State::Writable, State::ReadOnly, State::Committed, State::Cancelled, State::CancelledReadOnly}) {
    for (const OpCase& c : ops) {
      SCOPED_TRACE(std::string(state_name(state)) + " / " + c.name);
      // Committed and Cancelled need a writable start, since commit is refused on a read-only
      // transaction. CancelledReadOnly starts read-only, so it shows that the finished check comes
      // first even where a write would also be refused for being read-only.
      Transaction tx = begin(state == State::Writable || state == State::Committed || state == State::Cancelled);
      if (state == State::Committed) {
        ASSERT_TRUE(tx.commit().has_value());
      }
      if (state == State::Cancelled || state == State::CancelledReadOnly) {
        ASSERT_TRUE(tx.cancel().has_value());
      }

      // An empty `want` stands for success. For example "set" wants success in Writable,
      // TxReadonly in ReadOnly and TxFinished in the other three; "delete_range empty" wants
      // success in both open states and still TxFinished once ended.
      std::optional<Kind> want;
      if (state == State::Writable) want = c.writable;
      else if (state == State::ReadOnly) want = c.read_only;
      else want = Kind::TxFinished;

      const Result<void> got = c.op(tx);
      if (want) {
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind(), *want) << got.error().debug();
      } else {
        EXPECT_TRUE(got.has_value()) << got.error().debug();
      }
      // A refused operation leaves an open transaction usable.
      if (state == State::ReadOnly && !tx.is_done()) {
        EXPECT_TRUE(tx.get(b("seed/1")).has_value());
      }
      // Cancelling what is still open drops the writes of the row, such as the delete of "seed/1",
      // so the next row finds the seeded keys again. It also keeps writable transactions from
      // logging the drop warning.
      if (!tx.is_done()) {
        ASSERT_TRUE(tx.cancel().has_value());
      }
    }
  }
  // None of it changed the store.
  EXPECT_EQ(committed("seed/1"), "a");
  // The key "k" was set by several rows, and each of those transactions was cancelled. Finding it
  // here would mean that a cancelled write had reached the store.
  EXPECT_EQ(committed("k"), std::nullopt);
}

// A read-only view reads what its transaction reads, uncommitted writes and deletes included, and
// refuses every write; its cancel ends the view alone, and it ends with its transaction.
TEST_F(TxTest, AReadOnlyViewReadsTheWritersOwnWritesAndWritesNothing) {
  seed({{"seed/1", "a"}, {"seed/2", "b"}});
  // The writer is declared before its views, so the views are destroyed first. That order matters,
  // as a view uses the writer's store handle and must not outlive it.
  Transaction writer = begin(true);
  ASSERT_TRUE(writer.set(b("seed/1"), b("w")).has_value());
  ASSERT_TRUE(writer.set(b("seed/3"), b("n")).has_value());
  ASSERT_TRUE(writer.del(b("seed/2")).has_value());
  Transaction view = writer.read_only_view().value();
  EXPECT_FALSE(view.is_writable());
  EXPECT_FALSE(view.is_done());
  EXPECT_EQ(text(view.get(b("seed/1")).value()), "w");
  EXPECT_EQ(text(view.get(b("seed/2")).value()), std::nullopt);
  // The range is the seeded keys with the writer's changes laid over them: "seed/1" stays with its
  // new value, "seed/2" is deleted and "seed/3" is added, although nothing has been committed yet.
  EXPECT_EQ(keys_of(view.get_range(b("seed/"), b("seed0")).value()), (std::vector<std::string>{"seed/1", "seed/3"}));
  // The range delete must cover existing keys here, because one over an empty range succeeds in a
  // read-only transaction. The list is played twice: on an open view, expecting TxReadonly, and on
  // a view whose writer has committed, expecting TxFinished.
  const std::pair<const char*, Op> writes[] = {
      {"set", [](Transaction& t) { return t.set(b("k"), b("v")); }},
      {"put_new", [](Transaction& t) { return t.put_new(key::KeyCategory::Thing, b("k"), b("v")); }},
      {"put_if", [](Transaction& t) { return t.put_if(b("k"), b("v"), std::nullopt); }},
      {"del", [](Transaction& t) { return t.del(b("seed/1")); }},
      {"delete_if", [](Transaction& t) { return t.delete_if(b("absent"), std::nullopt); }},
      {"delete_range", [](Transaction& t) { return t.delete_range(b("seed/"), b("seed0"), 10); }},
      {"change feed", [](Transaction& t) { return t.record_change_feed_mutation("ns", "db", "tb", b("m")); }},
      {"commit", [](Transaction& t) { return t.commit(); }},
  };
  for (const auto& [name, op] : writes) {
    const Result<void> got = op(view);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().kind(), Kind::TxReadonly) << name;
  }
  // The value is still the writer's, so the refused delete and range delete changed nothing, and
  // the refused commit left the view open.
  EXPECT_EQ(text(view.get(b("seed/1")).value()), "w");
  // Its cancel leaves the writer open; a view of the writer made later sees it still.
  ASSERT_TRUE(view.cancel().has_value());
  EXPECT_TRUE(view.is_done());
  EXPECT_EQ(view.get(b("seed/1")).error().kind(), Kind::TxFinished);
  // A second view is needed because the first one is ended by its own cancel. This one stays open
  // across the writer's commit, so the change of its state can be seen.
  Transaction again = writer.read_only_view().value();
  EXPECT_EQ(text(again.get(b("seed/3")).value()), "n");
  // The writer's commit ends its views.
  ASSERT_TRUE(writer.commit().has_value());
  for (const auto& [name, op] : writes) {
    const Result<void> got = op(again);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().kind(), Kind::TxFinished) << name;
  }
  EXPECT_EQ(again.get(b("seed/1")).error().kind(), Kind::TxFinished);
  // An ended transaction makes no new view either: the call itself answers TxFinished, so no view
  // comes into being.
  EXPECT_EQ(writer.read_only_view().error().kind(), Kind::TxFinished);
  EXPECT_EQ(committed("seed/1"), "w");
  EXPECT_EQ(committed("k"), std::nullopt);
}

// A live query counted through a transaction stays counted only if the transaction commits, and a
// count given back at commit goes only then; every other end of the transaction undoes its part.
TEST_F(TxTest, LiveQueryCountsFollowTheEndOfTheirTransaction) {
  const LiveQueryCounts& counts = db_->live_query_counts();
  const LiveQueryOwner owner{sql::Uuid{{1}}, "user", "session"};
  // The first bound is the one that bites: with two live queries counted for the session, a third
  // is refused with Session. The two bounds of 10 are never reached in this test.
  const LiveQueryBounds bounds{2, 10, 10};
  const sql::Uuid a{{0xa}};
  // The trailing underscore keeps this local from hiding the helper b(), which the test still
  // calls further down to build keys.
  const sql::Uuid b_{{0xb}};
  const sql::Uuid c{{0xc}};
  Transaction cancelled = begin(true);
  EXPECT_EQ(cancelled.count_live_query(a, owner, bounds).value(), LiveQueryRefusal::None);
  // The count is visible as soon as it is taken, before any commit. The end of the transaction
  // then decides whether it stays.
  EXPECT_EQ(counts.of_session(owner.node, owner.session), 1u);
  ASSERT_TRUE(cancelled.cancel().has_value());
  EXPECT_EQ(counts.of_session(owner.node, owner.session), 0u);
  {
    log::CapturingSink sink;  // the release's warning
    Transaction released = begin(true);
    EXPECT_EQ(released.count_live_query(a, owner, bounds).value(), LiveQueryRefusal::None);
  }
  EXPECT_EQ(counts.of_session(owner.node, owner.session), 0u);
  // A commit that fails gives the count back too.
  seed({{"conflict", "0"}});
  // The order makes the conflict: this transaction begins while "conflict" holds "0", writes it,
  // and then the second seed commits "2". Its commit is refused, and the count it took must go
  // with it.
  Transaction conflicted = begin(true);
  EXPECT_EQ(conflicted.count_live_query(a, owner, bounds).value(), LiveQueryRefusal::None);
  ASSERT_TRUE(conflicted.set(b("conflict"), b("1")).has_value());
  seed({{"conflict", "2"}});
  ASSERT_FALSE(conflicted.commit().has_value());
  EXPECT_EQ(counts.of_session(owner.node, owner.session), 0u);
  Transaction kept = begin(true);
  EXPECT_EQ(kept.count_live_query(a, owner, bounds).value(), LiveQueryRefusal::None);
  EXPECT_EQ(kept.count_live_query(a, owner, bounds).value(), LiveQueryRefusal::None);  // counted once
  // Starts as true so that the false expected below has to come from the call and not from the
  // initial value.
  bool counted = true;
  EXPECT_EQ(kept.count_live_query(a, owner, bounds, &counted).value(), LiveQueryRefusal::None);
  EXPECT_FALSE(counted);  // so a failed second registration of `a` gives back nothing
  EXPECT_EQ(kept.count_live_query(b_, owner, bounds).value(), LiveQueryRefusal::None);
  // With `a` and `b_` counted the session stands at its bound of 2, so `c` is refused and takes no
  // count. The repeated calls for `a` did not use up the bound, otherwise `b_` would have been
  // refused already.
  EXPECT_EQ(kept.count_live_query(c, owner, bounds).value(), LiveQueryRefusal::Session);
  kept.uncount_live_query(b_);  // a registration that failed gives its count back at once
  ASSERT_TRUE(kept.commit().has_value());
  // Two counts were taken, `a` and `b_`, and the one for `b_` was given back before the commit,
  // which leaves one. Session, user and node must agree, since one live query counts towards all
  // three.
  EXPECT_EQ(counts.of_session(owner.node, owner.session), 1u);
  EXPECT_EQ(counts.of_user(owner.node, owner.user), 1u);
  EXPECT_EQ(counts.of_node(owner.node), 1u);

  // Giving back at commit is only a promise: this transaction is cancelled, so the count of `a`,
  // taken and kept by an earlier committed transaction, stays at one.
  Transaction kill_cancelled = begin(true);
  ASSERT_TRUE(kill_cancelled.uncount_live_query_at_commit(a).has_value());
  ASSERT_TRUE(kill_cancelled.cancel().has_value());
  EXPECT_EQ(counts.of_node(owner.node), 1u);
  Transaction killed = begin(true);
  ASSERT_TRUE(killed.uncount_live_query_at_commit(a).has_value());
  // Still one after the request. The count falls only once the commit below has gone through, so a
  // commit that failed would not lose the count of a live query that is still registered.
  EXPECT_EQ(counts.of_node(owner.node), 1u);
  ASSERT_TRUE(killed.commit().has_value());
  EXPECT_EQ(counts.of_node(owner.node), 0u);
  EXPECT_EQ(counts.of_user(owner.node, owner.user), 0u);

  // Nothing counts through a read-only transaction or a view.
  Transaction reader = begin(false);
  EXPECT_EQ(reader.count_live_query(c, owner, bounds).error().kind(), Kind::TxReadonly);
  Transaction writer = begin(true);
  Transaction view = writer.read_only_view().value();
  EXPECT_EQ(view.count_live_query(c, owner, bounds).error().kind(), Kind::TxReadonly);
  EXPECT_EQ(view.uncount_live_query_at_commit(c).error().kind(), Kind::TxReadonly);
  ASSERT_TRUE(view.cancel().has_value());
  ASSERT_TRUE(writer.cancel().has_value());
  EXPECT_EQ(counts.of_node(owner.node), 0u);
}

TEST_F(TxTest, ErrorTextsOfTheFrame) {
  Transaction ro = begin(false);
  EXPECT_EQ(ro.set(b("k"), b("v")).error().to_string(), "Couldn't write to a read only transaction");
  EXPECT_EQ(ro.commit().error().to_string(), "Couldn't write to a read only transaction");
  EXPECT_TRUE(ro.cancel().has_value());  // the refused commit left it open
  EXPECT_EQ(ro.get(b("k")).error().to_string(), "Couldn't update a finished transaction");
}

// ---- conditional writes ----

enum class Cond { PutNew, PutIf, DeleteIf };

// `own_write` has a meaning only when `stored` is set; with nothing stored neither way of placing
// the value is taken. `expected` is not used by PutNew, which asks only whether the key is absent.
// An empty `after` means that the key is absent at the end.
struct CondCase {
  const char* name;
  std::optional<std::string> stored;  // committed before the transaction begins
  bool own_write;                     // the stored value is this transaction's own write instead
  Cond op;
  std::optional<std::string> expected;
  std::optional<Kind> error;
  std::optional<std::string> after;  // what the transaction reads afterwards
};

// The rows pin down three points: an empty value counts as present, the comparison is of the whole
// value and not of a prefix ("ol" and "oldx" both fail against "old"), and the transaction's own
// uncommitted write counts as the current value.
TEST_F(TxTest, ConditionalWritesDecideOnTheBytesTheTransactionSees) {
  const std::vector<CondCase> cases = {
      {"put_new absent", {}, false, Cond::PutNew, {}, {}, "new"},
      {"put_new present", "old", false, Cond::PutNew, {}, Kind::TxKeyAlreadyExistsCategory, "old"},
      {"put_new empty value is present", "", false, Cond::PutNew, {}, Kind::TxKeyAlreadyExistsCategory, ""},
      {"put_new own write", "mine", true, Cond::PutNew, {}, Kind::TxKeyAlreadyExistsCategory, "mine"},
      {"put_if absent, none expected", {}, false, Cond::PutIf, {}, {}, "new"},
      {"put_if absent, one expected", {}, false, Cond::PutIf, "old", Kind::TxConditionNotMet, {}},
      {"put_if present, none expected", "old", false, Cond::PutIf, {}, Kind::TxConditionNotMet, "old"},
      {"put_if empty, none expected", "", false, Cond::PutIf, {}, Kind::TxConditionNotMet, ""},
      {"put_if empty, empty expected", "", false, Cond::PutIf, "", {}, "new"},
      {"put_if same bytes", "old", false, Cond::PutIf, "old", {}, "new"},
      {"put_if expected is a prefix", "old", false, Cond::PutIf, "ol", Kind::TxConditionNotMet, "old"},
      {"put_if expected one byte longer", "old", false, Cond::PutIf, "oldx", Kind::TxConditionNotMet, "old"},
      {"put_if own write", "mine", true, Cond::PutIf, "mine", {}, "new"},
      {"delete_if same bytes", "old", false, Cond::DeleteIf, "old", {}, {}},
      {"delete_if other bytes", "old", false, Cond::DeleteIf, "odl", Kind::TxConditionNotMet, "old"},
      {"delete_if absent, none expected", {}, false, Cond::DeleteIf, {}, {}, {}},
      {"delete_if present, none expected", "old", false, Cond::DeleteIf, {}, Kind::TxConditionNotMet, "old"},
      {"delete_if absent, one expected", {}, false, Cond::DeleteIf, "old", Kind::TxConditionNotMet, {}},
      {"delete_if own write", "mine", true, Cond::DeleteIf, "mine", {}, {}},
  };
  int n = 0;
  for (const CondCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a key of its own, "cond/0", "cond/1" and so on. The rows commit into the same
    // store, so a shared key would carry the result of one row into the next.
    const Key key = b("cond/" + std::to_string(n++));
    if (c.stored && !c.own_write) seed({{std::string(key.begin(), key.end()), *c.stored}});
    Transaction tx = begin(true);
    if (c.stored && c.own_write) {
      ASSERT_TRUE(tx.set(key, b(*c.stored)).has_value());
    }
    // Two steps are needed: this local owns the bytes, and `exp` refers to them during the call.
    // Building the reference from a temporary would leave it pointing at bytes that are already
    // gone.
    const std::optional<Key> expected = c.expected ? std::optional<Key>(b(*c.expected)) : std::nullopt;
    const std::optional<ValRef> exp = expected ? std::optional<ValRef>(*expected) : std::nullopt;
    Result<void> got;
    switch (c.op) {
      case Cond::PutNew: got = tx.put_new(key::KeyCategory::Namespace, key, b("new")); break;
      case Cond::PutIf: got = tx.put_if(key, b("new"), exp); break;
      case Cond::DeleteIf: got = tx.delete_if(key, exp); break;
    }
    if (c.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind(), *c.error);
    } else {
      EXPECT_TRUE(got.has_value()) << got.error().debug();
    }
    // Read before the commit, in the same transaction, so it shows the effect on the transaction's
    // own view. A refused write must leave the earlier value in place.
    EXPECT_EQ(text(tx.get(key).value()), c.after);
    ASSERT_TRUE(tx.commit().has_value());  // a refused write leaves the transaction usable
  }
}

TEST_F(TxTest, ConditionErrorsCarryTheirTexts) {
  seed({{"k", "v"}});
  Transaction tx = begin(true);
  const auto exists = tx.put_new(key::KeyCategory::Namespace, b("k"), b("w"));
  ASSERT_FALSE(exists.has_value());
  EXPECT_EQ(exists.error(), EngineError(err::TxKeyAlreadyExistsCategory{key::KeyCategory::Namespace}));
  EXPECT_EQ(exists.error().to_string(), "The key being inserted already exists: Namespace");
  EXPECT_EQ(tx.put_if(b("k"), b("w"), std::nullopt).error().to_string(), "Value being checked was not correct");
  ASSERT_TRUE(tx.cancel().has_value());
}

// ---- isolation and conflicts ----

TEST_F(TxTest, ATransactionReadsTheStoreAsItWasAtBegin) {
  seed({{"a", "1"}, {"b", "2"}});
  // Begun after the seed and before the writer, so its snapshot holds "a" and "b" as seeded. The
  // writer then changes, deletes and adds one key each, and none of the three may show through
  // `early`, in single reads or in ranges.
  Transaction early = begin(false);
  {
    Transaction writer = begin(true);
    ASSERT_TRUE(writer.set(b("a"), b("changed")).has_value());
    ASSERT_TRUE(writer.del(b("b")).has_value());
    ASSERT_TRUE(writer.set(b("c"), b("3")).has_value());
    ASSERT_TRUE(writer.commit().has_value());
  }
  EXPECT_EQ(text(early.get(b("a")).value()), "1");
  EXPECT_EQ(text(early.get(b("c")).value()), std::nullopt);
  EXPECT_EQ(keys_of(early.get_range(b("a"), b("z")).value()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(early.cancel().has_value());

  // The same reads in a transaction begun after the writer's commit give the new state, which
  // shows that the difference comes from the time of the begin.
  Transaction late = begin(false);
  EXPECT_EQ(text(late.get(b("a")).value()), "changed");
  EXPECT_EQ(keys_of(late.get_range(b("a"), b("z")).value()), (std::vector<std::string>{"a", "c"}));
}

TEST_F(TxTest, ACommitAfterAConflictingCommitFailsAndEndsTheTransaction) {
  // Created before the transactions, so it is still capturing when they are destroyed at the end
  // of the inner scope. That is the moment at which a drop warning would be logged.
  log::CapturingSink sink;
  seed({{"k", "0"}});
  {
    Transaction first = begin(true);
    Transaction second = begin(true);
    ASSERT_TRUE(second.set(b("k"), b("second")).has_value());
    ASSERT_TRUE(second.commit().has_value());

    // The write comes after the other's commit and still conflicts. What counts is that "k" was
    // changed after this transaction began, not whether it had been written here by then.
    ASSERT_TRUE(first.set(b("k"), b("first")).has_value());
    const auto refused = first.commit();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Kind::Tx);
    // The library's label alone is followed by what is busy.
    EXPECT_EQ(refused.error().to_string(),
              "There was a problem with a datastore transaction: Resource busy: another transaction changed the same "
              "data and committed first; the transaction may be run again");
    EXPECT_TRUE(first.is_done());
    // A refused commit cannot be tried again or cancelled on the same object. To run the work
    // again, a caller has to begin a new transaction.
    EXPECT_EQ(first.cancel().error().kind(), Kind::TxFinished);
  }
  EXPECT_EQ(committed("k"), "second");
  EXPECT_TRUE(sink.events().empty());  // a failed commit counts as ended: no drop warning
}

// A commit that no other came between writes what it holds in one batch of its own, the library's
// per-key check aside; one that another came between takes the checked road. Both must leave the
// same store: the sets, the deletes, a guarded range and a key written into it after it went.
TEST_F(TxTest, ACommitWritesTheSameWhetherOrNotAnotherCameBetween) {
  // `between` decides which way the commit goes. With no keys no rival runs at all, so an empty
  // list means no commit in between, not a commit that wrote nothing.
  struct Case {
    const char* what;
    std::vector<std::string> between;  // keys another transaction sets and commits in between
    bool commits;
  };
  const std::vector<Case> cases = {
      {"nothing in between", {}, true},
      {"another's commit of other keys in between", {"other"}, true},
      {"another's commit of a key of ours in between", {"a"}, false},
      {"another's commit of a key of ours it deletes", {"b"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seed({{"a", "0"}, {"b", "0"}, {"g", "0"}, {"r/1", "0"}, {"r/2", "0"}});
    Transaction first = begin(true);
    ASSERT_TRUE(first.set(b("a"), b("first")).has_value());
    ASSERT_TRUE(first.del(b("b")).has_value());
    // Deletes "g" and the range under "r/" together. The set of "r/2" that follows must survive
    // its own transaction's range delete, so the order of these two calls has to be kept through
    // to the commit.
    ASSERT_TRUE(first.delete_prefix_guarded_by(b("g"), b("r/")).has_value());
    ASSERT_TRUE(first.set(b("r/2"), b("again")).has_value());
    if (!c.between.empty()) {
      Transaction second = begin(true);
      for (const std::string& k : c.between) ASSERT_TRUE(second.set(b(k), b("second")).has_value());
      ASSERT_TRUE(second.commit().has_value());
    }
    // The expected outcomes follow from the keys of the rival: "other" is not touched by `first`,
    // so the commit goes through; "a" is set and "b" is deleted by `first`, and a change to either
    // one refuses it.
    const auto done = first.commit();
    ASSERT_EQ(done.has_value(), c.commits);
    if (c.commits) {
      EXPECT_EQ(committed("a"), "first");
      EXPECT_EQ(committed("b"), std::nullopt);
      EXPECT_EQ(committed("g"), std::nullopt);
      EXPECT_EQ(committed("r/1"), std::nullopt);
      EXPECT_EQ(committed("r/2"), "again");
    } else {
      // A refused commit leaves nothing behind: the keys under "r/" still hold their seeded "0",
      // so neither the range delete nor the later set of "r/2" went through on its own.
      EXPECT_EQ(done.error().kind(), Kind::Tx);
      EXPECT_EQ(committed("r/1"), "0");
      EXPECT_EQ(committed("r/2"), "0");
    }
    // The range from "a" to "z" covers the seeded keys, the range under "r/" and "other". Without
    // this a key left by one row, such as "other", would still be there in the next.
    Transaction wipe = begin(true);
    ASSERT_TRUE(wipe.delete_range(b("a"), b("z"), 1000).has_value());
    ASSERT_TRUE(wipe.commit().has_value());
  }
}

// Keys under a guarded root leave their check to the guard only while the commit writes the
// guard: each case has "first" begin, "second" write and commit in between, then "first" commit.
TEST_F(TxTest, GuardedWritesConflictOnTheirGuardAndOnlyWhileItIsWritten) {
  // `first_writes` are made by the transaction under test and `second_writes` by a rival that
  // commits before it. A key in both lists is a true overlap; `first_commits` says whether that
  // overlap may refuse the commit.
  struct Case {
    const char* what;
    std::string guard;                       // of the root "r/"
    std::vector<std::string> first_writes;
    bool first_declares;
    std::vector<std::string> second_writes;  // plain writes
    bool first_commits;
  };
  // In the second row the rival writes "r/a" without its guard, so the commit passes and the
  // rival's value is overwritten unnoticed. That is the price of the declaration, and the reason
  // why its caller has to prove that every writer under the root writes the guard too.
  const std::vector<Case> cases = {
      {"both write the guard: the guard conflicts", "g", {"r/a", "g"}, true, {"r/b", "g"}, false},
      {"the same key under the root, the guard written: the guard answers for it", "g", {"r/a", "g"}, true, {"r/a"},
       true},
      {"the same key, the guard not written: the key is checked itself", "g", {"r/a"}, true, {"r/a"}, false},
      {"the same key, nothing declared: checked as ever", "g", {"r/a", "g"}, false, {"r/a"}, false},
      {"a guard under its own root stays checked", "r/g", {"r/g"}, true, {"r/g"}, false},
      {"a key beside the root is checked", "g", {"s/a", "g"}, true, {"s/a"}, false},
      {"the root key itself is not under the root", "g", {"r/", "g"}, true, {"r/"}, false},
      {"disjoint writes pass", "g", {"r/a", "g"}, true, {"r/b", "h"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Begins before the rival in every row. If it began after the rival's commit, that commit
    // would be part of its snapshot and no row could conflict.
    Transaction first = begin(true);
    if (c.first_declares) {
      ASSERT_TRUE(first.guard_writes_under(b("r/"), b(c.guard)).has_value());
    }
    for (const std::string& k : c.first_writes) ASSERT_TRUE(first.set(b(k), b("first")).has_value());
    {
      Transaction second = begin(true);
      for (const std::string& k : c.second_writes) ASSERT_TRUE(second.set(b(k), b("second")).has_value());
      ASSERT_TRUE(second.commit().has_value());
    }
    const auto committed_first = first.commit();
    EXPECT_EQ(committed_first.has_value(), c.first_commits);
    if (!committed_first) {
      EXPECT_EQ(committed_first.error().kind(), Kind::Tx);
    }
    // What each committed transaction wrote stands; a refused one wrote nothing.
    for (const std::string& k : c.first_writes) {
      // The expected value depends on who wrote the key. In the first row the commit is refused,
      // so "r/a", written by `first` alone, is absent, while "g", written by both, holds "second".
      // Where the commit passes, the later writer wins and the key holds "first".
      const bool also_second = std::ranges::find(c.second_writes, k) != c.second_writes.end();
      const std::optional<std::string> want =
          c.first_commits ? std::optional<std::string>("first")
                          : (also_second ? std::optional<std::string>("second") : std::nullopt);
      EXPECT_EQ(committed(k), want) << k;
    }
    // No seed runs in this test, so a refused row expects absent keys. The wipe makes that hold
    // for the next row too; the keys used here all lie between "a" and "z".
    Transaction wipe = begin(true);
    ASSERT_TRUE(wipe.delete_range(b("a"), b("z"), 1000).has_value());
    ASSERT_TRUE(wipe.commit().has_value());
  }
}

// A delete under the root and a deleted guard take the same roads as writes.
TEST_F(TxTest, GuardedDeletesConflictOnTheirDeletedGuard) {
  seed({{"r/a", "0"}, {"g", "0"}});
  // Begun after the seed and before the rival. Both of its writes are deletes: "r/a" leaves its
  // check to "g", and the rival changes nothing but "g", so the refusal can come only from the
  // check of the deleted guard.
  Transaction first = begin(true);
  ASSERT_TRUE(first.guard_writes_under(b("r/"), b("g")).has_value());
  ASSERT_TRUE(first.del(b("r/a")).has_value());
  ASSERT_TRUE(first.del(b("g")).has_value());
  {
    Transaction second = begin(true);
    ASSERT_TRUE(second.set(b("g"), b("1")).has_value());
    ASSERT_TRUE(second.commit().has_value());
  }
  EXPECT_EQ(first.commit().error().kind(), Kind::Tx);
  EXPECT_EQ(committed("r/a"), "0");
}

// The absence test of put_new looks at the snapshot, in which "ns" does not exist yet, so the call
// succeeds. The race is found at commit, where the key turns out to have changed since the begin.
// A successful put_new is therefore no proof that the key is new until the commit has gone
// through.
TEST_F(TxTest, AKeyCommittedAfterBeginIsInvisibleToPutNewButItsCommitIsRefused) {
  Transaction first = begin(true);
  seed({{"ns", "theirs"}});
  ASSERT_TRUE(first.put_new(key::KeyCategory::Namespace, b("ns"), b("mine")).has_value());
  EXPECT_EQ(first.commit().error().kind(), Kind::Tx);
  EXPECT_EQ(committed("ns"), "theirs");
}

// Covers a key written twice, one written empty, one written and then deleted, and a committed one
// deleted here. In the range read only "a", "b" and the untouched "c" remain, with the
// transaction's own keys merged in key order among the stored ones.
TEST_F(TxTest, ATransactionSeesItsOwnWritesAndDeletes) {
  seed({{"c", "committed"}, {"d", "doomed"}});
  Transaction tx = begin(true);
  ASSERT_TRUE(tx.set(b("a"), b("1")).has_value());
  ASSERT_TRUE(tx.set(b("a"), b("2")).has_value());
  ASSERT_TRUE(tx.set(b("b"), b("")).has_value());
  ASSERT_TRUE(tx.set(b("e"), b("gone")).has_value());
  ASSERT_TRUE(tx.del(b("e")).has_value());
  ASSERT_TRUE(tx.del(b("d")).has_value());
  ASSERT_TRUE(tx.del(b("never")).has_value());  // deleting an absent key is no error

  EXPECT_EQ(text(tx.get(b("a")).value()), "2");
  EXPECT_EQ(text(tx.get(b("b")).value()), "");  // present, empty
  EXPECT_EQ(text(tx.get(b("e")).value()), std::nullopt);
  EXPECT_EQ(text(tx.get(b("d")).value()), std::nullopt);
  EXPECT_EQ(keys_of(tx.get_range(b("a"), b("z")).value()), (std::vector<std::string>{"a", "b", "c"}));

  // Nobody else sees any of it before commit.
  EXPECT_EQ(committed("a"), std::nullopt);
  EXPECT_EQ(committed("d"), "doomed");
  ASSERT_TRUE(tx.commit().has_value());
  EXPECT_EQ(committed("a"), "2");
  EXPECT_EQ(committed("d"), std::nullopt);
}

// ---- batches ----

std::string numbered(int i) {
  // Five digits with leading zeros make byte order the same as number order, so "r/00999" sorts
  // before "r/01000"; unpadded, "r/1000" would come before "r/999". The buffer holds the longest
  // int as well: prefix, sign, ten digits and the ending zero take 14 bytes.
  char buf[16];
  std::snprintf(buf, sizeof buf, "r/%05d", i);
  return buf;
}

// A batch that comes back full always carries a next, because filling it does not tell whether
// more keys follow. A caller therefore loops until next is empty and must accept a last batch
// without pairs.
TEST_F(TxTest, ScanBatchesEndExactlyAtTheBatchSize) {
  seed({{"r/1", "a"}, {"r/2", "b"}, {"r/3", "c"}, {"r/4", "d"}, {"r/5", "e"}, {"s", "out"}});
  Transaction tx = begin(false);
  const RangeCursor range{b("r/"), b("r0")};

  // Batch 0: nothing, and the same range again.
  const ScanBatch zero = tx.scan(range, 0).value();
  EXPECT_TRUE(zero.pairs.empty());
  EXPECT_EQ(zero.next, range);

  // 5 keys in batches of 2: 2, 2, 1; each next begins right after the last key.
  ScanBatch first = tx.scan(range, 2).value();
  EXPECT_EQ(keys_of(first.pairs), (std::vector<std::string>{"r/1", "r/2"}));
  ASSERT_TRUE(first.next.has_value());
  // The next range begins at the last key with one zero byte added, which is the smallest key
  // greater than it. So "r/2" is not returned again, and no key that could follow it is skipped.
  EXPECT_EQ(first.next->begin, (Key{'r', '/', '2', 0x00}));
  EXPECT_EQ(first.next->end, range.end);
  ScanBatch second = tx.scan(*first.next, 2).value();
  EXPECT_EQ(keys_of(second.pairs), (std::vector<std::string>{"r/3", "r/4"}));
  ScanBatch third = tx.scan(*second.next, 2).value();
  EXPECT_EQ(keys_of(third.pairs), (std::vector<std::string>{"r/5"}));
  EXPECT_FALSE(third.next.has_value());

  // Exactly n keys in a batch of n: full with a next, and the next is empty without one.
  ScanBatch all = tx.scan(range, 5).value();
  EXPECT_EQ(all.pairs.size(), 5u);
  ASSERT_TRUE(all.next.has_value());
  ScanBatch rest = tx.scan(*all.next, 5).value();
  EXPECT_TRUE(rest.pairs.empty());
  EXPECT_FALSE(rest.next.has_value());

  // begin included, end excluded; an empty or inverted range reads nothing.
  EXPECT_EQ(keys_of(tx.scan({b("r/2"), b("r/4")}, 10).value().pairs), (std::vector<std::string>{"r/2", "r/3"}));
  EXPECT_TRUE(tx.scan({b("r/4"), b("r/2")}, 10).value().pairs.empty());
  EXPECT_TRUE(tx.get_range(b("r/3"), b("r/3")).value().empty());
}

TEST_F(TxTest, AnInPlaceScanHandsOverTheSamePairsAsACopyingOne) {
  seed({{"r/1", "a"}, {"r/2", ""}, {"r/3", "c"}, {"r/4", "d"}, {"r/5", "e"}, {"s", "out"}});
  // Both kinds of transaction are played because they may reach the pairs by different ways: a
  // read-only one goes on from where a full batch stopped. The answers have to be the same.
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "writable" : "read-only");
    Transaction tx = begin(write);
    std::vector<std::pair<std::string, std::string>> seen;
    auto each = [&](KeyRef k, ValRef v) -> Result<void> {
      // The bytes handed over are valid during the call only, so the visitor copies them into
      // strings of its own.
      seen.emplace_back(std::string(k.begin(), k.end()), std::string(v.begin(), v.end()));
      return {};
    };
    std::optional<RangeCursor> cursor = RangeCursor{b("r/"), b("r0")};
    std::vector<std::optional<RangeCursor>> nexts;
    while (cursor) {
      cursor = tx.scan_in_place(*cursor, 2, each).value();
      nexts.push_back(cursor);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"r/1", "a"}, {"r/2", ""}, {"r/3", "c"}, {"r/4", "d"}, {"r/5", "e"}}));
    // Five keys in batches of two give three answers: two full batches with a rest to read, and a
    // last one with a single pair and no rest, which ends the loop.
    ASSERT_EQ(nexts.size(), 3u);
    EXPECT_EQ(nexts[0], (RangeCursor{Key{'r', '/', '2', 0x00}, b("r0")}));
    EXPECT_FALSE(nexts[2].has_value());
    // Batch 0 visits nothing and answers the same range.
    seen.clear();
    EXPECT_EQ(tx.scan_in_place({b("r/"), b("r0")}, 0, each).value(), (RangeCursor{b("r/"), b("r0")}));
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(tx.cancel().has_value());
  }
}

TEST_F(TxTest, GetManyHandsEachValueOverInTheOrderAsked) {
  seed({{"r/1", "a"}, {"r/2", ""}, {"r/3", "c"}});
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::optional<std::string>> want;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"one present", {"r/3"}, {"c"}},
      {"one absent", {"r/9"}, {std::nullopt}},
      // Out of key order, absent and empty values among them, a key asked twice.
      {"several", {"r/3", "r/9", "r/1", "r/2", "r/1"}, {"c", std::nullopt, "a", "", "a"}},
      // Already in key order (the store is spared its sort), a key asked twice side by side, and
      // a key that is a prefix of the next.
      {"in key order", {"r/1", "r/1", "r/2", "r/3", "r/9"}, {"a", "a", "", "c", std::nullopt}},
      {"prefix first", {"r/", "r/1"}, {std::nullopt, "a"}},
      {"prefix last", {"r/1", "r/"}, {"a", std::nullopt}},
  };
  // A read-only transaction asks the store for all keys in one call, a writable one does not have
  // to. Running every row in both ways holds them to the same order, the same absent entries and
  // the same repeated keys.
  for (const bool write : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(write ? "writable / " : "read-only / ") + c.name);
      Transaction tx = begin(write);
      std::vector<Key> keys;
      for (const std::string& k : c.keys) keys.push_back(b(k));
      std::vector<std::optional<std::string>> seen;
      auto each = [&](std::size_t at, std::optional<ValRef> v) -> Result<void> {
        // The place handed over must be the place in the request. Each call appends one entry,
        // absent keys included, so the size before the append is the place expected next; a
        // skipped or reordered key would show here.
        EXPECT_EQ(at, seen.size());
        seen.push_back(v ? std::optional<std::string>(std::string(v->begin(), v->end())) : std::nullopt);
        return {};
      };
      ASSERT_TRUE(tx.get_many(keys, each).has_value());
      EXPECT_EQ(seen, c.want);
      ASSERT_TRUE(tx.cancel().has_value());
    }
  }
}

TEST_F(TxTest, GetManySeesTheTransactionsOwnWritesAndStopsAtTheVisitorsFailure) {
  seed({{"r/1", "a"}, {"r/2", "b"}, {"r/3", "c"}});
  // The three keys cover the three sources: "r/1" comes from the transaction's own write over a
  // stored value, "r/2" is hidden by its own delete, and "r/3" comes from the store.
  Transaction tx = begin(true);
  ASSERT_TRUE(tx.set(b("r/1"), b("new")).has_value());
  ASSERT_TRUE(tx.del(b("r/2")).has_value());
  const std::vector<Key> keys = {b("r/1"), b("r/2"), b("r/3")};
  std::vector<std::optional<std::string>> seen;
  auto all = [&](std::size_t, std::optional<ValRef> v) -> Result<void> {
    seen.push_back(v ? std::optional<std::string>(std::string(v->begin(), v->end())) : std::nullopt);
    return {};
  };
  ASSERT_TRUE(tx.get_many(keys, all).has_value());
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"new", std::nullopt, "c"}));
  ASSERT_TRUE(tx.cancel().has_value());
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "writable" : "read-only");
    Transaction t = begin(write);
    int visited = 0;
    auto stop = [&](std::size_t, std::optional<ValRef>) -> Result<void> {
      // Fails at the second of three keys. A count of exactly 2 then proves that the first value
      // was handed over and that the third one never was.
      if (++visited == 2) return fail(err::Internal{"stop here"});
      return {};
    };
    const auto out = t.get_many(keys, stop);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().to_string(), EngineError(err::Internal{"stop here"}).to_string());
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(text(t.get(b("r/3")).value()), "c");  // the transaction goes on
    ASSERT_TRUE(t.cancel().has_value());
  }
}

TEST_F(TxTest, AVisitorsFailureEndsTheBatchAndIsItsAnswer) {
  seed({{"r/1", "a"}, {"r/2", "b"}, {"r/3", "c"}});
  Transaction tx = begin(false);
  int visited = 0;
  auto each = [&](KeyRef, ValRef) -> Result<void> {
    // Two of the three pairs are visited. The scan answers with this failure instead of a rest of
    // the range, so a caller has no cursor to go on with and starts again from a range of its own.
    if (++visited == 2) return fail(err::Internal{"stop here"});
    return {};
  };
  const auto out = tx.scan_in_place({b("r/"), b("r0")}, 10, each);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().to_string(), EngineError(err::Internal{"stop here"}).to_string());
  EXPECT_EQ(visited, 2);
  // The transaction goes on: a new scan of the range reads it from its begin.
  EXPECT_EQ(keys_of(tx.scan({b("r/"), b("r0")}, 10).value().pairs), (std::vector<std::string>{"r/1", "r/2", "r/3"}));
  ASSERT_TRUE(tx.cancel().has_value());
}

TEST_F(TxTest, ScansThatGoOnWhereAnotherStoppedReadTheirOwnRange) {
  // Batches of two ranges interleaved, a range asked again from its begin, and a next asked with
  // another end: each answer is what a fresh scan of that range gives.
  seed({{"a/1", "1"}, {"a/2", "2"}, {"a/3", "3"}, {"b/1", "x"}, {"b/2", "y"}, {"b/3", "z"}});
  Transaction tx = begin(false);
  const RangeCursor a{b("a/"), b("a0")}, bb{b("b/"), b("b0")};
  // The calls alternate on purpose. After one pair of the first range, the scan of "b/" moves
  // elsewhere, and the third call must still give "a/2". A transaction that simply went on from
  // its last position would give "b/3" there.
  const ScanBatch a1 = tx.scan(a, 1).value();
  const ScanBatch b1 = tx.scan(bb, 2).value();
  const ScanBatch a2 = tx.scan(*a1.next, 1).value();
  const ScanBatch b2 = tx.scan(*b1.next, 2).value();
  const ScanBatch again = tx.scan(a, 2).value();
  // The two-pair scan stopped after "a/2", so this range begins just past that key and ends before
  // "a/3", which is excluded. Nothing lies between them. Going on from the old position without
  // heeding the new end would return "a/3".
  const ScanBatch shorter = tx.scan(RangeCursor{again.next->begin, b("a/3")}, 2).value();
  EXPECT_EQ(keys_of(a1.pairs), (std::vector<std::string>{"a/1"}));
  EXPECT_EQ(keys_of(b1.pairs), (std::vector<std::string>{"b/1", "b/2"}));
  EXPECT_EQ(keys_of(a2.pairs), (std::vector<std::string>{"a/2"}));
  EXPECT_EQ(keys_of(b2.pairs), (std::vector<std::string>{"b/3"}));
  EXPECT_EQ(keys_of(again.pairs), (std::vector<std::string>{"a/1", "a/2"}));
  EXPECT_TRUE(shorter.pairs.empty());
  ASSERT_TRUE(tx.cancel().has_value());
  // An ended transaction refuses the in-place scan as every other operation.
  auto none = [](KeyRef, ValRef) -> Result<void> { return {}; };
  EXPECT_TRUE(tx.scan_in_place(a, 1, none).error().is<err::TxFinished>());
}

TEST_F(TxTest, TheNextBatchStillReturnsAKeyThatExtendsTheLastOne) {
  Transaction tx = begin(true);
  // The three keys are the hard case for the step between batches: each one continues the one
  // before it. After "a" the next begin is "a" plus a zero byte, which is itself the second key,
  // so the begin must be inclusive. Stepping to "b" instead would lose both.
  const Key a = b("a");
  const Key a0{'a', 0x00};
  const Key a01{'a', 0x00, 0x01};
  for (const Key& k : {a, a0, a01}) ASSERT_TRUE(tx.set(k, b("v")).has_value());
  std::vector<Key> seen;
  std::optional<RangeCursor> cursor = RangeCursor{b("a"), b("b")};
  while (cursor) {
    ScanBatch batch = tx.scan(*cursor, 1).value();
    for (auto& [k, v] : batch.pairs) seen.push_back(k);
    cursor = batch.next;
  }
  EXPECT_EQ(seen, (std::vector<Key>{a, a0, a01}));  // each once, in order
  ASSERT_TRUE(tx.cancel().has_value());
}

TEST_F(TxTest, GetRangeJoinsBatchesOfAThousand) {
  Transaction tx = begin(true);
  // Nothing is committed, so the whole range comes from the transaction's own writes. The 2500
  // keys take two full batches of 1000 and one of 500.
  for (int i = 0; i < 2500; ++i) ASSERT_TRUE(tx.set(b(numbered(i)), b(std::to_string(i))).has_value());
  const auto all = tx.get_range(b("r/"), b("r0")).value();
  ASSERT_EQ(all.size(), 2500u);
  for (int i = 0; i < 2500; ++i) ASSERT_EQ(std::string(all[i].first.begin(), all[i].first.end()), numbered(i));
  // A limit of 1001 needs a second batch of which one pair is wanted, so the limit has to hold
  // across batches. The limit of 7 below stays inside the first one.
  EXPECT_EQ(tx.get_range(b("r/"), b("r0"), 1001).value().size(), 1001u);
  EXPECT_EQ(tx.get_range(b("r/"), b("r0"), 7).value().size(), 7u);
  // Exactly 2000: two full batches and an empty third.
  EXPECT_EQ(tx.get_range(b(numbered(0)), b(numbered(2000))).value().size(), 2000u);
  ASSERT_TRUE(tx.cancel().has_value());
}

// Each row counts the keys left rather than trusting the success of the call, since batch 0
// succeeds too and deletes nothing.
TEST_F(TxTest, DeleteRangeDeletesEveryKeyWhateverTheBatchSize) {
  struct Case {
    int keys;
    std::uint32_t batch;
    int deleted;
  };
  const std::vector<Case> cases = {
      {5, 2, 5},                          // 2, 2, 1
      {4, 2, 4},                          // two full batches and an empty scan
      {5, 0, 0},                          // batch 0 deletes nothing
      {5, 1, 5},
      {2500, Transaction::kNoLimit, 2500},  // read in bounded batches all the same
      {0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys, batch " + std::to_string(c.batch));
    Transaction tx = begin(true);
    // The bytes '.', '/' and '0' follow one another, so "r." sorts before every key that begins
    // with "r/" and "r0" sorts after them. The pair stands just outside the deleted range on
    // either side and must outlive it in every row.
    ASSERT_TRUE(tx.set(b("r."), b("before")).has_value());
    ASSERT_TRUE(tx.set(b("r0"), b("end")).has_value());  // equal to end: stays
    for (int i = 0; i < c.keys; ++i) ASSERT_TRUE(tx.set(b(numbered(i)), b("v")).has_value());
    ASSERT_TRUE(tx.delete_range(b("r/"), b("r0"), c.batch).has_value());
    EXPECT_EQ(tx.get_range(b("r/"), b("r0")).value().size(), static_cast<std::size_t>(c.keys - c.deleted));
    EXPECT_EQ(keys_of(tx.get_range(b("r"), b("r1")).value()).front(), "r.");
    EXPECT_EQ(keys_of(tx.get_range(b("r"), b("r1")).value()).back(), "r0");
    ASSERT_TRUE(tx.commit().has_value());
    // Clears the keys between "r" and "s", the two neighbours among them. The rows commit to the
    // same store, so the five keys that the batch 0 row leaves would otherwise be counted in later
    // rows.
    Transaction check = begin(true);
    ASSERT_TRUE(check.delete_range(b("r"), b("s"), 1000).has_value());
    ASSERT_TRUE(check.commit().has_value());
  }
}

TEST_F(TxTest, DeletePrefixKeepsTablesWhoseNameContinuesThisOne) {
  // The root ends in a zero byte after the table name. In the key below the name goes on with '2'
  // where the root has its zero, so the root is not a prefix of it. Without that ending byte,
  // deleting under "t" would take "t2" along.
  const Key root{'/', '*', 'n', 0, '*', 'd', 0, '*', 't', 0};
  const Key t2{'/', '*', 'n', 0, '*', 'd', 0, '*', 't', '2', 0, '*', 'x'};
  Key record = root;
  record.insert(record.end(), {'*', 'x'});
  Key low = root;
  low.push_back(0x00);
  // The delete covers the root itself and what continues it with a byte up to 0xFE. The end of the
  // range is excluded and sits at 0xFF, so this key stays, while the one continued with 0x00 goes.
  Key high = root;
  high.push_back(0xFF);
  Transaction tx = begin(true);
  for (const Key& k : {root, t2, record, low, high}) ASSERT_TRUE(tx.set(k, b("v")).has_value());
  ASSERT_TRUE(tx.delete_prefix(root, Transaction::kNoLimit).has_value());
  EXPECT_FALSE(tx.get(root).value().has_value());
  EXPECT_FALSE(tx.get(record).value().has_value());
  EXPECT_FALSE(tx.get(low).value().has_value());
  EXPECT_TRUE(tx.get(t2).value().has_value());
  EXPECT_TRUE(tx.get(high).value().has_value());  // continues the root with 0xFF
  ASSERT_TRUE(tx.cancel().has_value());
}

// ---- versionstamps ----

Versionstamp stamp(std::uint8_t n) { return Versionstamp{0, 0, 0, 0, 0, 0, 0, n, 0, 0}; }

TEST_F(TxTest, VersionstampForTimestampTakesTheLatestAtOrBefore) {
  Transaction tx = begin(true);
  // Writes the timestamp entries straight under their encoded keys, without advancing a counter.
  // That lets the test choose the stamps freely and later store values of a wrong length, which
  // the versionstamp calls would not produce.
  auto put = [&](std::string_view ns, std::string_view db, std::uint64_t ts, Val v) {
    ASSERT_TRUE(tx.set(key::Ts{ns, db, ts}.encode().value(), v).has_value());
  };
  auto vs = [&](std::uint8_t n) { const Versionstamp s = stamp(n); return Val(s.begin(), s.end()); };
  put("ns", "db", 10, vs(1));
  put("ns", "db", 20, vs(2));
  put("ns", "db", 30, vs(3));
  put("ns", "dbx", 15, vs(9));  // another database whose name continues this one
  // With "dbx" this puts a neighbour on either side of the name: one that continues "db" and one
  // that is cut short. Their times 15 and 25 fall between the entries of "db", so a lookup that
  // strayed into either would answer 9 or 8 in the rows below.
  put("ns", "d", 25, vs(8));

  struct Case {
    std::uint64_t ts;
    std::optional<Versionstamp> want;
  };
  // The lookup takes the last entry not later than the time asked: 9 lies before the first entry
  // and finds nothing, 15 falls back to the entry at 10, 29 to the one at 20, and 1000 to the last
  // at 30.
  const std::vector<Case> cases = {
      {9, {}}, {10, stamp(1)}, {15, stamp(1)}, {20, stamp(2)}, {29, stamp(2)}, {1000, stamp(3)},
      {UINT64_MAX, {}},  // ts + 1 wraps to 0: the range is empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ts);
    EXPECT_EQ(tx.versionstamp_for_timestamp(c.ts, "ns", "db").value(), c.want);
  }
  EXPECT_EQ(tx.versionstamp_for_timestamp(1000, "ns", "other").value(), std::nullopt);

  // Only the last entry's length matters.
  put("ns", "db", 40, b("123456789"));
  // Stamps of 9 and 11 bytes now follow the three good ones. Asking at 45 meets the entry of 40
  // and fails, asking at 50 meets the one of 50 and fails, while 35 still answers from 30, since
  // entries later than the time asked play no part.
  put("ns", "db", 50, b("12345678901"));
  const auto nine = tx.versionstamp_for_timestamp(45, "ns", "db");
  ASSERT_FALSE(nine.has_value());
  EXPECT_EQ(nine.error(), EngineError(err::Internal{"versionstamp is not 10 bytes"}));
  EXPECT_EQ(nine.error().to_string(), "Internal database error: versionstamp is not 10 bytes");
  EXPECT_FALSE(tx.versionstamp_for_timestamp(50, "ns", "db").has_value());
  EXPECT_EQ(tx.versionstamp_for_timestamp(35, "ns", "db").value(), stamp(3));

  // A name that no key can hold.
  EXPECT_EQ(tx.versionstamp_for_timestamp(1, std::string_view("n\0s", 3), "db").error().kind(), Kind::Encode);
  ASSERT_TRUE(tx.cancel().has_value());
}

TEST_F(TxTest, VersionstampLookupReadsAHistoryLongerThanOneBatch) {
  Transaction tx = begin(true);
  for (std::uint64_t ts = 1; ts <= 2500; ++ts) {
    Versionstamp s{};
    // Spreads the second over two bytes so that every entry has a stamp of its own: 2500 is 9
    // times 256 plus 196, giving 9 in byte 6 and 196 in byte 7. One byte alone would repeat after
    // 256 entries and could hide a wrong answer.
    s[6] = static_cast<std::uint8_t>(ts >> 8);
    s[7] = static_cast<std::uint8_t>(ts);
    ASSERT_TRUE(tx.set(key::Ts{"ns", "db", ts}.encode().value(), Val(s.begin(), s.end())).has_value());
  }
  // The time asked lies beyond all 2500 entries, so the answer must be the very last one. A lookup
  // that stopped after a first batch of the history would return an earlier stamp.
  const auto got = tx.versionstamp_for_timestamp(5000, "ns", "db").value();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)[6], 2500 >> 8);
  EXPECT_EQ((*got)[7], 2500 & 0xFF);
  ASSERT_TRUE(tx.cancel().has_value());
}

// ---- release ----

constexpr std::string_view kDropped = "A transaction was dropped without being committed or cancelled";

TEST_F(TxTest, DroppingAnOpenWritableTransactionWarnsOnceAndLosesItsWrites) {
  // Capturing starts before the transaction exists and goes on after its scope closes, so the
  // events below hold whatever the release logged.
  log::CapturingSink sink;
  {
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(b("lost"), b("v")).has_value());
  }
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Warn);
  EXPECT_EQ(events[0].target, "rererare_core::kvs::tx");
  EXPECT_EQ(events[0].message, kDropped);
  // The set had succeeded inside the transaction. Its absence here shows that a release undoes the
  // writes and does not commit them.
  EXPECT_EQ(committed("lost"), std::nullopt);
}

TEST_F(TxTest, ReadOnlyCommittedAndCancelledTransactionsAreReleasedSilently) {
  log::CapturingSink sink;
  { Transaction ro = begin(false); }
  {
    Transaction ro = begin(false);
    EXPECT_FALSE(ro.commit().has_value());  // refused: still open, still read-only
  }
  {
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(b("kept"), b("v")).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  {
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(b("undone"), b("v")).has_value());
    ASSERT_TRUE(tx.cancel().has_value());
  }
  {
    Transaction tx = begin(true);
    // After the move `tx` has no state of its own and is destroyed silently. If both objects
    // counted as owners, the one still open at its release would log the warning that this test
    // excludes.
    Transaction moved = std::move(tx);  // one owner: only `moved` is released as a transaction
    ASSERT_TRUE(moved.cancel().has_value());
    EXPECT_EQ(tx.get(b("kept")).error().kind(), Kind::TxFinished);  // NOLINT: a moved-from one counts as ended
  }
  EXPECT_TRUE(sink.events().empty());
  EXPECT_EQ(committed("kept"), "v");
  EXPECT_EQ(committed("undone"), std::nullopt);
}

TEST_F(TxTest, TheStoreStaysOpenUntilItsLastTransactionIsReleased) {
  const std::string path = db_->path();
  // Begun while the fixture still holds the store; from the reset below on, this transaction is
  // the remaining owner, and the fixture's helpers cannot be used because their handle is null.
  Transaction tx = begin(true);
  db_.reset();  // the datastore's handle goes; the transaction still holds the store
  EXPECT_EQ(rocksdb::Db::open(path).error().kind(), Kind::Tx);  // still open: its lock is held
  ASSERT_TRUE(tx.set(b("k"), b("v")).has_value());
  // The commit ends the transaction but does not let go of the store. That happens when the object
  // is destroyed, which is why it is moved into a scope of its own before the path is opened
  // again.
  ASSERT_TRUE(tx.commit().has_value());
  { Transaction released = std::move(tx); }
  auto reopened = rocksdb::Db::open(path);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().to_string();
  // Begins directly on the reopened store, since the fixture's handle was reset. Reading the value
  // back shows that the commit made after that reset reached the files.
  Transaction check = Transaction::begin(*reopened, false).value();
  EXPECT_EQ(text(check.get(b("k")).value()), "v");
}

// ---- watched writes ----

// Only what lies past the position and before the end is noted; moving on forgets what it passes.
TEST(WriteWatch, NotesTheKeysAheadOfItsPositionWithinItsRange) {
  // The argument is the excluded end of the watched range. Until the watch is moved, every key
  // before "m" lies ahead of it, so "a" is noted.
  WriteWatch watch(b("m"));
  watch.note(b("a"));
  watch.note(b("m"));   // the end is outside
  watch.note(b("zz"));  // past the end
  EXPECT_TRUE(watch.written(b("a")));
  EXPECT_FALSE(watch.written(b("m")));
  EXPECT_FALSE(watch.written(b("zz")));

  watch.move_to(b("c"));
  EXPECT_FALSE(watch.written(b("a")));  // passed: forgotten
  watch.note(b("c"));                   // at the position: the record whose turn it is
  watch.note(b("b"));                   // behind it
  watch.note(b("d"));
  watch.note(b("d"));
  EXPECT_FALSE(watch.written(b("c")));
  EXPECT_FALSE(watch.written(b("b")));
  EXPECT_TRUE(watch.written(b("d")));

  // Clears what was noted but does not close the watch: "e", noted afterwards, is reported as
  // written again.
  watch.forget_noted();
  EXPECT_FALSE(watch.written(b("d")));
  watch.note(b("e"));
  EXPECT_TRUE(watch.written(b("e")));
}

// Every kind of write of a transaction reaches the watches open on it, and none after it is
// unwatched.
TEST_F(TxTest, EveryWriteOfTheTransactionIsNotedByTheWatchesOpenOnIt) {
  Transaction tx = begin(true);
  // "k5" and "k6" are written before any watch is open, so these sets are not noted. The two keys
  // exist so that the conditional delete and the range delete further down have something to
  // delete, and it is those deletes that must be noted.
  ASSERT_TRUE(tx.set(b("k5"), b("v")).has_value());
  ASSERT_TRUE(tx.set(b("k6"), b("v")).has_value());
  WriteWatch watch(b("l"));
  WriteWatch other(b("l"));
  tx.watch_writes(watch);
  tx.watch_writes(other);
  ASSERT_TRUE(tx.set(b("k1"), b("v")).has_value());
  ASSERT_TRUE(tx.put_new(key::KeyCategory::Thing, b("k2"), b("v")).has_value());
  ASSERT_TRUE(tx.put_if(b("k3"), b("v"), std::nullopt).has_value());
  // The key does not exist, and the delete is noted all the same: a watch records that a write was
  // made, whether or not it changed what is stored.
  ASSERT_TRUE(tx.del(b("k4")).has_value());
  ASSERT_TRUE(tx.delete_if(b("k5"), b("v")).has_value());
  ASSERT_TRUE(tx.delete_range(b("k6"), b("k7"), 10).has_value());
  // Removing the second watch first shows that each is removed on its own: "k8" must reach the one
  // still open and not this one. Both are unwatched before they go out of scope, as the
  // transaction notes into them until then.
  tx.unwatch_writes(other);
  ASSERT_TRUE(tx.set(b("k8"), b("v")).has_value());
  tx.unwatch_writes(watch);
  ASSERT_TRUE(tx.set(b("k9"), b("v")).has_value());
  // Six kinds of write, one key for each: set, put_new, put_if, del, delete_if and delete_range.
  // Both watches were open during all of them, so both must hold every key.
  for (std::string_view k : {"k1", "k2", "k3", "k4", "k5", "k6"}) {
    EXPECT_TRUE(watch.written(b(k))) << k;
    EXPECT_TRUE(other.written(b(k))) << k;
  }
  EXPECT_TRUE(watch.written(b("k8")));
  EXPECT_FALSE(other.written(b("k8")));
  EXPECT_FALSE(watch.written(b("k9")));
  ASSERT_TRUE(tx.cancel().has_value());
}

// A prefix deleted as one range under a guard: the commit deletes what the store holds under it
// (a key written after it in the same transaction stands), another transaction that wrote the
// guard since this one began refuses the commit, and a watch open on the transaction, or a root
// of definitions or records, takes the key-by-key road, where each key is noted.
TEST_F(TxTest, AGuardedPrefixDeleteGoesAsOneRangeAndConflictsThroughItsGuard) {
  using namespace std::string_literals;
  // The s suffix builds the string with its full length, zero bytes included. The guard shares the
  // head up to the last zero byte and goes on with '*', which sorts before the '+' of the root, so
  // the guard lies outside the range that is deleted.
  const std::string root = "/*n\0*d\0*t\0+g"s;
  const std::string guard = "/*n\0*d\0*t\0*rec"s;
  const auto key = [&](std::string_view tail) { return root + std::string(tail); };
  // Two keys lie inside the range, and two mark its edge: the root continued with 0xFF, and the
  // root with its last byte raised from 'g' to 'h'. Both edge keys must survive the range delete.
  seed({{key("1"), "a"}, {key("2"), "b"}, {key("\xff"), "past"}, {guard, "g"}, {root.substr(0, root.size() - 1) + "h", "h"}});
  {
    Transaction first = begin(true);
    Transaction second = begin(true);
    // The rival writes a new key under the root and, as the contract demands, the guard along with
    // it. The range delete never reads the key "3", so the guard is the one place where the two
    // transactions can be seen to collide.
    ASSERT_TRUE(second.set(b(key("3")), b("c")).has_value());
    ASSERT_TRUE(second.set(b(guard), b("g2")).has_value());
    ASSERT_TRUE(second.commit().has_value());
    ASSERT_TRUE(first.delete_prefix_guarded_by(b(guard), b(root)).has_value());
    EXPECT_EQ(first.get(b(key("1"))).value(), std::nullopt);
    // Before its commit the deleting transaction must already see the range as empty. The rival's
    // key "3" does not show either, because it was committed after this transaction's snapshot.
    EXPECT_TRUE(first.get_range(b(root), b(key("\xff"))).value().empty());
    const auto refused = first.commit();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Kind::Tx);
  }
  EXPECT_EQ(committed(key("3")), "c");
  {
    // Begun after the rival's commit, so the guard has not changed since and the commit passes.
    // The range delete now takes "3" as well, which it was never told about, while "2", written
    // after the delete, stays.
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.delete_prefix_guarded_by(b(guard), b(root)).has_value());
    ASSERT_TRUE(tx.set(b(key("2")), b("again")).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  for (const char* gone : {"1", "3"}) EXPECT_EQ(committed(key(gone)), std::nullopt) << gone;
  EXPECT_EQ(committed(key("2")), "again");
  EXPECT_EQ(committed(key("\xff")), "past");
  EXPECT_EQ(committed(guard), std::nullopt);
  EXPECT_EQ(committed(root.substr(0, root.size() - 1) + "h"), "h");
  {
    Transaction tx = begin(true);
    // The end of this watch lies past both the key "2" and the guard, so both can be noted. At
    // this point "2" is the remaining key that the delete covers, and the guard is already gone;
    // its delete is noted nonetheless.
    WriteWatch watch(b(key("z")));
    tx.watch_writes(watch);
    ASSERT_TRUE(tx.delete_prefix_guarded_by(b(guard), b(root)).has_value());
    tx.unwatch_writes(watch);
    EXPECT_TRUE(watch.written(b(key("2"))));
    EXPECT_TRUE(watch.written(b(guard)));
    ASSERT_TRUE(tx.cancel().has_value());
  }
}

// Writes held back for the range [h, i): one pair written out when asked, and counted.
class HeldPair : public HeldWrites {
 public:
  // The covered range is declared up front and is wider than the one key written later. A read of
  // "h2" or a scan that reaches into the range therefore calls for the write, though "h1" is all
  // that it produces.
  HeldPair() { ranges_.push_back(Range{b("h"), b("i")}); }
  // The write goes through the same transaction and to a key inside the held range. The tests
  // expect a count of exactly 1, so this set must not call for the held writes a second time.
  Result<void> write_out(Transaction& tx) override {
    ++written;
    return tx.set(b("h1"), b("held"));
  }
  int written = 0;
};

// Held writes are made before the first read or write of a key they cover (a single key, a range
// that meets theirs, through a read-only view too), before a view is made and before commit; a
// read or write of any other key passes them by, and a cancel or a release lets them go unwritten.
TEST_F(TxTest, HeldWritesAreWrittenOutBeforeAnythingTouchesTheirRange) {
  seed({{"a", "1"}, {"h2", "2"}, {"z", "3"}});
  using Touch = std::function<void(Transaction&)>;
  // Touches come in two groups: those beside the range must leave the writes held, those meeting
  // it must bring them out first. The scan from "a" to "h" ends exactly where the held range
  // begins; as ends are excluded, the two do not meet.
  const struct {
    const char* name;
    Touch touch;
    bool writes_out;
  } cases[] = {
      {"get outside", [](Transaction& tx) { ASSERT_TRUE(tx.get(b("a")).has_value()); }, false},
      {"scan outside", [](Transaction& tx) { ASSERT_TRUE(tx.scan(RangeCursor{b("a"), b("h")}, 10).has_value()); }, false},
      {"set outside", [](Transaction& tx) { ASSERT_TRUE(tx.set(b("z"), b("4")).has_value()); }, false},
      {"get inside", [](Transaction& tx) { EXPECT_EQ(text(tx.get(b("h1")).value()), "held"); }, true},
      {"get_many inside",
       [](Transaction& tx) {
         const std::vector<Key> keys{b("a"), b("h1")};
         int seen = 0;
         auto each = [&](std::size_t, std::optional<ValRef> v) -> Result<void> {
           seen += v ? 1 : 0;
           return {};
         };
         ASSERT_TRUE(tx.get_many(keys, each).has_value());
         // Both keys are found, "a" from the store and "h1" from the held writes. One covered key
         // among several is thus enough to have them written before the first value is handed
         // over.
         EXPECT_EQ(seen, 2);
       },
       true},
      {"scan meeting it",
       [](Transaction& tx) {
         // The scan starts before the held range and ends inside it, so a partial overlap is
         // enough. By byte order "h1" comes before "h15" and "h2" after it, so the stored "h2" is
         // outside and the held key is the single pair returned.
         EXPECT_EQ(keys_of(tx.scan(RangeCursor{b("b"), b("h15")}, 10).value().pairs), (std::vector<std::string>{"h1"}));
       },
       true},
      {"del inside", [](Transaction& tx) { ASSERT_TRUE(tx.del(b("h2")).has_value()); }, true},
      {"read-only view",
       [](Transaction& tx) {
         Transaction view = tx.read_only_view().value();
         EXPECT_EQ(text(view.get(b("h1")).value()), "held");
         ASSERT_TRUE(view.cancel().has_value());
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Transaction tx = begin(true);
    HeldPair held;
    ASSERT_TRUE(tx.hold_writes(held).has_value());
    c.touch(tx);
    EXPECT_EQ(held.written, c.writes_out ? 1 : 0);
    // Written once: a second touch finds nothing held.
    ASSERT_TRUE(tx.get(b("h1")).has_value());
    // Holds for both groups: after a touch beside the range, the read of "h1" just above brought
    // the writes out for the first time; after one inside it, that read found them already let go
    // and did not repeat them.
    EXPECT_EQ(held.written, 1);
    // Ends the transaction while `held` is still alive. The rows that had their writes brought out
    // lose them here, so the next row starts from the seeded store again.
    ASSERT_TRUE(tx.cancel().has_value());
  }
  for (const bool release : {true, false}) {
    SCOPED_TRACE(release ? "released" : "cancelled");
    Transaction tx = begin(true);
    HeldPair held;
    ASSERT_TRUE(tx.hold_writes(held).has_value());
    if (release) {
      tx.release_writes(held);
      // After the release a read of the covered key no longer brings the writes out and finds
      // nothing. In the other round no read is made at all, so the cancel alone has to leave the
      // count at 0.
      EXPECT_EQ(text(tx.get(b("h1")).value()), std::nullopt);
    }
    ASSERT_TRUE(tx.cancel().has_value());
    EXPECT_EQ(held.written, 0);
  }
  {
    SCOPED_TRACE("commit");
    Transaction tx = begin(true);
    HeldPair held;
    // No read or write comes between the hold and the commit, so the commit itself has to bring
    // the writes out. Reading "h1" from a fresh transaction then shows that they became part of
    // what was committed.
    ASSERT_TRUE(tx.hold_writes(held).has_value());
    ASSERT_TRUE(tx.commit().has_value());
    EXPECT_EQ(held.written, 1);
    EXPECT_EQ(committed("h1"), "held");
  }
  // The delete of "h2" in the table above ran in a transaction that was cancelled, so the seeded
  // value must still be there.
  EXPECT_EQ(committed("h2"), "2");
}

}  // namespace engine_kvs_transaction_test
}  // namespace tolvane::kvs
