#include "engine/iam/signin.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/iam/credentials.h"
#include "engine/iam/token_issue.h"
#include "engine/iam/types/argon2_password.h"
#include "engine/iam/types/phc_string.h"
#include "engine/key/root.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/text/display.h"
#include "testing/temp_dir.h"

namespace tolvane::iam {
namespace engine_iam_signin_test {

sql::Value text(const char* s) { return sql::Value(sql::Strand{s}); }

sql::Object creds(std::initializer_list<std::pair<const char*, const char*>> entries) {
  sql::Object o;
  for (const auto& [k, v] : entries) o.entries.insert_or_assign(k, text(v));
  return o;
}

class Signin : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    ASSERT_TRUE(ds.has_value());
    ds_ = std::move(*ds);
  }

  void run(const std::string& query) {
    auto out = ds_->execute(query, session_for_level(Level::Root{}, Role::Owner), std::nullopt);
    ASSERT_TRUE(out.has_value()) << query << ": " << out.error().to_string();
    for (const auto& r : *out) ASSERT_TRUE(r.result.has_value()) << query << ": " << r.result.error().to_string();
  }

  // A root user stored as it is given, as one defined before DEFINE USER refused its hash.
  void store_root_user(const std::string& name, const std::string& hash) {
    sql::DefineUserStatement stored;
    stored.name = sql::Ident{name};
    stored.base = sql::Base(sql::Base::Root{});
    stored.hash = hash;
    stored.code = std::string(128, 'c');
    stored.roles = {sql::Ident{"Viewer"}};
    kvs::Transaction tx = ds_->transaction(true).value();
    ASSERT_TRUE(tx.set(key::User{name}.encode().value(), kvs::definition_to_bytes(stored).value()));
    ASSERT_TRUE(tx.commit());
  }

  // What a sign-in cost in hashes: their work in new hashes' work, how many were against the
  // stand-in, and how many were computed in all.
  struct Cost {
    double new_hashes = 0;
    std::uint64_t stand_in = 0;
    std::uint64_t calls = 0;
    bool operator==(const Cost&) const = default;
  };
  std::pair<std::string, Cost> costed_sign_in(sql::Object credentials) {
    const std::uint64_t work = password_hash_work();
    const std::uint64_t stand_in = unknown_user_checks();
    const std::uint64_t calls = password_hash_calls();
    std::string answer = sign_in(std::move(credentials));
    return {answer, Cost{static_cast<double>(password_hash_work() - work) / static_cast<double>(kArgon2Work),
                         unknown_user_checks() - stand_in, password_hash_calls() - calls}};
  }

  // The hash stored for root user `name`, or "(none)".
  std::string stored_root_hash(const std::string& name) {
    kvs::Transaction tx = ds_->transaction(false).value();
    auto user = kvs::catalogue::get<kvs::def::RootUser>(tx, name);
    (void)tx.cancel();
    return user ? user->hash : "(none)";
  }

  // "ok" and the session's actor, or the error.
  std::string sign_in(sql::Object credentials) {
    auto r = signin(*ds_, session_, std::move(credentials));
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    token_ = r->value_or("");
    return "ok " + session_.auth->actor.to_string();
  }

  test::TempDir dir_;
  std::shared_ptr<dbs::Datastore> ds_;
  Session session_;
  std::string token_;
};

TEST_F(Signin, TargetChoiceAndMissingCredentials) {
  sql::Object with_param = creds({{"user", "a"}});
  with_param.entries.insert_or_assign("pass", sql::Value(sql::Param{"x"}));
  const std::pair<sql::Object, const char*> cases[] = {
      {creds({}), "MissingUserOrPass: Username or Password was not provided"},
      {creds({{"user", "a"}}), "MissingUserOrPass: Username or Password was not provided"},
      {creds({{"NS", "n"}, {"pass", "a"}}), "MissingUserOrPass: Username or Password was not provided"},
      {creds({{"DB", "d"}, {"user", "a"}, {"pass", "b"}}), "NoSigninTarget: No signin target to either SC or DB or NS or KV"},
      {creds({{"sc", "s"}, {"user", "a"}, {"pass", "b"}}), "NoSigninTarget: No signin target to either SC or DB or NS or KV"},
      {creds({{"ns", "n"}, {"SC", "s"}}), "NoSigninTarget: No signin target to either SC or DB or NS or KV"},
      {creds({{"ns", "n"}, {"db", "d"}, {"sc", "s"}}), "InvalidAuth: There was a problem with authentication"},
      {creds({{"user", "a"}, {"pass", "b"}}), "InvalidAuth: There was a problem with authentication"},
      {with_param, "NonComputed: Found a non-computed value where they are not allowed"},
  };
  for (const auto& [c, expected] : cases) EXPECT_EQ(sign_in(c), expected) << sql::display(sql::Value(c));
  EXPECT_FALSE(session_.tk);  // nothing changed
}

