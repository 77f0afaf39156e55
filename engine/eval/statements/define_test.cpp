// DEFINE of namespaces, databases, functions, parameters, analyzers and models: the bytes each
// writes, the ids drawn, the parents created on demand, and what is left after each failing step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/eval/compute_delegates.h"
#include "engine/iam/signin.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_define_test {

// Takes ints so that character literals and numbers can stand in one list. Each is cut to eight
// bits, so an expected byte must lie within 0 to 255.
kvs::Val define_bytes(std::initializer_list<int> b) {
  kvs::Val out;
  for (int x : b) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}
// A bare literal passed here ends at its first zero byte. Keys with zeros inside are therefore
// handed over as std::string with an explicit length.
kvs::Val define_text(std::string_view s) { return kvs::Val(s.begin(), s.end()); }
kvs::Val define_cat(kvs::Val a, const kvs::Val& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each test runs its statements on the one open transaction, so a later statement and the checks
// see what the earlier ones wrote without a commit.
class DefineTest : public IterationTest {
 protected:
  // The base goes first, because opt_ is moved from and rebuilt here with the root owner's auth
  // added to what it already holds.
  void SetUp() override {
    IterationTest::SetUp();
    opt_ = std::move(opt_).with_auth(std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner)));
  }
  Result<sql::Value> run(const std::string& text) { return run_with(text, opt_); }
  // Runs the first statement of the text and ignores further ones. Text that does not parse, or is
  // no DEFINE, still returns a successful empty value, but the EXPECT before it has by then failed
  // the test.
  Result<sql::Value> run_with(const std::string& text, const dbs::Options& opt) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    if (!q) return sql::Value();
    const auto* s = std::get_if<sql::DefineStatement>(&static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
    EXPECT_NE(s, nullptr) << text;
    if (s == nullptr) return sql::Value();
    return eval::statement_compute(*s, dbs::Frame(ctx_, opt, *txn_));
  }
  // Takes the transaction's lock for the length of the call, so call it before holding a guard of
  // your own. A missing key gives nullopt, which tests compare against directly.
  std::optional<kvs::Val> stored(const kvs::Val& key) {
    auto g = txn_->lock();
    return g->get(key).value();
  }
  // Counts the keys of every kind, generator states included. The keys here begin with '/', 0x2F,
  // and so fall between the two bounds.
  std::size_t stored_count() {
    auto g = txn_->lock();
    return g->get_range(define_bytes({0}), define_bytes({0xFF})).value().size();
  }
  // Built by hand instead of parsed, which lets the test choose the hash and find the same text in
  // the stored definition.
  static sql::DefineModelStatement model(std::string version) {
    return sql::DefineModelStatement{"hash-as-given", sql::Ident{"cam_a"}, std::move(version), std::nullopt, {}};
  }
  Result<sql::Value> run_model(std::string version) {
    return eval::statement_compute(sql::DefineStatement(model(std::move(version))), dbs::Frame(ctx_, opt_, *txn_));
  }
  // Gives "ok" for a success, so that a statement which wrongly succeeds shows up as a plain text
  // mismatch and no error is read from a result without one.
  static std::string error_of(const Result<sql::Value>& r) { return r ? "ok" : r.error().to_string(); }
};

const kvs::Val kNsKey = define_cat(define_text("/!ns"), define_bytes({'t', 'e', 's', 't', 0}));
// The length is needed because the text has a zero in the middle: 7 bytes up to and including the
// first zero, then 8 more, makes 15. A wrong count would silently name another key.
const kvs::Val kDbKey = define_text(std::string("/*test\0!dbtest\0", 15));
const kvs::Val kNsIds = define_text("/!ni");

