// REMOVE of every kind: exactly the keys of the removed definition (and the range it owns) go,
// every neighbour whose name only begins alike stays, and each refusal leaves the store alone.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/eval/compute_delegates.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/idx/trees/btree_node.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/key/database.h"
#include "engine/key/index.h"
#include "engine/key/index_key_names.h"
#include "engine/key/namespace.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/kvs/catalogue.h"
#include "testing/statement_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_remove_test {

// Encodes a key for planting or comparing; value() takes it for granted that encoding succeeds, so
// a name that cannot be encoded stops the test here.
template <class K>
kvs::Key rk(const K& k) {
  return k.encode().value();
}
// A key inside the range the prefix owns.
template <class K>
kvs::Key inside(const K& k) {
  // One byte is added to the encoded prefix, so the result is strictly longer than the prefix. A
  // prefix delete has to take it, while a delete of the prefix's own key alone would leave it
  // behind.
  kvs::Key out = rk(k);
  out.push_back('x');
  return out;
}

// One removal and the full extent of what it may delete. The test reads gone in both directions: a
// stored key under one of its prefixes must disappear, and a stored key under none of them must
// stay.
struct RemoveCase {
  std::string statement;
  // May be empty, in which case nothing is run and the case rests on the raw keys of
  // fill_neighbours alone.
  std::string setup;                // query text run first
  std::vector<kvs::Key> gone;       // every stored key starting with one of these goes
};

