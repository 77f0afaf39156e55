// INFO: which level each selection allows, the user's level taken from the selection, names keyed
// by their identifier text in byte order, and no secret or signing code in any text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/err/within_memory.h"
#include "engine/eval/compute_delegates.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/statements/info.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/statement_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_info_test {

// Runs INFO statements and compares each answer with the exact text expected. Statements reach the
// engine in two ways: info() hands a statement built in C++ straight to statement_compute under
// options the test picks, while answer() and run() take query text. What a test defines through
// answer() is what its later INFO calls read back. The budget test stands apart, with a store of
// its own and a memory limit around each query.
class InfoTest : public StatementTest {
 protected:
  // Starts from default options, so a null ns or db stays unselected. The two are set
  // independently, which makes a database without a namespace possible.
  static dbs::Options selecting(const char* ns, const char* db, std::shared_ptr<const iam::Auth> auth) {
    dbs::Options opt;
    if (ns) opt = std::move(opt).with_ns(std::make_shared<const std::string>(ns));
    if (db) opt = std::move(opt).with_db(std::make_shared<const std::string>(db));
    return std::move(opt).with_auth(std::move(auth));
  }
  // Only the options vary between calls; the context and the transaction are the fixture's. A
  // value and an error both come back as plain text, so one table of cases can hold either.
  std::string info(const sql::InfoStatement& s, const dbs::Options& opt) {
    auto r = eval::statement_compute(s, dbs::Frame(ctx_, opt, *txn_));
    return r ? sql::display(*r) : r.error().to_string();
  }
};

