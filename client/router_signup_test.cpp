/*
 * Drives sign-up to a scope through route_request, against a store in a temporary folder and with
 * no router thread. A test first writes a scope definition straight into the database n/d, then
 * sends a Signup request whose credentials both pick the scope and feed its SIGNUP expression. The
 * reply carries the token or the error, while the effect on the connection is read from the
 * session in the fixture's state. That state lives through the whole test, so a later request sees
 * what an earlier one left.
 */
#include "client/router_signup.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/router_dispatch.h"
#include "engine/dbs/datastore.h"
#include "engine/iam/token_issue.h"
#include "engine/key/database.h"
#include "engine/key/root.h"
#include "engine/rt/memory_account.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/stored/definitions.h"
#include "engine/syn/frame/entries.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_router_signup_test {

sql::Value strand(const char* s) { return sql::Value(sql::Strand{s}); }

// Test tokens are read back with the same alphabet they were written in.
std::string base64url_decode(std::string_view text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The buffer is not cleared between bytes: bits already written out move up and the 0xff mask
  // hides them, and unsigned arithmetic may drop them off the top.
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    // The place of a character in the alphabet is its 6-bit value. The text must hold characters
    // of the alphabet only, without '=' padding, since find gives npos for others and that would
    // set every bit.
    buffer = buffer << 6 | static_cast<unsigned>(kAlphabet.find(c));
    bits += 6;
    // At most 6 bits are left over from earlier characters, so one more makes at most 12 and a
    // single byte can be ready. For "QQ", 16 and 16 give 1040 in 12 bits; shifted right by 4 that
    // is 65, the letter A, and the 4 spare bits are dropped.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(buffer >> bits & 0xff);
    }
  }
  return out;
}

// Starting with one empty part keeps back() valid from the first character. Empty parts are kept,
// so "a.b." gives three parts, the last one empty, and an empty text gives one.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == sep) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

class Signup : public ::testing::Test {
 protected:
  // Opens the datastore directly, without the start-up steps of router_task. A failed ASSERT here
  // makes the test framework skip the test body, so no test runs on a null datastore.
  void SetUp() override {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    ASSERT_TRUE(ds.has_value());
    state_.datastore = std::move(*ds);
  }

  // Stores the scope that `definition` (a DEFINE SCOPE statement) describes, in n/d.
  sql::DefineScopeStatement define(const char* definition) {
    // The statement is parsed but not executed: its definition is encoded and stored by hand. The
    // definition has to hold a DEFINE SCOPE first, as std::get throws on another kind of
    // statement.
    auto query = syn::parse_query(definition);
    EXPECT_TRUE(query.has_value()) << definition;
    auto& define = std::get<sql::DefineStatement>(query->value.statements.at(0));
    auto scope = std::get<sql::DefineScopeStatement>(define);
    auto tx = state_.datastore->transaction(true);
    EXPECT_TRUE(tx.has_value());
    auto key = key::DatabaseScope{"n", "d", scope.name.value}.encode();
    EXPECT_TRUE(tx->set(*key, sql::stored::scope_definition_to_bytes(scope).value()).has_value());
    // scope_signup reads the scope in a transaction of its own, so the definition must be
    // committed before a sign-up can find it.
    EXPECT_TRUE(tx->commit().has_value());
    // The caller gets the same definition that was stored, with the code that signs the scope's
    // tokens, and can check a signature against it.
    return scope;
  }

  RouteReply signup(sql::Object credentials) {
    std::vector<sql::Value> values;
    values.emplace_back(std::move(credentials));
    return route_request(state_, RouterRequest{0, RequestMethod::Signup, RequestParams::from_values(std::move(values))});
  }

  // The keys are kept exactly as given, which lets a test choose their case. A key given twice
  // keeps its last value.
  static sql::Object creds(std::vector<std::pair<const char*, sql::Value>> entries) {
    sql::Object o;
    for (auto& [k, v] : entries) o.entries.insert_or_assign(k, std::move(v));
    return o;
  }

  // Members are destroyed in reverse order, so the folder is declared first: the datastore in the
  // state is released before the folder goes.
  test::TempDir dir_;
  RouterState state_;
};