// The helpers and the statements under test share the one transaction in txn_, so raw keys,
// definitions and deletions see each other without a commit. A helper that needs the transaction
// locks it for a single expression, which leaves it free for the removal to claim.
class RemoveTest : public StatementTest {
 protected:
  // Plain bytes under every single-key kind and inside every owned range, for the names a and
  // ab: a REMOVE deletes without reading them.
  void fill_neighbours() {
    // The second name continues the first, so a removal of "a" that matched on bare name bytes
    // would take the keys of "ab" too and be caught.
    for (const std::string n : {"a", "ab"}) {
      // Two versions of each model are planted because the version is part of the key: removing a
      // at 1.0.0 must leave a at 2.0.0 as well as both versions of ab.
      for (const kvs::Key& k : {rk(key::Namespace{n}), inside(key::NamespaceRoot{n}),
                                rk(key::DatabaseAlias{"test", n}), inside(key::DatabaseRoot{"test", n}),
                                rk(key::User{n}), rk(key::NamespaceUser{"test", n}),
                                rk(key::DatabaseUser{"test", "test", n}), rk(key::NamespaceToken{"test", n}),
                                rk(key::DatabaseToken{"test", "test", n}), rk(key::ScopeToken{"test", "test", "s", n}),
                                rk(key::DatabaseScope{"test", "test", n}), inside(key::ScopeRoot{"test", "test", n}),
                                rk(key::DatabaseParameter{"test", "test", n}), rk(key::DatabaseFunction{"test", "test", n}),
                                rk(key::DatabaseAnalyzer{"test", "test", n}),
                                rk(key::DatabaseModel{"test", "test", n, "1.0.0"}),
                                rk(key::DatabaseModel{"test", "test", n, "2.0.0"}),
                                rk(key::TableEvent{"test", "test", "t", n}), rk(key::TableField{"test", "test", "t", n})}) {
        put_raw(k, kvs::Val{'x'});
      }
    }
    // A nested field is stored under its whole displayed path, so REMOVE FIELD address.city needs
    // this one key to find.
    put_raw(rk(key::TableField{"test", "test", "t", "address.city"}), kvs::Val{'x'});
    // The stored state of the full-text indexes (their table holds no records here).
    for (const std::string ix : {"ft", "ft2"}) {
      // This state is not under the index root, so deleting the root's range does not reach it;
      // REMOVE INDEX deletes it by a key of its own. Planting it for ft and ft2 shows both that it
      // goes and that only the named index loses it.
      put_raw(rk(key::IndexFullTextState{"test", "test", "doc", ix}), kvs::Val{'x'});
      put_raw(inside(key::IndexRoot{"test", "test", "doc", ix}), kvs::Val{'x'});
    }
  }
  // Each case starts from an empty store: nothing was committed.
  void fresh_transaction() {
    // Cancelling throws away all that the previous case wrote. The new transaction is opened as a
    // writable one, since each case writes its setup and then deletes.
    ASSERT_TRUE(txn_->lock()->cancel().has_value());
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  }
  // Takes a snapshot of the stored keys as the open transaction sees them, uncommitted writes and
  // deletes included. Values are dropped, so comparing two snapshots shows keys that came or went
  // but not a value that was overwritten.
  std::set<kvs::Key> all_keys() {
    std::set<kvs::Key> out;
    const auto pairs = txn_->lock()->get_range(kvs::Key{0x00}, kvs::Key{0xFF}).value();
    for (const auto& [k, v] : pairs) out.insert(k);
    return out;
  }
  // True if k begins with one of the listed keys, a full match included. The length is tested
  // first so that the comparison cannot run past the end of a shorter k. An entry for a single
  // definition works the same way as a range root.
  static bool covered(const kvs::Key& k, const std::vector<kvs::Key>& gone) {
    for (const kvs::Key& p : gone)
      if (k.size() >= p.size() && std::equal(p.begin(), p.end(), k.begin())) return true;
    return false;
  }
  // Forms the parser does not take (no model statements yet; users have no scope level) are
  // run from their records.
  Result<sql::Value> remove_with(const std::string& text, const dbs::Options& opt) {
    // The comparison is on the whole text, so a case must spell its statement exactly as the
    // constant does; any other spelling goes on to run_with.
    if (text == kModel) return remove_record(sql::RemoveModelStatement{sql::Ident{"a"}, "1.0.0"}, opt);
    if (text == kScopeUser) {
      return remove_record(sql::RemoveUserStatement{sql::Ident{"a"}, sql::Base::Sc{sql::Ident{"s"}}}, opt);
    }
    return run_with(text, opt);
  }
  // Enters at statement_compute, past the parser but through the same dispatch as a parsed
  // statement. No guard is held here, because the removal locks the transaction itself.
  Result<sql::Value> remove_record(sql::RemoveStatement s, const dbs::Options& opt) {
    return eval::statement_compute(s, dbs::Frame(ctx_, opt, *txn_));
  }
  // Folds success and failure into one string, so a refused removal fails a comparison with "NONE"
  // and shows its error message.
  std::string remove_answer(const std::string& text) {
    auto r = remove_with(text, opt_);
    return r ? sql::display(*r) : r.error().to_string();
  }
  static constexpr std::string_view kModel = "REMOVE MODEL ml::a<1.0.0>";
  static constexpr std::string_view kScopeUser = "REMOVE USER a ON SCOPE s";
  const std::shared_ptr<idx::IndexStoreRegistry>& stores() { return ctx_.index_stores(); }
  // Files a cached tree for the index, as a read transaction would.
  void file_tree(std::string_view tb, std::string_view ix) {
    // The index must already be defined in this transaction, as its key names are derived from the
    // stored definition. The lock ends with this line.
    const auto def = kvs::catalogue::get<kvs::def::Index>(*txn_->lock(), "test", "test", tb, ix).value();
    const key::TreeNodeProvider keys{key::TreeNodeKind::DocIds, key::index_key_names_new("test", "test", def)};
    (void)stores()->cache_for<idx::TrieNode>(keys, 1, 0, idx::TreeStoreMode::Read);
  }
};

// Look-alikes are laid out at each level: tables a and ab, indexes ix and ix2 on a, a second ix on
// ab, and ft beside ft2 on doc. The edge from a:1 to ab:1 is a record of sees, so it lies outside
// the range that REMOVE TABLE a deletes.
const std::string kTables =
    "DEFINE TABLE a; DEFINE TABLE ab; CREATE a:1 SET n = 1, tx = 'one'; CREATE ab:1 SET n = 1; "
    "RELATE a:1->sees->ab:1; DEFINE EVENT ev ON a WHEN true THEN {}; DEFINE FIELD n ON a; "
    "DEFINE INDEX ix ON a FIELDS n; DEFINE INDEX ix2 ON a FIELDS n; DEFINE INDEX ix ON ab FIELDS n; "
    "DEFINE ANALYZER plain TOKENIZERS blank; DEFINE INDEX ft ON doc FIELDS tx SEARCH ANALYZER plain BM25; "
    "DEFINE INDEX ft2 ON doc FIELDS tx SEARCH ANALYZER plain BM25;";