TEST_F(Signin, LenientAndStrictLevels) {
  run("DEFINE USER same ON ROOT PASSWORD 'root_pw' ROLES OWNER;"
      "USE NS n DB d; DEFINE USER same ON NAMESPACE PASSWORD 'ns_pw' ROLES EDITOR;"
      "DEFINE USER db_one ON DATABASE PASSWORD 'db_pw'");
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> credentials;
    const char* lenient;
    const char* strict;
  };
  const char* refused = "InvalidAuth: There was a problem with authentication";
  const Case cases[] = {
      {{{"user", "same"}, {"pass", "root_pw"}}, "ok /Actor::same(Owner)", "ok /Actor::same(Owner)"},
      // The lenient check tries the root, then the namespace: each user of the name signs in with
      // its own password, at its own level.
      {{{"NS", "n"}, {"user", "same"}, {"pass", "ns_pw"}}, "ok /ns:n/Actor::same(Editor)", "ok /ns:n/Actor::same(Editor)"},
      {{{"NS", "n"}, {"user", "same"}, {"pass", "root_pw"}}, "ok /Actor::same(Owner)", refused},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "db_one"}, {"pass", "db_pw"}}, "ok /ns:n/db:d/Actor::db_one(Viewer)",
       "ok /ns:n/db:d/Actor::db_one(Viewer)"},
      {{{"NS", "n"}, {"user", "db_one"}, {"pass", "db_pw"}}, refused, refused},
      {{{"user", "same"}, {"pass", "wrong"}}, refused, refused},
      {{{"user", "same"}, {"pass", ""}}, refused, refused},
      {{{"user", "nobody"}, {"pass", "x"}}, refused, refused},
  };
  for (const Case& c : cases) EXPECT_EQ(sign_in(creds(c.credentials)), c.lenient) << c.lenient;
  ds_->set_strict(true);
  for (const Case& c : cases) EXPECT_EQ(sign_in(creds(c.credentials)), c.strict) << c.strict;
}

// A name that is not found still has its password hashed, against the stand-in hash, at every
// level the check tries: a failed sign-in costs one new hash per level (root; the namespace when
// one is given; the database when both are), whether the name exists or not and whichever level
// holds it. A successful one costs the levels tried up to the one that accepts it.
TEST_F(Signin, AnUnknownNameCostsAHashLikeAWrongPassword) {
  run("DEFINE USER root_one ON ROOT PASSWORD 'root_pw';"
      "USE NS n DB d; DEFINE USER ns_one ON NAMESPACE PASSWORD 'ns_pw'; DEFINE USER db_one ON DATABASE PASSWORD 'db_pw'");
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> credentials;
    bool strict;
    bool signed_in;
    double new_hashes;
    std::uint64_t stand_in;  // the levels tried that hold no such name
  };
  const Case cases[] = {
      {{{"NS", "n"}, {"DB", "d"}, {"user", "nobody"}, {"pass", "x"}}, true, false, 1, 1},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "db_one"}, {"pass", "wrong"}}, true, false, 1, 0},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "db_one"}, {"pass", "db_pw"}}, true, true, 1, 0},
      {{{"NS", "n"}, {"user", "nobody"}, {"pass", "x"}}, true, false, 1, 1},
      {{{"NS", "n"}, {"user", "ns_one"}, {"pass", "wrong"}}, true, false, 1, 0},
      {{{"user", "nobody"}, {"pass", "x"}}, true, false, 1, 1},
      {{{"user", "root_one"}, {"pass", "wrong"}}, true, false, 1, 0},
      // The lenient check tries root, the namespace and the database in turn.
      {{{"NS", "n"}, {"DB", "d"}, {"user", "nobody"}, {"pass", "x"}}, false, false, 3, 3},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "db_one"}, {"pass", "wrong"}}, false, false, 3, 2},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "ns_one"}, {"pass", "wrong"}}, false, false, 3, 2},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "root_one"}, {"pass", "wrong"}}, false, false, 3, 2},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "db_one"}, {"pass", "db_pw"}}, false, true, 3, 2},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "ns_one"}, {"pass", "ns_pw"}}, false, true, 2, 1},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "root_one"}, {"pass", "root_pw"}}, false, true, 1, 0},
      {{{"NS", "n"}, {"user", "nobody"}, {"pass", "x"}}, false, false, 2, 2},
      {{{"NS", "n"}, {"user", "ns_one"}, {"pass", "wrong"}}, false, false, 2, 1},
      {{{"user", "nobody"}, {"pass", "x"}}, false, false, 1, 1},
      {{{"user", "root_one"}, {"pass", "wrong"}}, false, false, 1, 0},
  };
  for (const Case& c : cases) {
    ds_->set_strict(c.strict);
    const auto [answer, cost] = costed_sign_in(creds(c.credentials));
    const std::string shown = sql::display(sql::Value(creds(c.credentials))) + (c.strict ? " strict" : " lenient");
    EXPECT_EQ(answer.starts_with("ok"), c.signed_in) << answer << " " << shown;
    if (!c.signed_in) EXPECT_EQ(answer, "InvalidAuth: There was a problem with authentication");
    // Every stored hash here is of the standard settings: one hash per level tried, nothing renewed.
    EXPECT_EQ(cost, (Cost{c.new_hashes, c.stand_in, static_cast<std::uint64_t>(c.new_hashes)})) << shown;
  }
  // The stand-in is a hash of the form and work of every new one, which no stored user holds.
  const std::string& stand_in = unknown_user_hash();
  EXPECT_EQ(stand_in.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << stand_in;
  EXPECT_EQ(stand_in.size(), argon2_generate("x").size());
  EXPECT_TRUE(argon2_is_standard(stand_in));
  EXPECT_FALSE(verify_pass("x", stand_in));
}