TEST_F(InfoTest, EachLevelNeedsItsSelection) {
  const auto none = selecting(nullptr, nullptr, opt_.auth());
  const auto ns_only = selecting("test", nullptr, opt_.auth());
  // A database with no namespace: the cases run under it show that the namespace is asked for
  // first.
  const auto db_only = selecting(nullptr, "test", opt_.auth());
  using I = sql::InfoStatement;
  struct Case {
    I statement;
    // Points at the locals above or at the fixture's opt_, which outlive the table of cases.
    const dbs::Options* opt;
    std::string answer;
  };
  // A User without a base takes its level from the selection: root with nothing selected, the
  // namespace with only that, the database with both. A missing user is an error, but a scope or
  // table that was never defined answers with empty lists.
  const std::vector<Case> cases = {
      {I(I::Root{}), &none, "{ namespaces: {  }, users: {  } }"},
      {I(I::Ns{}), &none, "Specify a namespace to use"},
      {I(I::Db{}), &ns_only, "Specify a database to use"},
      {I(I::Sc{sql::Ident{"viewer"}}), &ns_only, "Specify a database to use"},
      {I(I::Tb{sql::Ident{"reading"}}), &none, "Specify a namespace to use"},
      {I(I::Tb{sql::Ident{"reading"}}), &ns_only, "Specify a database to use"},
      {I(I::User{sql::Ident{"nobody"}, sql::Base(sql::Base::Root{})}), &db_only, "Specify a namespace to use"},
      {I(I::User{sql::Ident{"nobody"}, std::nullopt}), &db_only, "Specify a namespace to use"},
      {I(I::User{sql::Ident{"nobody"}, sql::Base(sql::Base::Db{})}), &ns_only, "Specify a database to use"},
      {I(I::User{sql::Ident{"nobody"}, sql::Base(sql::Base::Sc{sql::Ident{"viewer"}})}), &opt_,
       "Invalid level 'SCOPE viewer'"},
      {I(I::User{sql::Ident{"nobody"}, std::nullopt}), &none, "The root user 'nobody' does not exist"},
      {I(I::User{sql::Ident{"nobody"}, std::nullopt}), &ns_only,
       "The user 'nobody' does not exist in the namespace 'test'"},
      {I(I::User{sql::Ident{"nobody"}, std::nullopt}), &opt_, "The user 'nobody' does not exist in the database 'test'"},
      {I(I::Sc{sql::Ident{"never_defined"}}), &opt_, "{ tokens: {  } }"},
      {I(I::Tb{sql::Ident{"never_defined"}}), &opt_,
       "{ events: {  }, fields: {  }, indexes: {  }, lives: {  }, tables: {  } }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(info(c.statement, *c.opt), c.answer);
  }
}

TEST_F(InfoTest, TheUserLevelFollowsTheSelection) {
  // One name at three levels, each with its own role, so the role in the answer tells which
  // definition was read.
  ASSERT_EQ(answer("DEFINE USER person_one ON ROOT PASSHASH 'h1' ROLES OWNER; "
                   "DEFINE USER person_one ON NAMESPACE PASSHASH 'h2' ROLES EDITOR; "
                   "DEFINE USER person_one ON DATABASE PASSHASH 'h3' ROLES VIEWER"),
            "NONE");
  // With no base given, this one statement is run under all three selections below.
  const sql::InfoStatement s(sql::InfoStatement::User{sql::Ident{"person_one"}, std::nullopt});
  // The outer quotes are there because the answer is a string value, shown as such; the stored
  // hash 'h1' gives way to the redacted mark.
  EXPECT_EQ(info(s, selecting(nullptr, nullptr, opt_.auth())),
            "\"DEFINE USER person_one ON ROOT PASSHASH '[REDACTED]' ROLES OWNER\"");
  EXPECT_EQ(info(s, selecting("test", nullptr, opt_.auth())),
            "\"DEFINE USER person_one ON NAMESPACE PASSHASH '[REDACTED]' ROLES EDITOR\"");
  EXPECT_EQ(info(s, opt_), "\"DEFINE USER person_one ON DATABASE PASSHASH '[REDACTED]' ROLES VIEWER\"");
}

TEST_F(InfoTest, NoSecretOrCodeReachesTheTexts) {
  ASSERT_EQ(answer("DEFINE USER person_one ON DATABASE PASSWORD 'pass_one' ROLES OWNER; "
                   "DEFINE TOKEN tk_db ON DATABASE TYPE HS512 VALUE 'secret_db'; "
                   "DEFINE TOKEN tk_sc ON SCOPE viewer TYPE HS512 VALUE 'secret_sc'; DEFINE NAMESPACE test;"
                   "DEFINE TOKEN tk_ns ON NAMESPACE TYPE HS512 VALUE 'secret_ns'"),
            "NONE");
  // The lock is a temporary that ends with this statement, so it is not held while answer() runs
  // below.
  const auto user = kvs::catalogue::get<kvs::def::DatabaseUser>(*txn_->lock(), "test", "test", "person_one").value();
  const auto scope = kvs::catalogue::get<kvs::def::Scope>(*txn_->lock(), "test", "test", "viewer").value();
  // The four answers are joined so that each secret is looked for in every one of them.
  std::string all;
  for (const char* s : {"INFO FOR NAMESPACE", "INFO FOR DATABASE", "INFO FOR SCOPE viewer", "INFO FOR USER person_one"})
    all += answer(s) + "\n";
  // The hash and the two codes are not written in this test, so they are taken from the stored
  // definitions.
  for (const std::string& secret : {std::string("pass_one"), std::string("secret_db"), std::string("secret_sc"),
                                    std::string("secret_ns"), user.hash, user.code, scope.code}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
  // Guards against passing on blank or failed answers: the scope's token must be listed by name
  // while its value is not.
  EXPECT_NE(all.find("tk_sc"), std::string::npos);
  // The stored definitions keep their secrets.
  EXPECT_FALSE(user.hash.empty());
}

TEST_F(InfoTest, EntriesAreKeyedByIdentifierTextInByteOrder) {
  // Defined out of order on purpose; `123` and `a-b` are names that need backticks.
  ASSERT_EQ(answer("DEFINE TABLE abc; DEFINE TABLE `123`; DEFINE TABLE Zed; DEFINE TABLE _a; DEFINE TABLE `a-b`"), "NONE");
  auto r = run("INFO FOR DATABASE");
  ASSERT_TRUE(r.has_value());
  // A reference into r, which has to stay alive while the keys are read.
  const auto& tables = std::get<sql::Object>(std::get<sql::Object>(*r).entries.at("tables")).entries;
  std::vector<std::string> keys;
  for (const auto& [k, v] : tables) keys.push_back(k);
  // The first bytes decide: Z is 0x5A, _ is 0x5F, the backtick 0x60 and a is 0x61. Quoted names
  // therefore sort by their backtick, between _a and abc, and not by the character inside it.
  EXPECT_EQ(keys, (std::vector<std::string>{"Zed", "_a", "`123`", "`a-b`", "abc"}));
}

// An entry key is the name as the listing shows it: a backslash in it stays single, a backtick is
// escaped; the definition's text doubles the backslash, so that it reads back.
TEST_F(InfoTest, ABackslashInANameIsListedOnce) {
  // C++ halves the backslashes first, so the query itself reads a\b, x\y and i\x, and the event's
  // name is e followed by an escaped backtick.
  ASSERT_EQ(answer("DEFINE TABLE ⟨a\\b⟩; DEFINE FIELD ⟨x\\y⟩ ON ⟨a\\b⟩; DEFINE INDEX ⟨i\\x⟩ ON ⟨a\\b⟩ FIELDS n;"
                   "DEFINE EVENT `e\\`` ON ⟨a\\b⟩ THEN 1"),
            "NONE");
  // Gives each entry as "key = definition", so that both spellings of a name are checked together.
  const auto keys = [&](std::string_view text, std::string_view kind) {
    auto r = run(text);
    EXPECT_TRUE(r.has_value());
    std::vector<std::string> out;
    // A lambda that returns a value cannot use ASSERT, so a failed query is recorded above and
    // yields an empty list here.
    if (!r) return out;
    for (const auto& [k, v] : std::get<sql::Object>(std::get<sql::Object>(*r).entries.at(std::string(kind))).entries) {
      out.push_back(k + " = " + std::get<sql::Strand>(v.variant()).value);
    }
    return out;
  };
  // After C++ unescaping, the key holds one backslash and the definition two.
  EXPECT_EQ(keys("INFO FOR DATABASE", "tables"),
            std::vector<std::string>{"`a\\b` = DEFINE TABLE `a\\\\b` SCHEMALESS PERMISSIONS NONE"});
  EXPECT_EQ(keys("INFO FOR TABLE ⟨a\\b⟩", "fields"),
            std::vector<std::string>{"`x\\y` = DEFINE FIELD `x\\\\y` ON `a\\\\b` PERMISSIONS FULL"});
  EXPECT_EQ(keys("INFO FOR TABLE ⟨a\\b⟩", "indexes"),
            std::vector<std::string>{"`i\\x` = DEFINE INDEX `i\\\\x` ON `a\\\\b` FIELDS n"});
  // The backtick is escaped in the key and in the text alike. The event was defined without WHEN,
  // and its text shows WHEN true.
  EXPECT_EQ(keys("INFO FOR TABLE ⟨a\\b⟩", "events"),
            std::vector<std::string>{"`e\\`` = DEFINE EVENT `e\\`` ON `a\\\\b` WHEN true THEN 1"});
}

// A parameter defined within a budget is listed within it too: each text is written from the
// listed definition, not from copies of it.
TEST(InfoBudget, ALargeParameterIsListedWithinTheBudgetThatDefinedIt) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  QueryStore store;
  // Each query gets a whole budget of its own; what the DEFINE used is not charged to the INFO.
  const auto at_budget = [&](std::string_view text) {
    return err::within_budget(kMiB, [&] { return store.last(text); });
  };
  // The value is 200,000 characters, so 1,048,576 bytes have room for about five copies of it.
  const Result<sql::Value> defined = at_budget("DEFINE PARAM $big VALUE string::repeat('p', 200000)");
  ASSERT_TRUE(defined.has_value()) << defined.error().to_string();
  const Result<sql::Value> listed = at_budget("INFO FOR DB");
  ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
  const auto& params = std::get<sql::Object>(std::get<sql::Object>(*listed).entries.at("params"));
  const auto& text = std::get<sql::Strand>(params.entries.at("big")).value;
  // On failure only the first 60 characters are printed, not the whole text.
  EXPECT_TRUE(text.starts_with("DEFINE PARAM $big VALUE 'ppp")) << text.substr(0, 60);
  // The listed text holds the whole value plus the words around it, so it must be longer than the
  // value alone.
  EXPECT_GT(text.size(), 200000U);
  // What the budget refuses is still refused: a parameter past it is never defined.
  const Result<sql::Value> refused = at_budget("DEFINE PARAM $huge VALUE string::repeat('p', 1000000)");
  // The bare text, 1,000,000 characters, would be under 1,048,576 bytes, yet the statement is
  // refused.
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Record or value is too large");
}

}  // namespace engine_eval_statements_info_test
}  // namespace tolvane::test