TEST_F(RemoveTest, EachKindDeletesExactlyItsKeysAndRange) {
  // Kinds that own a range list two prefixes, the definition's key and the range's root. ft adds
  // its full-text state, and the view v adds the key it holds under each source, a and ab, which
  // lies outside v's own range.
  const std::vector<RemoveCase> cases = {
      {"REMOVE NAMESPACE a", "", {rk(key::Namespace{"a"}), rk(key::NamespaceRoot{"a"})}},
      {"REMOVE DATABASE a", "", {rk(key::DatabaseAlias{"test", "a"}), rk(key::DatabaseRoot{"test", "a"})}},
      {"REMOVE USER a ON ROOT", "", {rk(key::User{"a"})}},
      {"REMOVE USER a ON NAMESPACE", "", {rk(key::NamespaceUser{"test", "a"})}},
      {"REMOVE USER a ON DATABASE", "", {rk(key::DatabaseUser{"test", "test", "a"})}},
      {"REMOVE TOKEN a ON NAMESPACE", "", {rk(key::NamespaceToken{"test", "a"})}},
      {"REMOVE TOKEN a ON DATABASE", "", {rk(key::DatabaseToken{"test", "test", "a"})}},
      {"REMOVE TOKEN a ON SCOPE s", "", {rk(key::ScopeToken{"test", "test", "s", "a"})}},
      {"REMOVE SCOPE a", "", {rk(key::DatabaseScope{"test", "test", "a"}), rk(key::ScopeRoot{"test", "test", "a"})}},
      {"REMOVE PARAM $a", "", {rk(key::DatabaseParameter{"test", "test", "a"})}},
      {"REMOVE FUNCTION fn::a", "", {rk(key::DatabaseFunction{"test", "test", "a"})}},
      {"REMOVE ANALYZER a", "", {rk(key::DatabaseAnalyzer{"test", "test", "a"})}},
      {"REMOVE MODEL ml::a<1.0.0>", "", {rk(key::DatabaseModel{"test", "test", "a", "1.0.0"})}},
      {"REMOVE EVENT a ON t", "", {rk(key::TableEvent{"test", "test", "t", "a"})}},
      {"REMOVE FIELD a ON t", "", {rk(key::TableField{"test", "test", "t", "a"})}},
      {"REMOVE FIELD address.city ON t", "", {rk(key::TableField{"test", "test", "t", "address.city"})}},
      {"REMOVE TABLE a", kTables, {rk(key::DatabaseTable{"test", "test", "a"}), rk(key::TableRoot{"test", "test", "a"})}},
      {"REMOVE INDEX ix ON a", kTables, {rk(key::IndexDefinition{"test", "test", "a", "ix"}),
                                          rk(key::IndexRoot{"test", "test", "a", "ix"})}},
      {"REMOVE INDEX ft ON doc", kTables, {rk(key::IndexDefinition{"test", "test", "doc", "ft"}),
                                            rk(key::IndexRoot{"test", "test", "doc", "ft"}),
                                            rk(key::IndexFullTextState{"test", "test", "doc", "ft"})}},
      {"REMOVE TABLE v", kTables + "DEFINE TABLE v AS SELECT count() FROM a, ab GROUP ALL;",
       {rk(key::DatabaseTable{"test", "test", "v"}), rk(key::TableRoot{"test", "test", "v"}),
        rk(key::TableView{"test", "test", "a", "v"}), rk(key::TableView{"test", "test", "ab", "v"})}},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.statement);
    fresh_transaction();
    // The setup runs before the raw bytes are planted, so its statements meet no undecodable
    // definitions; the snapshot follows both, so it holds everything the removal could touch.
    if (!c.setup.empty()) ASSERT_EQ(answer(c.setup), "NONE");
    fill_neighbours();
    const std::set<kvs::Key> before = all_keys();
    // Guards against a case that passes by deleting nothing. For REMOVE DATABASE a the count is 2,
    // the alias key and the one key inside the root; for the model it is 1.
    std::size_t owned = 0;
    for (const kvs::Key& k : before) owned += covered(k, c.gone) ? 1 : 0;
    EXPECT_GT(owned, 0u) << "the case removes something that is there";
    ASSERT_EQ(remove_answer(c.statement), "NONE");
    const std::set<kvs::Key> after = all_keys();
    for (const kvs::Key& k : before) {
      // Equality checks both faults at once: a covered key that stayed and an uncovered key that
      // went.
      const bool went = !after.contains(k);
      EXPECT_EQ(went, covered(k, c.gone)) << std::string(k.begin(), k.end());
    }
    // The loop looks only at keys that were there before, so this bounds the total in case the
    // removal writes new ones.
    EXPECT_LE(after.size(), before.size());
  }
}