// The PHC string of an Argon2id hash of `pass` with the given memory and passes.
std::string hash_with(std::uint32_t m, std::uint32_t t, const char* pass) {
  std::vector<std::uint8_t> salt(16, 7);
  std::vector<std::uint8_t> hash(32);
  Argon2Params params;
  params.m = m;
  params.t = t;
  EXPECT_TRUE(argon2_hash_into(params, pass, salt, hash));
  return PhcString{"argon2id", kArgon2Version13, {{"m", std::to_string(m)}, {"t", std::to_string(t)}, {"p", "1"}}, salt,
                   hash}
      .to_string();
}

// Whatever a user's stored hash is (empty, not a PHC string, another scheme, cheaper settings, more
// work than a new hash), a wrong password costs it the work of one new hash, as an unknown name
// does: a hash that will not be checked gives way to the stand-in, a cheaper one is checked and
// followed by the work it lacks. A right password against cheaper settings signs in and renews
// the stored hash to a new one's settings; the renewed one signs in as well.
TEST_F(Signin, EveryFailedSignInCostsAFullHash) {
  std::string refused = argon2_generate("x");
  refused.replace(refused.find("m=19456"), 7, "m=77825");
  struct Case {
    const char* name;
    std::string hash;
    bool checked;  // a check computes its own hash
  };
  const Case cases[] = {
      {"empty", "", false},
      {"plain", "plain", false},
      {"other_scheme", "$pbkdf2-sha256$i=1,l=4$AAAA$AAAAAA", false},
      {"cheap", hash_with(64, 1, "cheap_pw"), true},
      {"fewer_passes", hash_with(16384, 2, "fewer_pw"), true},
      {"more_passes", hash_with(12288, 3, "more_pw"), true},
      {"small", hash_with(4096, 3, "small_pw"), true},
      {"refused", refused, false},
      // A new hash's work in one pass over twice its memory, as earlier builds let users store.
      {"one_pass_wide", hash_with(2 * kArgon2MemoryKib, 1, "wide_pw"), true},
      {"one_pass", hash_with(kArgon2MemoryKib, 1, "one_pw"), true},
      {"usual", argon2_generate("usual_pw"), true},
  };
  for (const Case& c : cases) {
    // (DEFINE USER refuses a hash beyond a new one's work: that one is stored as from before)
    if (c.name == std::string("refused")) {
      store_root_user(c.name, c.hash);
    } else {
      run(std::string("DEFINE USER ") + c.name + " ON ROOT PASSHASH '" + c.hash + "'");
    }
    const std::optional<Argon2Cost> cost = argon2_check_cost(c.hash);
    EXPECT_EQ(cost.has_value() && cost->within_new_hash(), c.checked) << c.name;
  }
  (void)unknown_user_hash();  // made once per process, before any sign-in is measured
  // What an unknown name costs, in the Argon2 work this thread computed: every wrong password
  // costs the same.
  const std::uint64_t unknown_before = argon2_work_for_this_thread();
  EXPECT_EQ(sign_in(creds({{"user", "nobody"}, {"pass", "wrong"}})),
            "InvalidAuth: There was a problem with authentication");
  const std::uint64_t unknown_work = argon2_work_for_this_thread() - unknown_before;
  EXPECT_EQ(unknown_work, kArgon2Work);
  for (const bool strict : {true, false}) {
    ds_->set_strict(strict);
    for (const Case& c : cases) {
      const std::uint64_t memory = argon2_working_memory_kib();
      const std::uint64_t computed = argon2_work_for_this_thread();
      const auto [answer, cost] = costed_sign_in(creds({{"user", c.name}, {"pass", "wrong"}}));
      EXPECT_EQ(answer, "InvalidAuth: There was a problem with authentication") << c.name;
      EXPECT_EQ(cost.new_hashes, 1.0) << c.name << " " << strict;
      EXPECT_EQ(cost.stand_in, c.checked ? 0u : 1u) << c.name;
      EXPECT_EQ(argon2_work_for_this_thread() - computed, unknown_work) << c.name << " " << strict;
      // Its hashes write one working memory: the check's own, a new hash's where the check asks
      // for less, so the work a cheaper hash lacks adds no memory of its own.
      const std::optional<Argon2Cost> asked = argon2_check_cost(c.hash);
      const std::uint64_t written =
          c.checked ? std::max<std::uint64_t>(kArgon2MemoryKib, asked->memory_kib) : kArgon2MemoryKib;
      EXPECT_EQ(argon2_working_memory_kib() - memory, written) << c.name << " " << strict;
    }
  }
  ds_->set_strict(true);
  const std::pair<const char*, const char*> right[] = {
      {"cheap", "cheap_pw"}, {"fewer_passes", "fewer_pw"}, {"more_passes", "more_pw"}, {"small", "small_pw"}};
  for (const auto& [name, pass] : right) {
    // The check, the work it lacks, and the renewed hash.
    const auto [answer, cost] = costed_sign_in(creds({{"user", name}, {"pass", pass}}));
    EXPECT_EQ(answer, std::string("ok /Actor::") + name + "(Viewer)");
    EXPECT_EQ(cost, (Cost{2, 0, 3})) << name;
    const std::string renewed = stored_root_hash(name);
    EXPECT_TRUE(argon2_is_standard(renewed)) << renewed;
    EXPECT_TRUE(verify_pass(pass, renewed)) << name;
    const auto [again, again_cost] = costed_sign_in(creds({{"user", name}, {"pass", pass}}));
    EXPECT_EQ(again, answer);
    EXPECT_EQ(again_cost, (Cost{1, 0, 1})) << name;
    EXPECT_EQ(stored_root_hash(name), renewed);
  }
  // One pass over twice a new hash's memory is a new hash's work: it signs in with nothing added,
  // and is renewed to a new hash's settings.
  const auto [wide, wide_cost] = costed_sign_in(creds({{"user", "one_pass_wide"}, {"pass", "wide_pw"}}));
  EXPECT_EQ(wide, "ok /Actor::one_pass_wide(Viewer)");
  EXPECT_EQ(wide_cost, (Cost{2, 0, 2}));
  EXPECT_TRUE(argon2_is_standard(stored_root_hash("one_pass_wide")));
  EXPECT_EQ(costed_sign_in(creds({{"user", "one_pass_wide"}, {"pass", "wide_pw"}})),
            std::pair(std::string("ok /Actor::one_pass_wide(Viewer)"), Cost{1, 0, 1}));
  // A hash of the standard settings is left as it is.
  const std::string usual = stored_root_hash("usual");
  EXPECT_EQ(costed_sign_in(creds({{"user", "usual"}, {"pass", "usual_pw"}})),
            std::pair(std::string("ok /Actor::usual(Viewer)"), Cost{1, 0, 1}));
  EXPECT_EQ(stored_root_hash("usual"), usual);
}