TEST_F(DefineTest, NamespacesTakeConsecutiveIdsFromTheStoreWideGenerator) {
  ASSERT_TRUE(run("DEFINE NAMESPACE test").has_value());
  EXPECT_EQ(stored(kNsKey), define_bytes({1, 1, 0, 1, 4, 't', 'e', 's', 't', 0}));
  EXPECT_EQ(stored(kNsIds), define_bytes({0, 1, 0, 0, 0}));
  ASSERT_TRUE(run("DEFINE NAMESPACE other COMMENT 'x'").has_value());
  EXPECT_EQ(stored(define_text(std::string("/!nsother\0", 10))),
            define_bytes({1, 1, 1, 1, 5, 'o', 't', 'h', 'e', 'r', 1, 1, 1, 'x'}));
  // Defined again: replaced whole, with a fresh id.
  ASSERT_TRUE(run("DEFINE NAMESPACE test").has_value());
  EXPECT_EQ(stored(kNsKey), define_bytes({1, 1, 2, 1, 4, 't', 'e', 's', 't', 0}));
  // Three statements drew 0, 1 and 2, and the state now reads 3. The id 0 that "test" held before
  // is not handed out again.
  EXPECT_EQ(stored(kNsIds), define_bytes({0, 3, 0, 0, 0}));
}

TEST_F(DefineTest, ANamespaceTakesTheLowestFreeIdOfAStoredState) {
  // The state has to be planted before the statement runs. It ends with 3, 5 and 9; the namespace
  // takes 3, and the state expected afterwards ends with 5 and 9.
  put_raw(kNsIds, define_bytes({1, 20, 0, 0, 0, 0, 0, 0, 0, 0x3A, 0x30, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 16, 0, 0, 0,
                                3, 0, 5, 0, 9, 0, 0, 0}));
  ASSERT_TRUE(run("DEFINE NAMESPACE test").has_value());
  EXPECT_EQ(stored(kNsKey), define_bytes({1, 1, 3, 1, 4, 't', 'e', 's', 't', 0}));
  EXPECT_EQ(stored(kNsIds), define_bytes({1, 18, 0, 0, 0, 0, 0, 0, 0, 0x3A, 0x30, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 16,
                                          0, 0, 0, 5, 0, 9, 0, 0, 0}));
}

TEST_F(DefineTest, DatabasesCountIdsWithinANamespaceThatHasOne) {
  // Defined explicitly so that it has an id. Under a namespace made on demand the database would
  // get none, as the next test shows.
  ASSERT_TRUE(run("DEFINE NAMESPACE test").has_value());
  ASSERT_TRUE(run("DEFINE DATABASE test").has_value());
  EXPECT_EQ(stored(kDbKey), define_bytes({1, 1, 0, 1, 4, 't', 'e', 's', 't', 0, 0}));
  EXPECT_EQ(stored(define_bytes({0x2F, 0x2B, 0, 0, 0, 0, 0x21, 0x64, 0x69})), define_bytes({0, 1, 0, 0, 0}));
  ASSERT_TRUE(run("DEFINE DATABASE test CHANGEFEED 1h").has_value());
  // The second definition takes id 1 in place of 0. One hour is 3600 seconds, 0x0E10, which
  // appears low byte first as 0x10, 0x0E.
  EXPECT_EQ(stored(kDbKey), define_bytes({1, 1, 1, 1, 4, 't', 'e', 's', 't', 0, 1, 1, 0xFB, 0x10, 0x0E, 0}));
}

TEST_F(DefineTest, ADatabaseOfANamespaceCreatedOnDemandHasNoId) {
  ASSERT_TRUE(run("DEFINE DATABASE test").has_value());
  // Compared with a namespace that has an id, the second byte is 0 instead of 1 and the id byte
  // after it is absent.
  EXPECT_EQ(stored(kNsKey), define_bytes({1, 0, 1, 4, 't', 'e', 's', 't', 0}));
  EXPECT_EQ(stored(kDbKey), define_bytes({1, 0, 1, 4, 't', 'e', 's', 't', 0, 0}));
  EXPECT_EQ(stored_count(), 2u);  // no generator state either
}

TEST_F(DefineTest, AGivenIdIsStoredAndNoGeneratorIsTouched) {
  sql::DefineNamespaceStatement ns{7, sql::Ident{"test"}, std::nullopt};
  ASSERT_TRUE(eval::statement_compute(sql::DefineStatement(ns), dbs::Frame(ctx_, opt_, *txn_)).has_value());
  EXPECT_EQ(stored(kNsKey), define_bytes({1, 1, 7, 1, 4, 't', 'e', 's', 't', 0}));
  // No value under this key shows that the generator was not even started, since drawing one id
  // would have left a state behind.
  EXPECT_EQ(stored(kNsIds), std::nullopt);
}