TEST_F(RemoveTest, RefusalsNameTheirCauseAndDeleteNothing) {
  const auto no_ns = dbs::Options().with_auth(opt_.auth());
  const auto no_db = dbs::Options().with_ns(std::make_shared<const std::string>("test")).with_auth(opt_.auth());
  // Namespace and database are both selected, so the role is the only thing left to refuse.
  const auto viewer = dbs::Options()
                          .with_ns(std::make_shared<const std::string>("test"))
                          .with_db(std::make_shared<const std::string>("test"))
                          .with_auth(std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Viewer)));
  struct Refusal {
    std::string statement;
    // Points at the option sets above or at the fixture's opt_, which outlive the list.
    const dbs::Options* opt;
    std::string error;
  };
  // The expected errors follow the order of the checks: the right first, then the level or the
  // selected names, then the lookup. With nothing selected REMOVE PARAM names the namespace, which
  // is asked for before the database, and an index on an unknown table is reported as a missing
  // index.
  const std::vector<Refusal> cases = {
      {"REMOVE DATABASE a", &no_ns, "Specify a namespace to use"},
      {"REMOVE USER a ON NAMESPACE", &no_ns, "Specify a namespace to use"},
      {"REMOVE PARAM $a", &no_ns, "Specify a namespace to use"},
      {"REMOVE TOKEN a ON DATABASE", &no_db, "Specify a database to use"},
      {"REMOVE FUNCTION fn::a", &no_db, "Specify a database to use"},
      {"REMOVE ANALYZER a", &no_db, "Specify a database to use"},
      {"REMOVE MODEL ml::a<1.0.0>", &no_db, "Specify a database to use"},
      {"REMOVE TABLE a", &no_db, "Specify a database to use"},
      {"REMOVE INDEX ix ON a", &no_db, "Specify a database to use"},
      {"REMOVE TOKEN a ON ROOT", &opt_, "Invalid level 'ROOT'"},
      {"REMOVE USER a ON SCOPE s", &opt_, "Invalid level 'SCOPE s'"},
      {"REMOVE TABLE nothing", &opt_, "The table 'nothing' does not exist"},
      {"REMOVE INDEX nothing ON a", &opt_, "The index 'nothing' does not exist"},
      {"REMOVE INDEX ix ON nothing", &opt_, "The index 'ix' does not exist"},
      {"REMOVE NAMESPACE a", &viewer, "IAM error: Not enough permissions to perform this action"},
      {"REMOVE TABLE a", &viewer, "IAM error: Not enough permissions to perform this action"},
  };
  ASSERT_EQ(answer(kTables), "NONE");
  fill_neighbours();
  // One snapshot serves every case, since a refusal must leave the keys as they were; comparing
  // after each one pins a stray delete to its own statement.
  const std::set<kvs::Key> before = all_keys();
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.statement);
    const auto r = remove_with(c.statement, *c.opt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.error);
    EXPECT_EQ(all_keys(), before);
  }
}

TEST_F(RemoveTest, UndefinedNamesOfTheUncheckedKindsAnswerNone) {
  // These kinds delete by key without looking the definition up, and deleting an absent key
  // succeeds. Tables and indexes are left out because they must exist.
  for (const char* s : {"REMOVE NAMESPACE none_here", "REMOVE DATABASE none_here", "REMOVE USER none_here ON ROOT",
                        "REMOVE SCOPE none_here", "REMOVE EVENT none_here ON t", "REMOVE FIELD none_here ON t"}) {
    EXPECT_EQ(answer(s), "NONE") << s;
  }
  // A root user needs no namespace selected.
  EXPECT_TRUE(run_with("REMOVE USER none_here ON ROOT", dbs::Options().with_auth(opt_.auth())).has_value());
}

