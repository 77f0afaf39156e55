/*
 * Runs verify_token against a real datastore in a temporary directory. Definitions are made by
 * executing query text, generated keys are read back from the catalogue, and tokens are signed by
 * hand so that a test controls the claims, the key and the algorithm. Results are compared as
 * short strings, then the session is inspected. One session lives through a whole test, so the
 * order of calls matters: several checks rely on what an earlier accepted token left behind.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/iam/jwt.h"
#include "engine/iam/signin.h"
#include "engine/iam/token_issue.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/json/json_nesting.h"
#include "engine/sql/text/display.h"
#include "engine/util/encoding.h"
#include "testing/temp_dir.h"

namespace tolvane::iam {
namespace engine_iam_verify_token_test {

class VerifyToken : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    ASSERT_TRUE(ds.has_value());
    ds_ = std::move(*ds);
  }

  // Executes as a root owner so that definitions at any level are allowed, and checks each
  // statement's own result because the call as a whole can succeed while a statement fails. A
  // failed ASSERT leaves this helper but not the test that called it.
  void run(const std::string& text) {
    auto out = ds_->execute(text, session_for_level(Level::Root{}, Role::Owner), std::nullopt);
    ASSERT_TRUE(out.has_value()) << text;
    for (const auto& r : *out) ASSERT_TRUE(r.result.has_value()) << text << ": " << r.result.error().to_string();
  }

  // Fetches the definition of kind K under the given names, mainly for the code a token must be
  // signed with. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
  template <class K, class... S>
  auto stored(const S&... names) {
    auto tx = ds_->transaction(false);
    EXPECT_TRUE(tx.has_value());
    auto def = kvs::catalogue::get<K>(*tx, names...);
    EXPECT_TRUE(def.has_value());
    return *def;
  }

  // A token of `payload` (JSON) signed with HS-`alg` under `secret`.
  static std::string hs(const std::string& payload, const std::string& secret, JwtAlgorithm alg = JwtAlgorithm::Hs512) {
    // The payload is signed exactly as written, which lets tests send repeated, missing or deeply
    // nested claims that a structured builder might not produce.
    const std::string header = std::string(R"({"typ":"JWT","alg":")") + std::string(jwt_algorithm_name(alg)) + "\"}";
    return *jwt_sign(alg, header, payload, JwtKey::hmac(secret));
  }

  // An expiry 600 seconds ahead, as text to be spliced into a JSON payload.
  static std::string later() { return std::to_string(token_clock_now() + 600); }

  // Verifies against the shared session_, so an "ok" also changes what later checks in the same
  // test see. A refusal comes back as the error's name and its message.
  std::string error_of(const std::string& token) {
    auto r = verify_token(*ds_, session_, token);
    return r ? "ok" : std::string(r.error().name()) + ": " + r.error().to_string();
  }

  // Declared before the datastore so that it is destroyed after it: members go in reverse order,
  // and the store must be released before its directory.
  test::TempDir dir_;
  std::shared_ptr<dbs::Datastore> ds_;
  Session session_;
};

TEST_F(VerifyToken, SystemUsersAtEveryLevel) {
  // The database user is defined without ROLES, and the actor printed further down shows that it
  // is given Viewer.
  run("DEFINE USER root_one ON ROOT PASSWORD 'pw' ROLES OWNER;"
      "USE NS n DB d; DEFINE USER ns_one ON NAMESPACE PASSWORD 'pw' ROLES EDITOR, VIEWER;"
      "DEFINE USER db_one ON DATABASE PASSWORD 'pw'");
  const auto root = stored<kvs::def::RootUser>("root_one");
  const auto ns = stored<kvs::def::NamespaceUser>("n", "ns_one");
  const auto db = stored<kvs::def::DatabaseUser>("n", "d", "db_one");

  // DB without NS selects no database handler, so the token is read as a root user's and its DB is
  // not taken over. That is why the session's ns is still unset afterwards.
  EXPECT_EQ(error_of(hs(R"({"exp":)" + later() + R"(,"ID":"root_one","DB":"ignored"})", root.code)), "ok");
  EXPECT_EQ(session_.auth->actor.to_string(), "/Actor::root_one(Owner)");
  EXPECT_FALSE(session_.ns);

  EXPECT_EQ(error_of(hs(R"({"exp":)" + later() + R"(,"NS":"n","DB":"d","ID":"db_one"})", db.code)), "ok");
  EXPECT_EQ(session_.auth->actor.to_string(), "/ns:n/db:d/Actor::db_one(Viewer)");
  EXPECT_EQ(session_.db, "d");
  // A namespace user afterwards keeps the database selected.
  const std::int64_t exp = token_clock_now() + 600;
  const std::string ns_token = hs(R"({"exp":)" + std::to_string(exp) + R"(,"NS":"n","ID":"ns_one"})", ns.code);
  EXPECT_EQ(error_of(ns_token), "ok");
  EXPECT_EQ(session_.auth->actor.to_string(), "/ns:n/Actor::ns_one(Editor, Viewer)");
  // Still the value written by the db_one token above; the namespace token did not set it.
  EXPECT_EQ(session_.db, "d");
  EXPECT_EQ(session_.exp, exp) << "the session ends with the token";
  ASSERT_TRUE(session_.tk);
  EXPECT_NE(sql::display(*session_.tk).find("ID: 'ns_one'"), std::string::npos);

  // Wrong key, wrong algorithm, unknown user: all the same refusal, the session untouched.
  const Session before = session_;
  const std::string refused = "InvalidAuth: There was a problem with authentication";
  EXPECT_EQ(error_of(hs(R"({"exp":)" + later() + R"(,"ID":"root_one"})", ns.code)), refused);
  EXPECT_EQ(error_of(hs(R"({"exp":)" + later() + R"(,"ID":"root_one"})", root.code, JwtAlgorithm::Hs256)), refused);
  EXPECT_EQ(error_of(hs(R"({"exp":)" + later() + R"(,"ID":"nobody"})", root.code)), refused);
  // The key and user name are right but the database is not, so the lookup fails before a
  // signature could be compared.
  EXPECT_EQ(error_of(hs(R"({"exp":)" + later() + R"(,"NS":"n","DB":"x","ID":"db_one"})", db.code)), refused);
  // Compares shared pointers, so it holds when the very same Auth object is still in place, not
  // merely an equal one.
  EXPECT_EQ(session_.auth, before.auth);
  EXPECT_EQ(session_.tk, before.tk);
}

TEST_F(VerifyToken, TimeChecksAndHandlerChoice) {
  run("DEFINE USER root_one ON ROOT PASSWORD 'pw'");
  const auto root = stored<kvs::def::RootUser>("root_one");
  // An nbf equal to this moment is accepted because the check refuses later times, not equal ones.
  const std::string now = std::to_string(token_clock_now());
  const std::string refused = "InvalidAuth: There was a problem with authentication";
  struct Case {
    std::string payload;
    bool ok;
  };
  // The two times 30 seconds off show that nbf and exp get no tolerance. The payload with NS, DB
  // and SC but neither TK nor ID shows that an incomplete scope claim set is refused.
  const Case cases[] = {
      {R"({"exp":)" + later() + R"(,"ID":"root_one","nbf":)" + now + "}", true},
      {R"({"exp":)" + later() + R"(,"ID":"root_one","nbf":)" + std::to_string(token_clock_now() + 30) + "}", false},
      {R"({"exp":)" + std::to_string(token_clock_now() - 30) + R"(,"ID":"root_one"})", false},  // no leeway here
      {R"({"ID":"root_one"})", false},                                                          // no exp
      {R"({"exp":)" + later() + "}", false},                                                     // no handler
      {R"({"exp":)" + later() + R"(,"NS":"n","DB":"d","SC":"s"})", false},
      {R"({"exp":)" + later() + R"(,"ID":"root_one","NS":"n","ns":"n"})", false},  // duplicate claim
  };
  // The same valid key signs each payload, so a refusal in this table is due to the claims and not
  // the signature.
  for (const Case& c : cases) EXPECT_EQ(error_of(hs(c.payload, root.code)), c.ok ? "ok" : refused) << c.payload;
  EXPECT_EQ(error_of("not a token"), refused);
}

TEST_F(VerifyToken, TokenDefinitions) {
  // Generates a fresh Ed25519 pair. The public half goes into the token definition as PEM, and the
  // private half signs the namespace token below.
  EVP_PKEY* ed = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, ed);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  // BIO_get_mem_data gives a pointer into the BIO's own buffer, so the text must be copied before
  // the BIO is freed.
  const std::string pem(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  // Three token definitions with three different algorithms, so each accepted token shows that the
  // definition's own algorithm was used. The space in the second name makes the actor text need
  // backquotes.
  run("USE NS n DB d; DEFINE TOKEN tk_db ON DATABASE TYPE HS384 VALUE 'db_secret';"
      "DEFINE TOKEN `tk ns` ON NAMESPACE TYPE EDDSA VALUE '" + pem + "';"
      "DEFINE SCOPE account SESSION 1h; DEFINE TOKEN tk_sc ON SCOPE account TYPE HS256 VALUE 'sc_secret'");
  const std::string exp = later();

  // Database token: RL read as written, Viewer without it.
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","TK":"tk_db","RL":["OWNER","viewer"]})",
                        "db_secret", JwtAlgorithm::Hs384)),
            "ok");
  EXPECT_EQ(session_.auth->actor.to_string(), "/ns:n/db:d/Actor::tk_db(Owner, Viewer)");
  const auto before = session_.auth;
  // This token is signed correctly, so the answer may name the bad role. The refusals for an
  // unknown token or a wrong algorithm stay general.
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","TK":"tk_db","RL":["admin"]})", "db_secret",
                        JwtAlgorithm::Hs384)),
            "IamError: IAM error: Invalid role 'admin'");
  EXPECT_EQ(session_.auth, before);
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","TK":"other"})", "db_secret", JwtAlgorithm::Hs384)),
            "InvalidAuth: There was a problem with authentication");
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","TK":"tk_db"})", "db_secret")),
            "InvalidAuth: There was a problem with authentication");  // HS512 where HS384 is defined

  // Namespace token with an Ed25519 key; its name is escaped in the actor; an empty RL: no roles.
  const std::string ns_token =
      *jwt_sign(JwtAlgorithm::EdDSA, R"({"alg":"EdDSA"})", R"({"exp":)" + exp + R"(,"NS":"n","SC":"x","TK":"tk ns","RL":[]})",
                JwtKey::from_pkey(ed));
  // SC is present but DB is not, so the claims select the namespace handler and SC plays no part.
  EXPECT_EQ(error_of(ns_token), "ok");
  EXPECT_EQ(session_.auth->actor.to_string(), "/ns:n/Actor::`tk ns`()");
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","TK":"nope"})", "x")),
            "InvalidAuth: There was a problem with authentication");

  // Scope token: with an ID it is the record; without one, sd is NONE.
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","SC":"account","TK":"tk_sc","ID":"person:one"})",
                        "sc_secret", JwtAlgorithm::Hs256)),
            "ok");
  // The empty brackets show that a scope token carries no roles, not even the Viewer that a
  // database or namespace token gets without RL.
  EXPECT_EQ(session_.auth->actor.to_string(), "/ns:n/db:d/scope:account/Actor::tk_sc()");
  EXPECT_EQ(sql::display(*session_.sd), "person:one");
  EXPECT_EQ(session_.sc, "account");
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","SC":"account","TK":"tk_sc"})", "sc_secret",
                        JwtAlgorithm::Hs256)),
            "ok");
  // Replaces the person:one left by the previous token, so a token without an ID does not inherit
  // an earlier record.
  EXPECT_EQ(sql::display(*session_.sd), "NONE");
  // The signature is right, yet the answer is the general one, because the ID is parsed before the
  // signature is checked.
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","SC":"account","TK":"tk_sc","ID":"plain"})",
                        "sc_secret", JwtAlgorithm::Hs256)),
            "InvalidAuth: There was a problem with authentication");

  // Scope record: signed with the scope's own code; the record need not exist.
  const auto scope = stored<kvs::def::Scope>("n", "d", "account");
  // With no TK the claims select the record handler, so the key is the scope's code and not the
  // secret of tk_sc.
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","SC":"account","ID":"person:two"})", scope.code)),
            "ok");
  EXPECT_EQ(session_.auth->actor.to_string(), "/ns:n/db:d/scope:account/Actor::person:two()");
  EXPECT_EQ(sql::display(*session_.sd), "person:two");
  EXPECT_EQ(error_of(hs(R"({"exp":)" + exp + R"(,"NS":"n","DB":"d","SC":"account","ID":"person:two"})", "forged")),
            "InvalidAuth: There was a problem with authentication");
  // The forged token names the same record, so the value alone shows that sd survived the refusal.
  EXPECT_EQ(sql::display(*session_.sd), "person:two");
}

// A token is read before its signature is checked, so what its claims name must not show in the
// answer: a token, scope or user that does not exist is refused exactly like one that exists and
// was not signed with its key, and a claim that does not read is refused the same way.
TEST_F(VerifyToken, AnUnsignedTokenLearnsNothingOfWhatItNames) {
  // Provides one definition for each of the seven handlers, so the first group of claims below
  // reaches them all with names that exist.
  run("USE NS n DB d; DEFINE TOKEN tk_db ON DATABASE TYPE HS512 VALUE 'db_secret';"
      "DEFINE TOKEN tk_ns ON NAMESPACE TYPE HS512 VALUE 'ns_secret';"
      "DEFINE SCOPE account SESSION 1h; DEFINE TOKEN tk_sc ON SCOPE account TYPE HS512 VALUE 'sc_secret';"
      "DEFINE USER db_one ON DATABASE PASSWORD 'pw'; DEFINE USER ns_one ON NAMESPACE PASSWORD 'pw';"
      "DEFINE USER root_one ON ROOT PASSWORD 'pw'");
  const std::string refused = "InvalidAuth: There was a problem with authentication";
  // Fragments of a payload; the loop adds exp and the braces.
  const char* const claims[] = {
      // names that exist, signed with a key that is not theirs
      R"("NS":"n","DB":"d","TK":"tk_db")",
      R"("NS":"n","TK":"tk_ns")",
      R"("NS":"n","DB":"d","SC":"account","TK":"tk_sc")",
      R"("NS":"n","DB":"d","SC":"account","ID":"person:one")",
      R"("NS":"n","DB":"d","ID":"db_one")",
      R"("NS":"n","ID":"ns_one")",
      R"("ID":"root_one")",
      // names that do not exist
      R"("NS":"n","DB":"d","TK":"nope")",
      R"("NS":"n","DB":"x","TK":"tk_db")",
      R"("NS":"n","TK":"nope")",
      R"("NS":"x","TK":"tk_ns")",
      R"("NS":"n","DB":"d","SC":"account","TK":"nope")",
      R"("NS":"n","DB":"d","SC":"nosc","TK":"tk_sc")",
      R"("NS":"n","DB":"d","SC":"nosc","ID":"person:one")",
      R"("NS":"n","DB":"d","ID":"nobody")",
      R"("NS":"n","ID":"nobody")",
      R"("ID":"nobody")",
      // an ID that is no record id
      R"("NS":"n","DB":"d","SC":"account","TK":"tk_sc","ID":"plain")",
      R"("NS":"n","DB":"d","SC":"nosc","ID":"plain")",
  };
  for (const char* c : claims) {
    // The expiry lies ahead so that the time checks pass and the refusal comes from the handler.
    // The claims are printed on failure to show which entry answered differently.
    EXPECT_EQ(error_of(hs(R"({"exp":)" + later() + "," + c + "}", "forged")), refused) << c;
  }
  // No token in this test was accepted, so tk must still be unset from the session's construction.
  EXPECT_FALSE(session_.tk) << "the session is untouched";
}

// Nesting and length are bounded before the token's JSON is parsed or walked: a claim nested too
// deeply, or a token too long, is refused like any malformed token, and a signature is not needed
// to reach that point.
TEST_F(VerifyToken, DeepOrLongTokensAreRefusedUnread) {
  run("USE NS n DB d; DEFINE TOKEN tk_db ON DATABASE TYPE HS512 VALUE 'db_secret'");
  // Wraps a 1 in the given number of brackets: a depth of 2 gives [[1]].
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
  // Apart from the custom claim this is a complete payload for tk_db, so with the right key the
  // outcome depends on that claim's depth or length.
  const auto claims = [&](const std::string& custom) {
    return R"({"exp":)" + later() + R"(,"NS":"n","DB":"d","TK":"tk_db","deep":)" + custom + "}";
  };
  const std::string refused = "InvalidAuth: There was a problem with authentication";
  // The bracket case puts 5000 openers and an escaped quote inside a JSON string, so the depth
  // check has to follow strings and their escapes. The long case fills its string with
  // kMaxTokenBytes letters, so the encoded token is sure to exceed that size.
  struct Case {
    const char* what;
    std::string token;
    std::string answer;
  };
  // The claim sits one level below the claims object itself.
  const std::vector<Case> cases = {
      {"at the bound", hs(claims(nested(sql::kOutsideJsonMaxDepth - 1)), "db_secret"), "ok"},
      {"one past the bound", hs(claims(nested(sql::kOutsideJsonMaxDepth)), "db_secret"), refused},
      {"brackets inside a text do not count", hs(claims('"' + std::string(5000, '[') + "\\\"" + '"'), "db_secret"), "ok"},
      {"deep, within the length bound", hs(claims(nested(20'000)), "db_secret"), refused},
      {"deep and long, badly signed", hs(claims(nested(60'000)), "not the key"), refused},
      {"long", hs(claims('"' + std::string(kMaxTokenBytes, 'a') + '"'), "db_secret"), refused},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.token), c.answer) << c.what;

  // The nesting can sit in the header too. The replacement header is joined to the accepted form's
  // payload and signature by keeping everything from the first dot on.
  const std::string deep_header = util::base64_encode("{\"alg\":\"HS512\",\"x\":" + nested(200) + "}", util::Base64::UrlNoPad);
  const std::string good = hs(claims("1"), "db_secret");
  EXPECT_EQ(error_of(deep_header + good.substr(good.find('.'))), refused);
}

}  // namespace engine_iam_verify_token_test
}  // namespace tolvane::iam