// A failed sign-in costs one new hash's work per level tried, whatever is stored: the lenient
// check tries the root, the namespace and the database in turn, so a user of any level signs in
// with its own password whatever other levels hold its name; DEFINE USER judges a PASSHASH by its
// total work (memory times passes) against a new one's, and refuses one of more with its own text;
// such a stored hash is never run: a check of the stand-in takes its place.
TEST_F(Signin, AFailedSignInCostsOneStandardHashPerLevelWhateverIsStored) {
  run("DEFINE USER twin ON ROOT PASSWORD 'root_pw' ROLES OWNER;"
      "USE NS n DB d; DEFINE USER twin ON NAMESPACE PASSWORD 'ns_pw' ROLES EDITOR;"
      "DEFINE USER twin ON DATABASE PASSWORD 'db_pw'");
  const std::string costly_phc = hash_with(2 * kArgon2MemoryKib, kArgon2Passes + 1, "costly_pw");
  struct Define {
    std::string hash;
    bool taken;
  };
  const Define defines[] = {
      {costly_phc, false},
      {hash_with(kArgon2MemoryKib + 8, kArgon2Passes, "x"), false},  // a little more memory
      {hash_with(2 * kArgon2MemoryKib, 1, "x"), true},  // a new hash's work over more memory
      {hash_with(kArgon2MemoryKib / 2, kArgon2Passes + 3, "x"), false},
      {hash_with(12288, 3, "x"), true},  // more passes, less work
      {hash_with(4096, 3, "x"), true},
      {argon2_generate("x"), true},
  };
  for (const Define& d : defines) {
    for (const char* level : {"ROOT", "NAMESPACE", "DATABASE"}) {
      auto out = ds_->execute(fmt::format("USE NS n DB d; DEFINE USER judged ON {} PASSHASH '{}'", level, d.hash),
                              session_for_level(Level::Root{}, Role::Owner), std::nullopt);
      ASSERT_TRUE(out.has_value()) << level << ": " << out.error().to_string();
      ASSERT_FALSE(out->empty()) << level;
      const auto& defined = out->back().result;
      EXPECT_EQ(defined.has_value(), d.taken) << level << " " << d.hash;
      if (defined) continue;
      EXPECT_EQ(defined.error().name(), "PasshashTooCostly");
      EXPECT_EQ(defined.error().to_string(),
                "The PASSHASH asks for more work (memory times passes) than a new password hash (m=19456, t=2), "
                "so no sign-in would check it");
    }
  }
  run("DEFINE USER standard ON ROOT PASSHASH '" + argon2_generate("standard_pw") + "'");
  // One stored before DEFINE USER refused it.
  store_root_user("costly", costly_phc);
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> credentials;
    bool strict;
    const char* answer;
    double new_hashes;
    std::uint64_t stand_in;
  };
  const char* refused = "InvalidAuth: There was a problem with authentication";
  const Case cases[] = {
      {{{"NS", "n"}, {"DB", "d"}, {"user", "twin"}, {"pass", "wrong"}}, false, refused, 3, 0},
      {{{"NS", "n"}, {"user", "twin"}, {"pass", "wrong"}}, false, refused, 2, 0},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "twin"}, {"pass", "root_pw"}}, false, "ok /Actor::twin(Owner)", 1, 0},
      // each user of the name signs in with its own password, at its own level
      {{{"NS", "n"}, {"DB", "d"}, {"user", "twin"}, {"pass", "ns_pw"}}, false, "ok /ns:n/Actor::twin(Editor)", 2, 0},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "twin"}, {"pass", "db_pw"}}, false, "ok /ns:n/db:d/Actor::twin(Viewer)", 3, 0},
      {{{"NS", "n"}, {"user", "twin"}, {"pass", "ns_pw"}}, false, "ok /ns:n/Actor::twin(Editor)", 2, 0},
      {{{"NS", "n"}, {"user", "twin"}, {"pass", "db_pw"}}, false, refused, 2, 0},
      // the strict check reads the level asked for alone
      {{{"NS", "n"}, {"DB", "d"}, {"user", "twin"}, {"pass", "db_pw"}}, true, "ok /ns:n/db:d/Actor::twin(Viewer)", 1, 0},
      {{{"NS", "n"}, {"user", "twin"}, {"pass", "ns_pw"}}, true, "ok /ns:n/Actor::twin(Editor)", 1, 0},
      // a PASSHASH of a new hash's work signs in
      {{{"user", "standard"}, {"pass", "standard_pw"}}, false, "ok /Actor::standard(Viewer)", 1, 0},
      {{{"user", "standard"}, {"pass", "standard_pw"}}, true, "ok /Actor::standard(Viewer)", 1, 0},
      // the right password against costlier settings is refused after the stand-in alone
      {{{"user", "costly"}, {"pass", "costly_pw"}}, false, refused, 1, 1},
      {{{"user", "costly"}, {"pass", "costly_pw"}}, true, refused, 1, 1},
      {{{"user", "costly"}, {"pass", "wrong"}}, true, refused, 1, 1},
      {{{"NS", "n"}, {"DB", "d"}, {"user", "costly"}, {"pass", "costly_pw"}}, false, refused, 3, 3},
  };
  for (const Case& c : cases) {
    ds_->set_strict(c.strict);
    const std::string shown = sql::display(sql::Value(creds(c.credentials))) + (c.strict ? " strict" : " lenient");
    const auto [answer, cost] = costed_sign_in(creds(c.credentials));
    EXPECT_EQ(answer, c.answer) << shown;
    EXPECT_EQ(cost.new_hashes, c.new_hashes) << shown;
    EXPECT_EQ(cost.stand_in, c.stand_in) << shown;
  }
}