TEST_F(DefineTest, DatabaseLevelKindsCreateTheirParentsUnlessStrict) {
  ASSERT_TRUE(run("DEFINE FUNCTION fn::greet($n: string) { RETURN $n; }").has_value());
  EXPECT_EQ(stored(kNsKey), define_bytes({1, 0, 1, 4, 't', 'e', 's', 't', 0}));
  EXPECT_EQ(stored(kDbKey), define_bytes({1, 0, 1, 4, 't', 'e', 's', 't', 0, 0}));
  // The three keys are the namespace, the database and the function itself.
  EXPECT_EQ(stored_count(), 3u);

  dbs::Options strict = opt_;
  strict.set_strict(true);
  // "test" exists by now, so strict mode would accept it. A namespace that was not defined is
  // selected to make each statement fail at its first parent.
  strict.set_ns(std::make_shared<const std::string>("room_north"));
  for (const char* text : {"DEFINE FUNCTION fn::a() { RETURN 1; }", "DEFINE PARAM $p VALUE 1",
                           "DEFINE ANALYZER az TOKENIZERS blank", "DEFINE DATABASE other"}) {
    EXPECT_EQ(error_of(run_with(text, strict)), "The namespace 'room_north' does not exist") << text;
  }
  EXPECT_EQ(stored_count(), 3u);
}

TEST_F(DefineTest, TheSelectionIsCheckedBeforeAnythingIsTouched) {
  dbs::Options no_ns = opt_;
  no_ns.set_ns(nullptr);
  // The database is cleared too, yet the error expected for no_ns names the namespace: that one is
  // checked first.
  no_ns.set_db(nullptr);
  dbs::Options no_db = opt_;
  no_db.set_db(nullptr);
  struct Case {
    const dbs::Options* opt;
    const char* text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {&no_ns, "DEFINE DATABASE d", "Specify a namespace to use"},
      {&no_ns, "DEFINE FUNCTION fn::a() { RETURN 1; }", "Specify a namespace to use"},
      {&no_db, "DEFINE FUNCTION fn::a() { RETURN 1; }", "Specify a database to use"},
      {&no_db, "DEFINE PARAM $p VALUE 1", "Specify a database to use"},
      {&no_db, "DEFINE ANALYZER az", "Specify a database to use"},
  };
  {
    auto g = txn_->lock();
    // A marker entry, whose content does not matter. It is still there after the refusals, which
    // shows that they came before the step that empties the cache.
    kvs::tx_cache_set(g->cache(), define_bytes({'c'}), kvs::CacheEntry(kvs::entry::IdGenerator{}));
  }
  for (const Case& c : cases) EXPECT_EQ(error_of(run_with(c.text, *c.opt)), c.error) << c.text;
  // Models are built by hand, so this case cannot join the table of texts above.
  EXPECT_EQ(error_of(eval::statement_compute(sql::DefineStatement(model("1.0.0")), dbs::Frame(ctx_, no_db, *txn_))),
            "Specify a database to use");
  EXPECT_EQ(stored_count(), 0u);
  auto g = txn_->lock();
  EXPECT_TRUE(kvs::tx_cache_get(g->cache(), define_bytes({'c'})).has_value());
  // DEFINE NAMESPACE needs no selection.
  g.unlock();
  EXPECT_TRUE(run_with("DEFINE NAMESPACE test", no_ns).has_value());
}

TEST_F(DefineTest, AFailureAfterTheClaimLeavesTheCacheEmpty) {
  {
    auto g = txn_->lock();
    kvs::tx_cache_set(g->cache(), define_bytes({'c'}), kvs::CacheEntry(kvs::entry::IdGenerator{}));
  }
  dbs::Options strict = opt_;
  strict.set_strict(true);
  // The selection is valid, so the statement gets past that check and fails on the missing
  // namespace. By then the marker entry is gone, unlike after a selection error.
  EXPECT_EQ(error_of(run_with("DEFINE ANALYZER az", strict)), "The namespace 'test' does not exist");
  auto g = txn_->lock();
  EXPECT_FALSE(kvs::tx_cache_get(g->cache(), define_bytes({'c'})).has_value());
}