TEST_F(Signup, CreatesTheRecordSignsTheTokenAndBecomesTheScopeSession) {
  const auto scope = define("DEFINE SCOPE account SIGNUP (CREATE user SET email = $email)");
  const std::int64_t before = iam::token_clock_now();
  // NS, DB and SC pick the scope, and the whole object then becomes the variables of the
  // expression, which is how $email gets its value.
  auto reply = signup(creds({{"NS", strand("n")}, {"DB", strand("d")}, {"SC", strand("account")},
                             {"email", strand("ann@example.com")}}));
  ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
  const std::string token = std::get<sql::Strand>(std::get<sql::Value>(*reply).variant()).value;

  const auto parts = split(token, '.');
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(base64url_decode(parts[0]), R"({"typ":"JWT","alg":"HS512"})");
  const std::string payload = base64url_decode(parts[1]);
  EXPECT_TRUE(payload.starts_with(R"({"iat":)")) << payload;
  EXPECT_NE(payload.find(R"("iss":"RereraRE")"), std::string::npos) << payload;
  // The text stops after "user:" because the record's id is generated by the CREATE and differs
  // from run to run.
  EXPECT_NE(payload.find(R"("NS":"n","DB":"d","SC":"account","ID":"user:)"), std::string::npos) << payload;

  // Signed with the scope's code and with nothing else.
  const std::string signed_part = parts[0] + "." + parts[1];
  // An HMAC with SHA-512 is 64 bytes long, and len receives the count written.
  unsigned char mac[64];
  unsigned int len = 0;
  HMAC(EVP_sha512(), scope.code.data(), static_cast<int>(scope.code.size()),
       reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(), mac, &len);
  EXPECT_EQ(parts[2], iam::base64url_encode(std::string_view(reinterpret_cast<const char*>(mac), len)));

  const auto& session = state_.session;
  EXPECT_EQ(session.ns, "n");
  EXPECT_EQ(session.db, "d");
  EXPECT_EQ(session.sc, "account");
  ASSERT_TRUE(session.sd.has_value());
  // Points into the live session, so it may be used only until the Invalidate below clears
  // session.sd.
  const auto* record = std::get_if<sql::Thing>(&session.sd->variant());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->tb, "user");
  ASSERT_TRUE(session.exp.has_value());
  // A scope without a SESSION clause gets one hour. The expiry is taken between the two clock
  // readings, so these bounds hold however slow the request is.
  EXPECT_GE(*session.exp, before + 3600);
  EXPECT_LE(*session.exp, iam::token_clock_now() + 3600);
  EXPECT_EQ(session.auth->actor.res.id, sql::display(*record));
  EXPECT_EQ(session.auth->actor.res.level, iam::Level(iam::Level::Scope{"n", "d", "account"}));
  EXPECT_TRUE(session.auth->actor.roles.empty());
  ASSERT_TRUE(session.tk.has_value());
  const auto& claims = std::get<sql::Object>(session.tk->variant()).entries;
  EXPECT_EQ(claims.at("ID"), strand(sql::display(*record).c_str()));
  EXPECT_EQ(claims.at("SC"), strand("account"));
  EXPECT_FALSE(claims.contains("TK"));

  // The record was created by the SIGNUP expression, with the credentials as its parameters.
  auto stored = state_.datastore->execute("SELECT email FROM user", session.with_ns("n").with_db("d"), std::nullopt);
  ASSERT_TRUE(stored.has_value());

  // Invalidate keeps where the session points and when it ends, and drops who it is.
  const auto exp = session.exp;
  // The expiry was copied beforehand because `session` refers to the state that this request
  // changes.
  ASSERT_TRUE(route_request(state_, RouterRequest{0, RequestMethod::Invalidate, {}}).has_value());
  EXPECT_EQ(session.ns, "n");
  EXPECT_EQ(session.db, "d");
  EXPECT_EQ(session.exp, exp);
  EXPECT_FALSE(session.tk || session.sc || session.sd);
  EXPECT_TRUE(session.auth->actor.is_anonymous());
}

TEST_F(Signup, SessionDurationSetsTheExpiry) {
  define("DEFINE SCOPE account SESSION 2h SIGNUP (CREATE user)");
  const std::int64_t before = iam::token_clock_now();
  // Each key is looked up on its own, upper case first and then lower case, so one request may mix
  // the two.
  auto reply = signup(creds({{"ns", strand("n")}, {"DB", strand("d")}, {"sc", strand("account")}}));
  ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
  ASSERT_TRUE(state_.session.exp.has_value());
  EXPECT_GE(*state_.session.exp, before + 7200);
  EXPECT_LE(*state_.session.exp, iam::token_clock_now() + 7200);
}