TEST_F(Signin, SystemUserSessionAndToken) {
  run("USE NS n DB d; DEFINE USER db_one ON DATABASE PASSWORD 'db_pw' ROLES EDITOR");
  ASSERT_EQ(sign_in(creds({{"NS", "n"}, {"DB", "d"}, {"user", "db_one"}, {"pass", "db_pw"}})),
            "ok /ns:n/db:d/Actor::db_one(Editor)");
  EXPECT_EQ(session_.ns, "n");
  EXPECT_EQ(session_.db, "d");
  EXPECT_FALSE(session_.exp);
  const std::string tk = sql::display(*session_.tk);
  for (const char* key : {"NS: 'n'", "DB: 'd'", "ID: 'db_one'", "iss: 'RereraRE'", "jti: ", "exp: ", "iat: "}) {
    EXPECT_NE(tk.find(key), std::string::npos) << tk;
  }
  // The token authenticates a fresh session as the same user.
  Session other;
  ASSERT_TRUE(verify_token(*ds_, other, token_));
  EXPECT_EQ(other.auth->actor.to_string(), "/ns:n/db:d/Actor::db_one(Editor)");
}

// A namespace and database sign-in whose password is a root or namespace user's of the same name
// signs in as that user: its token names that user's level alone, so presented again it verifies
// and gives the same actor; the session keeps the namespace and database it named. The strict
// check refuses it.
TEST_F(Signin, ATokenNamesTheLevelWhosePasswordMatched) {
  run("DEFINE USER shad ON ROOT PASSWORD 'rootpw' ROLES VIEWER;"
      "USE NS test DB test; DEFINE USER shad ON NAMESPACE PASSWORD 'nspw' ROLES EDITOR;"
      "DEFINE USER shad ON DATABASE PASSWORD 'dbpw' ROLES OWNER");
  struct Case {
    const char* pass;
    const char* actor;
    std::vector<const char*> claims;   // the level's claims the token holds
    std::vector<const char*> absent;   // and those it must not
  };
  const Case cases[] = {
      {"rootpw", "/Actor::shad(Viewer)", {"ID: 'shad'"}, {"NS: ", "DB: "}},
      {"nspw", "/ns:test/Actor::shad(Editor)", {"NS: 'test'", "ID: 'shad'"}, {"DB: "}},
      {"dbpw", "/ns:test/db:test/Actor::shad(Owner)", {"NS: 'test'", "DB: 'test'", "ID: 'shad'"}, {}},
  };
  for (const Case& c : cases) {
    session_ = Session{};
    ASSERT_EQ(sign_in(creds({{"NS", "test"}, {"DB", "test"}, {"user", "shad"}, {"pass", c.pass}})),
              std::string("ok ") + c.actor);
    EXPECT_EQ(session_.ns, "test");
    EXPECT_EQ(session_.db, "test");
    const std::string tk = sql::display(*session_.tk);
    for (const char* claim : c.claims) EXPECT_NE(tk.find(claim), std::string::npos) << c.pass << ": " << tk;
    for (const char* claim : c.absent) EXPECT_EQ(tk.find(claim), std::string::npos) << c.pass << ": " << tk;
    Session presented;
    const auto verified = verify_token(*ds_, presented, token_);
    ASSERT_TRUE(verified) << c.pass << ": " << verified.error().to_string();
    EXPECT_EQ(presented.auth->actor.to_string(), c.actor) << c.pass;
  }
  // A namespace sign-in with the root user's password: a root token.
  session_ = Session{};
  ASSERT_EQ(sign_in(creds({{"NS", "test"}, {"user", "shad"}, {"pass", "rootpw"}})), "ok /Actor::shad(Viewer)");
  Session presented;
  ASSERT_TRUE(verify_token(*ds_, presented, token_));
  EXPECT_EQ(presented.auth->actor.to_string(), "/Actor::shad(Viewer)");
  // The strict check looks at the level named alone.
  ds_->set_strict(true);
  for (const char* pass : {"rootpw", "nspw"}) {
    EXPECT_EQ(sign_in(creds({{"NS", "test"}, {"DB", "test"}, {"user", "shad"}, {"pass", pass}})),
              "InvalidAuth: There was a problem with authentication")
        << pass;
  }
}