TEST_F(DefineTest, AParameterStoresItsComputedValue) {
  ASSERT_TRUE(run("DEFINE PARAM $total VALUE 1 + 2 COMMENT 'sum'").has_value());
  auto g = txn_->lock();
  auto param = kvs::catalogue::get<kvs::def::Param>(*g, "test", "test", "total");
  ASSERT_TRUE(param.has_value()) << param.error().to_string();
  // The stored value is the result 3, not the expression 1 + 2.
  EXPECT_EQ(param->value, sql::Value(3));
  EXPECT_EQ(param->comment, sql::Strand{"sum"});
}

TEST_F(DefineTest, AParameterWhoseValueFailsWritesNothing) {
  EXPECT_EQ(error_of(run("DEFINE PARAM $p VALUE { THROW 'no value' }")), "An error occurred: no value");
  // Zero keys means that the value is computed before the parents are created: neither the
  // namespace nor the database was left behind.
  EXPECT_EQ(stored_count(), 0u);
}

TEST_F(DefineTest, AnalyzersAndModelsAreStoredAsGiven) {
  ASSERT_TRUE(run("DEFINE ANALYZER plain").has_value());
  const kvs::Val az_key = define_text(std::string("/*test\0*test\0!azplain\0", 22));
  EXPECT_EQ(stored(az_key), define_bytes({1, 1, 5, 'p', 'l', 'a', 'i', 'n', 0, 0, 0}));
  ASSERT_TRUE(run("DEFINE ANALYZER plain FILTERS snowball(turkish), edgengram(2,10)").has_value());
  // The same key now holds the new definition, so the second statement replaced the first instead
  // of being refused.
  EXPECT_EQ(stored(az_key), define_bytes({1, 1, 5, 'p', 'l', 'a', 'i', 'n', 0, 1, 2, 1, 4, 1, 16, 1, 1, 2, 10, 0}));

  ASSERT_TRUE(run_model("1.0.0").has_value());
  ASSERT_TRUE(run_model("2.0.0").has_value());
  ASSERT_TRUE(run_model("2.0.0").has_value());
  auto g = txn_->lock();
  auto models = kvs::catalogue::list<kvs::def::Model>(*g, "test", "test");
  ASSERT_TRUE(models.has_value());
  // Three statements leave two models: another version is an entry of its own, while 2.0.0 defined
  // twice overwrites itself.
  ASSERT_EQ((*models)->size(), 2u);
  EXPECT_EQ((*models)->at(0).version, "1.0.0");
  EXPECT_EQ((*models)->at(1).version, "2.0.0");
  EXPECT_EQ((*models)->at(1).hash, "hash-as-given");
}

TEST_F(DefineTest, AReadOnlyTransactionRefusesTheFirstWrite) {
  {
    // The inner block releases the guard before txn_ is replaced, so that it does not outlive the
    // transaction it locks.
    auto g = txn_->lock();
    ASSERT_TRUE(g->cancel().has_value());
  }
  // The second argument, false, asks for a transaction that cannot write.
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  EXPECT_EQ(error_of(run("DEFINE NAMESPACE test")), "Couldn't write to a read only transaction");
  EXPECT_EQ(error_of(run("DEFINE FUNCTION fn::a() { RETURN 1; }")), "Couldn't write to a read only transaction");
}