TEST_F(RemoveTest, TheNextStatementReadsTheDefinitionsAfresh) {
  ASSERT_EQ(answer(kTables), "NONE");
  // Listed (and cached) first, then removed in the same transaction.
  ASSERT_EQ(kvs::catalogue::list<kvs::def::Index>(*txn_->lock(), "test", "test", "a").value()->size(), 2u);
  // If the cached list survived the removal, the next listing would still count 2 instead of ix2
  // alone.
  ASSERT_EQ(answer("REMOVE INDEX ix ON a"), "NONE");
  EXPECT_EQ(kvs::catalogue::list<kvs::def::Index>(*txn_->lock(), "test", "test", "a").value()->size(), 1u);
  // Listing the fields fills the cache again after REMOVE INDEX emptied it, so REMOVE FIELD has a
  // cached list of its own to discard.
  ASSERT_EQ(kvs::catalogue::list<kvs::def::Field>(*txn_->lock(), "test", "test", "a").value()->size(), 1u);
  ASSERT_EQ(answer("REMOVE FIELD n ON a"), "NONE");
  EXPECT_TRUE(kvs::catalogue::list<kvs::def::Field>(*txn_->lock(), "test", "test", "a").value()->empty());
  // The records keep the removed field's values.
  EXPECT_EQ(stored_record("a", sql::Id{std::int64_t{1}}), "{ id: a:1, n: 1, tx: 'one' }");
}

TEST_F(RemoveTest, CachedTreesOfRemovedIndexesAreReleased) {
  ASSERT_EQ(answer(kTables), "NONE");
  file_tree("doc", "ft");
  file_tree("doc", "ft2");
  ASSERT_EQ(stores()->len(), 2u);
  // Only the trees of the named index may go, so the count falls from 2 to 1; REMOVE TABLE then
  // has to release what the table's remaining index still holds.
  ASSERT_EQ(answer("REMOVE INDEX ft ON doc"), "NONE");
  EXPECT_EQ(stores()->len(), 1u) << "ft2, whose name only begins alike, keeps its tree";
  ASSERT_EQ(answer("REMOVE TABLE doc"), "NONE");
  EXPECT_EQ(stores()->len(), 0u);

  fresh_transaction();
  ASSERT_EQ(answer(kTables), "NONE");
  // The registry was emptied above, so a tree is filed again to give the wider removal something
  // to release.
  file_tree("doc", "ft");
  ASSERT_EQ(answer("REMOVE DATABASE test"), "NONE");
  EXPECT_EQ(stores()->len(), 0u);

  fresh_transaction();
  ASSERT_EQ(answer(kTables), "NONE");
  file_tree("doc", "ft");
  ASSERT_EQ(answer("REMOVE NAMESPACE test"), "NONE");
  EXPECT_EQ(stores()->len(), 0u);
}

TEST_F(RemoveTest, AReadOnlyTransactionRefusesTheFirstDelete) {
  ASSERT_EQ(answer(kTables), "NONE");
  // The definitions must be committed for the read-only transaction to see them. Otherwise the
  // table and index removals would stop at a missing definition and never reach a delete.
  ASSERT_TRUE(txn_->lock()->commit().has_value());
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  EXPECT_EQ(answer("REMOVE DATABASE test"), "Couldn't write to a read only transaction");
  EXPECT_EQ(answer("REMOVE TABLE a"), "Couldn't write to a read only transaction");
  EXPECT_EQ(answer("REMOVE INDEX ix ON a"), "Couldn't write to a read only transaction");
  // The table can still be read, so the refused removals left its definition in place.
  EXPECT_TRUE(kvs::catalogue::get<kvs::def::Table>(*txn_->lock(), "test", "test", "a").has_value());
}

}  // namespace engine_eval_statements_remove_test
}  // namespace tolvane::test