TEST_F(Signin, InitialRootUserSignsIn) {
  ASSERT_TRUE(ds_->ensure_initial_root_user("root_one", "start_pw"));
  EXPECT_EQ(sign_in(creds({{"user", "root_one"}, {"pass", "start_pw"}})), "ok /Actor::root_one(Owner)");
  EXPECT_EQ(sign_in(creds({{"user", "root_one"}, {"pass", "other"}})),
            "InvalidAuth: There was a problem with authentication");
}

TEST_F(Signin, ScopeSignin) {
  run("USE NS n DB d;"
      "CREATE person:one SET name = 'ann', pass = crypto::argon2::generate('pw1');"
      "DEFINE SCOPE account SESSION 1h SIGNIN (SELECT * FROM person WHERE name = $name AND "
      "crypto::argon2::compare(pass, $pass));"
      "DEFINE SCOPE thrower SIGNIN { THROW 'no entry for ' + $name };"
      "DEFINE SCOPE broken SIGNIN (math::max('x'));"
      "DEFINE SCOPE quiet;"
      "DEFINE SCOPE climber SIGNIN { DEFINE USER climbed ON ROOT PASSWORD 'x' ROLES OWNER; RETURN person:one };"
      "DEFINE SCOPE plain SIGNIN (s'person:one')");
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> credentials;
    const char* expected;
  };
  // One text for every failure, whether the scope exists or not: only the scope's THROW differs.
  const char* failed = "InvalidAuth: There was a problem with authentication";
  const Case cases[] = {
      {{{"NS", "n"}, {"DB", "d"}, {"SC", "account"}, {"name", "ann"}, {"pass", "bad"}}, failed},
      {{{"NS", "n"}, {"DB", "d"}, {"SC", "thrower"}, {"name", "bob"}}, "Thrown: An error occurred: no entry for bob"},
      {{{"NS", "n"}, {"DB", "d"}, {"SC", "broken"}}, failed},
      {{{"NS", "n"}, {"DB", "d"}, {"SC", "quiet"}}, failed},
      {{{"NS", "n"}, {"DB", "d"}, {"SC", "account"}, {"session", "x"}}, failed},
      {{{"NS", "n"}, {"DB", "d"}, {"SC", "plain"}}, failed},
      {{{"NS", "n"}, {"DB", "d"}, {"SC", "missing"}, {"name", "ann"}, {"pass", "pw1"}}, failed},
      {{{"NS", "n"}, {"DB", "other"}, {"SC", "account"}, {"name", "ann"}, {"pass", "pw1"}}, failed},
      // The expression runs at the scope's database: it cannot make a root user.
      {{{"NS", "n"}, {"DB", "d"}, {"SC", "climber"}}, failed},
  };
  for (const Case& c : cases) EXPECT_EQ(sign_in(creds(c.credentials)), c.expected) << c.expected;
  EXPECT_FALSE(session_.tk);
  EXPECT_FALSE(verify_root_creds(*ds_, "climbed", "x"));

  const std::int64_t before = token_clock_now();
  ASSERT_EQ(sign_in(creds({{"NS", "n"}, {"DB", "d"}, {"SC", "account"}, {"name", "ann"}, {"pass", "pw1"}})),
            "ok /ns:n/db:d/scope:account/Actor::person:one()");
  EXPECT_EQ(sql::display(*session_.sd), "person:one");
  EXPECT_EQ(session_.sc, "account");
  ASSERT_TRUE(session_.exp);
  EXPECT_GE(*session_.exp, before + 3600);
  EXPECT_LE(*session_.exp, token_clock_now() + 3600);
  // The scope's token authenticates the record again.
  Session other;
  ASSERT_TRUE(verify_token(*ds_, other, token_));
  EXPECT_EQ(sql::display(*other.sd), "person:one");
  // Queries of the session see who signed in.
  auto seen = ds_->execute("RETURN [session::sc(), session::sd(), $token.ID]", session_, std::nullopt);
  ASSERT_TRUE(seen && seen->at(0).result);
  EXPECT_EQ(sql::display(*seen->at(0).result), "['account', person:one, s'person:one']");
  // Once the scope session is over, the datastore refuses it (its end moved to the past rather
  // than waited for on the wall clock).
  Session over = session_;
  over.exp = token_clock_now() - 1;
  auto late = ds_->execute("RETURN 1", over, std::nullopt);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().to_string(), "The session has expired");
}