TEST_F(DefineTest, TokensAndUsersGoUnderTheKeyOfTheirLevel) {
  struct Case {
    const char* text;
    std::string key;
  };
  // The cases share one transaction, so later ones find the parents that the first created. Mind
  // the \xB1 escape when changing the scope name: a name starting with a hex digit, such as "a",
  // would be read as part of it.
  const std::vector<Case> cases = {
      {"DEFINE TOKEN tk ON NAMESPACE TYPE HS512 VALUE 'a'", std::string("/*test\0!tktk\0", 13)},
      {"DEFINE TOKEN tk ON DATABASE TYPE HS512 VALUE 'b'", std::string("/*test\0*test\0!tktk\0", 19)},
      {"DEFINE TOKEN tk ON SCOPE viewer TYPE HS512 VALUE 'c'",
       std::string("/*test\0*test\0\xB1viewer\0!tktk\0", 27)},
      {"DEFINE USER person_one ON ROOT PASSHASH 'h' ROLES OWNER", std::string("/!usperson_one\0", 15)},
      {"DEFINE USER person_one ON NAMESPACE", std::string("/*test\0!usperson_one\0", 21)},
      {"DEFINE USER person_one ON DATABASE", std::string("/*test\0*test\0!usperson_one\0", 27)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(run(c.text).has_value()) << c.text;
    EXPECT_TRUE(stored(define_text(c.key)).has_value()) << c.text;
  }
  // The scope a token needed was made with a random code of its own, never an empty one.
  auto g = txn_->lock();
  auto scope = kvs::catalogue::get<kvs::def::Scope>(*g, "test", "test", "viewer");
  ASSERT_TRUE(scope.has_value());
  EXPECT_EQ(scope->code.size(), 128u);
  // A scope made on demand has no session length; the strict scope test relies on this difference.
  EXPECT_EQ(scope->session, std::nullopt);
  auto user = kvs::catalogue::get<kvs::def::RootUser>(*g, "person_one");
  ASSERT_TRUE(user.has_value());
  // The PASSHASH text is stored as it was given, without being hashed again.
  EXPECT_EQ(user->hash, "h");
}

TEST_F(DefineTest, LevelsATokenOrUserCannotHaveAreRefusedBeforeTheClaim) {
  {
    auto g = txn_->lock();
    kvs::tx_cache_set(g->cache(), define_bytes({'c'}), kvs::CacheEntry(kvs::entry::IdGenerator{}));
  }
  EXPECT_EQ(error_of(run("DEFINE TOKEN tk ON ROOT TYPE HS512 VALUE 'a'")), "Invalid level 'ROOT'");
  sql::DefineUserStatement user;
  user.name = sql::Ident{"person_one"};
  // A scope level is set directly on the statement to reach the check for users.
  user.base = sql::Base::Sc{sql::Ident{"viewer"}};
  EXPECT_EQ(error_of(eval::statement_compute(sql::DefineStatement(user), dbs::Frame(ctx_, opt_, *txn_))),
            "Invalid level 'SCOPE viewer'");
  EXPECT_EQ(stored_count(), 0u);
  auto g = txn_->lock();
  EXPECT_TRUE(kvs::tx_cache_get(g->cache(), define_bytes({'c'})).has_value());
}

TEST_F(DefineTest, AStrictScopeTokenNeedsItsScope) {
  // Run without strict mode, this creates the namespace as well, so that the strict token below
  // can fail on nothing but its scope.
  ASSERT_TRUE(run("DEFINE DATABASE test").has_value());
  dbs::Options strict = opt_;
  strict.set_strict(true);
  EXPECT_EQ(error_of(run_with("DEFINE TOKEN tk ON SCOPE viewer TYPE HS512 VALUE 'c'", strict)),
            "The scope 'viewer' does not exist");
  ASSERT_TRUE(run_with("DEFINE SCOPE viewer SESSION 1h", strict).has_value());
  ASSERT_TRUE(run_with("DEFINE TOKEN tk ON SCOPE viewer TYPE HS512 VALUE 'c'", strict).has_value());
  auto g = txn_->lock();
  auto scope = kvs::catalogue::get<kvs::def::Scope>(*g, "test", "test", "viewer");
  ASSERT_TRUE(scope.has_value());
  // Had the token made the scope anew, the session of 1h would be gone, as one made on demand has
  // none.
  EXPECT_TRUE(scope->session.has_value()) << "the token leaves a defined scope as it was";
}

}  // namespace engine_eval_statements_define_test
}  // namespace tolvane::test