// Every failure answers one text, so that no answer tells which scopes exist or how one signs up:
// a missing scope as one without SIGNUP, a failing clause as one giving no record.
TEST_F(Signup, FailuresLeaveTheSessionAsItWas) {
  define("DEFINE SCOPE nosignup");
  define("DEFINE SCOPE fails SIGNUP (CREATE user:one, user:one)");
  // Both elements are record ids, so it is their number that makes this value no single record.
  define("DEFINE SCOPE two SIGNUP [user:a, user:b]");
  define("DEFINE SCOPE plain SIGNUP 42");
  struct Case {
    const char* name;
    sql::Object credentials;
    std::string error;
  };
  auto at = [](const char* sc) {
    return creds({{"NS", strand("n")}, {"DB", strand("d")}, {"SC", strand(sc)}});
  };
  auto with_param = at("fails");
  // The other keys are valid. The parameter fails the check for computed values, which comes
  // before the scope lookup and returns its own error.
  with_param.entries.insert_or_assign("x", sql::Value(sql::Param{sql::Ident{"y"}}));
  const std::vector<Case> cases = {
      {"no scope key", creds({{"NS", strand("n")}, {"DB", strand("d")}}), "There was a problem with signing up"},
      {"not computed", with_param, "Found a non-computed value where they are not allowed"},
      {"unknown scope", at("missing"), "There was a problem with signing up"},
      {"no SIGNUP", at("nosignup"), "There was a problem with signing up"},
      {"other failure", at("fails"), "There was a problem with signing up"},
      {"two records", at("two"), "There was a problem with signing up"},
      {"no record", at("plain"), "There was a problem with signing up"},
  };
  // The cases share one state, so anything a failed sign-up left in the session would also show in
  // the cases after it.
  for (const auto& c : cases) {
    auto reply = signup(c.credentials);
    ASSERT_FALSE(reply.has_value()) << c.name;
    EXPECT_EQ(reply.error().to_string(), c.error) << c.name;
    EXPECT_FALSE(state_.session.sc || state_.session.tk || state_.session.exp) << c.name;
    EXPECT_TRUE(state_.session.auth->actor.is_anonymous()) << c.name;
  }
}

TEST_F(Signup, TheExpressionRunsAtTheScopesDatabase) {
  // Nothing above the scope's database is within reach of a SIGNUP expression.
  define("DEFINE SCOPE climber SIGNUP { DEFINE USER climbed ON ROOT PASSWORD 'x' ROLES OWNER; RETURN user:one }");
  // Both bodies end in a valid record id, so a sign-up can fail here only because the DEFINE
  // before it was refused.
  define("DEFINE SCOPE next_door SIGNUP { DEFINE NAMESPACE other; RETURN user:one }");
  for (const char* sc : {"climber", "next_door"}) {
    auto reply = signup(creds({{"NS", strand("n")}, {"DB", strand("d")}, {"SC", strand(sc)}}));
    ASSERT_FALSE(reply.has_value()) << sc;
    EXPECT_EQ(reply.error().to_string(), "There was a problem with signing up") << sc;
  }
  auto tx = state_.datastore->transaction(false);
  ASSERT_TRUE(tx.has_value());
  // The outer value() throws if the read itself failed, so a false inside it means that the key is
  // absent.
  EXPECT_FALSE(tx->get(*key::User{"climbed"}.encode()).value().has_value());
}

// Memory refused to the clause is told as it is (what to change), where any other failure is the
// one text; its THROW too; a clause within the memory signs up.
TEST_F(Signup, AClauseRefusedMemoryAnswersWhy) {
  // The string $a and its five longer copies come to about 6,000,000 bytes, more than the
  // 4,194,304 of the account below.
  define("DEFINE SCOPE greedy SIGNUP { LET $a = string::repeat('x', 1000000); LET $big = [$a + '1', $a + '2', $a + '3', $a + '4', $a + '5']; RETURN user:one }");
  define("DEFINE SCOPE thrower SIGNUP { THROW 'closed' }");
  // RETURN gives an id without creating a record: scope_signup asks for a record id and does not
  // look the record up.
  define("DEFINE SCOPE modest SIGNUP { LET $small = string::repeat('x', 1000); RETURN user:one }");
  // A record past the share of the budget one record may take.
  define("DEFINE SCOPE bulky SIGNUP (CREATE user:big SET s = string::repeat('x', 800000))");
  struct Case {
    const char* sc;
    const char* answer;  // the whole text, or its start
  };
  const Case cases[] = {
      {"greedy", "Record or value is too large"},
      {"thrower", "An error occurred: closed"},
      {"modest", "ok"},
      {"bulky", "The record `user:big` takes more than "},
  };
  for (const Case& c : cases) {
    // The lambda bounds the account's life, so it has ended before the answer is compared and the
    // next case starts.
    RouteReply reply = [&] {
      // Within an account of 4 MiB, which the statement's own keeps.
      const rt::MemoryAccount account(std::uint64_t{4} << 20);
      return signup(creds({{"NS", strand("n")}, {"DB", strand("d")}, {"SC", strand(c.sc)}}));
    }();
    EXPECT_TRUE((reply ? std::string("ok") : reply.error().to_string()).starts_with(c.answer))
        << c.sc << ": " << (reply ? std::string("ok") : reply.error().to_string());
  }
}

TEST_F(Signup, OneElementArrayOfAnObjectWithARecordIdSignsIn) {
  // The list is a literal, so no record is written. Its single object supplies the id, where a
  // list of two records is refused.
  define("DEFINE SCOPE listed SIGNUP [{ id: user:ann, name: 'Ann' }]");
  auto reply = signup(creds({{"NS", strand("n")}, {"DB", strand("d")}, {"SC", strand("listed")}}));
  ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
  EXPECT_EQ(state_.session.sd, sql::Value(sql::Thing{"user", sql::Id(std::string("ann"))}));
}

}  // namespace client_router_signup_test
}  // namespace tolvane::client