// A refused scope sign-in costs at least one new hash, counted in the Argon2 work done for the
// signing thread: with a SIGNIN that finds the record by its email and then checks its password,
// an unknown email, a missing scope, a scope without SIGNIN and a failing SIGNIN cost what a wrong
// password does. Work the SIGNIN does itself counts toward it: a cheaper stored hash is topped
// up, two checks are not padded.
TEST_F(Signin, ARefusedScopeSigninCostsOneHashWhateverRefusedIt) {
  const std::string cheap = hash_with(64, 1, "cheap_pw");
  run("USE NS n DB d;"
      "CREATE member:one SET email = 'ann@example.test', pass = crypto::argon2::generate('pw1');"
      "CREATE member:two SET email = 'bob@example.test', pass = '" + cheap + "';"
      "DEFINE SCOPE acc SIGNIN (SELECT * FROM member WHERE email = $email AND crypto::argon2::compare(pass, $pass));"
      "DEFINE SCOPE twice SIGNIN (SELECT * FROM member WHERE email = $email AND crypto::argon2::compare(pass, $pass) "
      "AND crypto::argon2::compare(pass, $pass + 'x'));"
      "DEFINE SCOPE quiet;"
      "DEFINE SCOPE broken SIGNIN (math::max('x'))");
  struct Case {
    const char* sc;
    const char* email;
    const char* pass;
    bool signed_in;
    double new_hashes;
  };
  const Case cases[] = {
      {"acc", "ann@example.test", "wrong", false, 1},
      {"acc", "nobody@example.test", "wrong", false, 1},
      {"acc", "ann@example.test", "pw1", true, 1},
      {"missing", "ann@example.test", "pw1", false, 1},
      {"quiet", "ann@example.test", "pw1", false, 1},
      {"broken", "ann@example.test", "pw1", false, 1},
      // a stored hash of 64 KiB and one pass, topped up to a new hash's work
      {"acc", "bob@example.test", "wrong", false, 1},
      // two checks of a new hash's work each: nothing added
      {"twice", "ann@example.test", "pw1", false, 2},
      {"twice", "nobody@example.test", "pw1", false, 1},
  };
  (void)unknown_user_hash();  // made once per process, on first use: not a sign-in's work
  for (const Case& c : cases) {
    const std::uint64_t before = argon2_work_for_this_thread();
    const std::string answer = sign_in(creds({{"NS", "n"}, {"DB", "d"}, {"SC", c.sc}, {"email", c.email}, {"pass", c.pass}}));
    const double new_hashes =
        static_cast<double>(argon2_work_for_this_thread() - before) / static_cast<double>(kArgon2Work);
    const std::string shown = std::string(c.sc) + " " + c.email + " " + c.pass;
    EXPECT_EQ(answer.starts_with("ok"), c.signed_in) << shown << ": " << answer;
    if (!c.signed_in) {
      EXPECT_EQ(answer, "InvalidAuth: There was a problem with authentication") << shown;
    }
    EXPECT_EQ(new_hashes, c.new_hashes) << shown;
  }
}

// Memory refused to a scope's SIGNIN is told as it is (what to change), where any other failure
// of it is the one text of a failed sign-in.
TEST_F(Signin, AScopeSigninRefusedMemoryAnswersWhy) {
  run("USE NS n DB d;"
      "DEFINE SCOPE greedy SIGNIN { LET $a = string::repeat('x', 1000000); LET $big = [$a + '1', $a + '2', $a + '3', $a + '4', $a + '5']; RETURN person:one };"
      "DEFINE SCOPE modest SIGNIN { LET $small = string::repeat('x', 1000); RETURN person:one };"
      "DEFINE SCOPE broken SIGNIN { RETURN math::max('x') }");
  const std::pair<const char*, const char*> cases[] = {
      {"greedy", "TxValueTooLarge: Record or value is too large"},
      {"modest", "ok /ns:n/db:d/scope:modest/Actor::person:one()"},
      {"broken", "InvalidAuth: There was a problem with authentication"},
  };
  for (const auto& [sc, expected] : cases) {
    std::string answer;
    {
      // Within an account of 4 MiB, which the statement's own keeps.
      const rt::MemoryAccount account(std::uint64_t{4} << 20);
      answer = sign_in(creds({{"NS", "n"}, {"DB", "d"}, {"SC", sc}}));
    }
    EXPECT_EQ(answer, expected) << sc;
  }
}

TEST(SigninPieces, PasswordVerification) {
  EXPECT_TRUE(verify_pass("", argon2_generate("")));
  EXPECT_EQ(verify_pass("x", "$pbkdf2-sha256$i=1,l=4$AAAA$AAAAAA").error().to_string(), "The password did not verify");
  EXPECT_FALSE(verify_pass("x", ""));
  EXPECT_FALSE(verify_pass("x", "x"));
  // Past a new hash's work: never hashed, never verified.
  std::string costly = argon2_generate("x");
  costly.replace(costly.find("m=19456"), 7, "m=77825");
  EXPECT_FALSE(verify_pass("x", costly));
  std::string more = argon2_generate("x");
  more.replace(more.find("m=19456"), 7, "m=19460");
  EXPECT_FALSE(verify_pass("x", more));
}

TEST(SigninPieces, InitialRootUser) {
  auto a = define_user_from_creds(sql::Base::Root{}, " Root ", "pw");
  auto b = define_user_from_creds(sql::Base::Root{}, " Root ", "pw");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->name.value, " Root ");
  EXPECT_EQ(a->roles, std::vector<sql::Ident>{sql::Ident{"owner"}});
  EXPECT_FALSE(a->comment);
  EXPECT_EQ(a->code.size(), 128u);
  EXPECT_EQ(a->code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  EXPECT_NE(a->code, b->code);
  EXPECT_NE(a->hash, b->hash);
  EXPECT_EQ(a->hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u);
  EXPECT_TRUE(verify_pass("pw", a->hash));
  EXPECT_TRUE(verify_pass("pw", b->hash));
}

}  // namespace engine_iam_signin_test
}  // namespace tolvane::iam
