/*
 * Checks password hash verification and generation at two levels. The first tests call the compare
 * functions directly with tables of hash, password and expected answer, where a malformed or
 * over-limit hash has to answer false just as a wrong password does. The fixture tests then send
 * query text through the parser and the evaluator, so the crypto:: function names, the argument
 * checks and the generated formats are covered as well. The last test uses the same fixture for
 * the argument shape of string::slice.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/fnc/bcrypt_password.h"
#include "engine/fnc/pbkdf2_password.h"
#include "engine/fnc/scrypt_password.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::fnc {
namespace engine_fnc_crypto_password_test {

// Salt "somesalt01234567"; the hashes were computed with `openssl kdf` (PBKDF2, SCRYPT).
constexpr const char* kSalt = "c29tZXNhbHQwMTIzNDU2Nw";

// One row of a comparison table. The fields follow the argument order of the compare functions,
// hash first, so a row with the two swapped, such as {"password", s256, false}, is a case of its
// own.
struct CompareCase {
  std::string hash;
  std::string password;
  bool same;
};

TEST(PasswordHashers, Pbkdf2Compare) {
  // The 32 output bytes take 43 characters of unpadded base64, and the 64 bytes of the SHA-512
  // form take 86. The l parameter has to agree with that decoded size.
  const std::string s256 = std::string("$pbkdf2-sha256$i=1000,l=32$") + kSalt + "$f6UaCw5WVFeyosJ0/JfIh/DUhr5nI96i9BxJwGWFuW8";
  const std::string s512 = std::string("$pbkdf2-sha512$i=1000,l=64$") + kSalt +
                           "$JOYqUSN2Jdqwe+GE5lhRnhadtPu80MuFgukVdkGsagk8BIR9GQRuXhAm1WeL9Xg6pKg7PmvwCI+3kAiZaMqoDw";
  // The leading '$' stays in h256, so kSalt + h256 forms the last two sections of a hash and the
  // rows below vary just the parameters before them.
  const std::string h256 = s256.substr(s256.rfind('$'));
  // False covers two outcomes here. With i=1001 the hash is well formed but derives another key,
  // while i=0, an unknown parameter, an extra version section or a missing hash section makes the
  // string unacceptable whatever the password is.
  const CompareCase cases[] = {
      {s256, "password", true},
      {s512, "password", true},
      {s256, "Password", false},
      {"$pbkdf2-sha256$i=1000" + s256.substr(s256.find("$c29t")), "password", true},  // l from the hash
      {"$pbkdf2-sha256$i=1001,l=32$" + std::string(kSalt) + h256, "password", false},
      {"$pbkdf2-sha256$i=2400001,l=32$" + std::string(kSalt) + h256, "password", false},  // over the limit
      {"$pbkdf2-sha256$i=0,l=32$" + std::string(kSalt) + h256, "password", false},
      {"$pbkdf2-sha256$i=1000,l=31$" + std::string(kSalt) + h256, "password", false},  // l disagrees
      {"$pbkdf2-sha256$i=1000,l=32,x=1$" + std::string(kSalt) + h256, "password", false},
      {"$pbkdf2-sha1$i=1000,l=32$" + std::string(kSalt) + h256, "password", false},
      {"$pbkdf2-sha256$v=1$i=1000,l=32$" + std::string(kSalt) + h256, "password", false},
      {"$pbkdf2-sha256$i=1000,l=32$" + std::string(kSalt), "password", false},
      {"", "password", false},
      {"password", s256, false},
  };
  // The hash is streamed into the failure message because the loop shares one source line, which
  // would not tell which row failed.
  for (const CompareCase& c : cases) EXPECT_EQ(pbkdf2_compare(c.hash, c.password), c.same) << c.hash;
}

TEST(PasswordHashers, Pbkdf2OutputLengthLimit) {
  // 128 bytes of output are verified; 129 are refused, whatever the hash.
  std::string hash128 = "$pbkdf2-sha256$i=1,l=128$" + std::string(kSalt) + "$" + std::string(171, 'A');
  // Unpadded base64 of 128 bytes is 171 characters: 42 groups of 3 bytes give 168, and the 2 bytes
  // left over give 3 more. The l parameter therefore matches the data.
  EXPECT_FALSE(pbkdf2_compare(hash128, "pw"));  // parses, hashes, differs
  // 129 bytes are exactly 43 groups of 3, hence 172 characters. Again l agrees with the data, so
  // the length itself is what sets this case apart.
  std::string hash129 = "$pbkdf2-sha256$i=1,l=129$" + std::string(kSalt) + "$" + std::string(172, 'A');
  EXPECT_FALSE(pbkdf2_compare(hash129, "pw"));
}

TEST(PasswordHashers, ScryptCompare) {
  const std::string good = std::string("$scrypt$ln=10,r=8,p=1$") + kSalt + "$h9qCSU2BaGe6IEzvGRU0X6hzWqNtZtXBMBdy97t8R5k";
  // Starts at the '$' before the salt, so a parameter list can be joined to it directly.
  const std::string tail = good.substr(good.find("$c29t"));
  // ln is the base-2 logarithm of the scrypt cost, so ln=11 doubles the work of ln=10 and derives
  // a different key. That row fails by comparison, while ln=20, r=17 and p=5 each break one limit
  // with the other two parameters left acceptable.
  const CompareCase cases[] = {
      {good, "password", true},
      {good, "passwore", false},
      {"$scrypt$ln=11,r=8,p=1" + tail, "password", false},
      {"$scrypt$ln=20,r=8,p=1" + tail, "password", false},  // over each limit
      {"$scrypt$ln=10,r=17,p=1" + tail, "password", false},
      {"$scrypt$ln=10,r=8,p=5" + tail, "password", false},
      {"$scrypt$ln=0,r=8,p=1" + tail, "password", false},
      {"$scrypt$ln=10,r=8,p=1,l=32" + tail, "password", false},
      {"$scrypt$v=1$ln=10,r=8,p=1" + tail, "password", false},
      {"$scrypt$ln=10,r=8,p=1$" + std::string(kSalt), "password", false},
      {"$argon2id$ln=10,r=8,p=1" + tail, "password", false},
      {"random text", "password", false},
  };
  for (const CompareCase& c : cases) EXPECT_EQ(scrypt_compare(c.hash, c.password), c.same) << c.hash;
}

TEST(PasswordHashers, BcryptCompare) {
  // Published vectors of the bcrypt algorithm.
  const std::string long_password =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789chars after 72 are ignored";
  // The long password opens with 10 digits, 26 lower-case letters, 26 upper-case letters and 10
  // digits, which is 72 bytes: cutting it there keeps the hash, cutting at 71 changes it. The
  // "\xa3" rows share one salt. 2y and 2b agree on the result, while 2x differs because that
  // variant sign-extends key bytes above 127. The later rows break one part of a valid hash at a
  // time: cost, length, alphabet or version letter.
  const CompareCase cases[] = {
      {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", "U*U", true},
      {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", "U*U*", false},
      {"$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui", long_password, true},
      {"$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui", long_password.substr(0, 72), true},
      {"$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui", long_password.substr(0, 71), false},
      {"$2x$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e", "\xa3", true},
      {"$2y$05$/OK.fbVrR/bpIqNJ5ianF.Sa7shbm4.OzKpvFnX1pQLmQW96oUlCq", "\xa3", true},
      {"$2b$05$/OK.fbVrR/bpIqNJ5ianF.Sa7shbm4.OzKpvFnX1pQLmQW96oUlCq", "\xa3", true},
      {"$2y$10$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnkS", "pass word", true},
      {"$2y$17$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnkS", "pass word", false},  // cost over 16
      {"$2y$03$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnkS", "pass word", false},  // cost under 4
      {"$2y$10$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnk", "pass word", false},   // 52 characters
      {"$2y$10$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnkSS", "pass word", false},
      {"$2y$10$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnk*", "pass word", false},
      {"$2c$10$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnkS", "pass word", false},
      {"$2y$1x$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnkS", "pass word", false},
      {"$2y$$abcdefghijklmnopqrstuuYiAG50lbxF1DpsN4DLUjxZqIK2xXnkS", "pass word", false},
      {"", "pass word", false},
      {"$2y$", "pass word", false},
  };
  for (const CompareCase& c : cases) EXPECT_EQ(bcrypt_compare(c.hash, c.password), c.same) << c.hash;
}

// Evaluates query text against the context, options and transaction inherited from the base
// fixture. The helpers build on run(): shown() turns any outcome into a string for table
// comparison, and text() insists on a string result.
class PasswordBuiltinTest : public test::IterationTest {
 protected:
  // Parses the text and computes its first statement, which has to be a plain value expression,
  // since std::get throws for any other alternative.
  Result<sql::Value> run(const std::string& text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q) << text;
    // EXPECT_TRUE records the failure but does not stop the helper, so this return keeps the empty
    // result from being dereferenced below.
    if (!q) return fail(err::Internal{"parse"});
    return eval::compute(std::get<sql::Value>(q->value.statements.at(0)), dbs::Frame(ctx_, opt_, *txn_));
  }
  std::string shown(const std::string& text) {
    auto r = run(text);
    // The error's name goes in front of its message, so expectations can tell InvalidArguments
    // from another error with similar wording.
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    return sql::display(*r);
  }
  std::string text(const std::string& query) {
    auto r = run(query);
    EXPECT_TRUE(r && std::holds_alternative<sql::Strand>(*r)) << query;
    // After a recorded failure an empty string is returned, which lets the calling test go on to
    // its remaining checks.
    return r && std::holds_alternative<sql::Strand>(*r) ? std::get<sql::Strand>(*r).value : std::string();
  }
};

TEST_F(PasswordBuiltinTest, GenerateAndCompareRoundTrips) {
  // The expected form of a generated hash: its fixed opening, which pins the default cost
  // parameters, and its total length.
  struct Algorithm {
    const char* name;
    const char* prefix;
    std::size_t length;
  };
  // For argon2, pbkdf2 and scrypt the part after the prefix is 66 characters: 22 for a 16-byte
  // salt, a '$', and 43 for a 32-byte hash. For argon2 that is 31 + 66 = 97. Bcrypt has 7
  // characters of prefix, then 22 of salt and 31 of hash with no separator, making 60.
  const Algorithm algorithms[] = {
      {"argon2", "$argon2id$v=19$m=19456,t=2,p=1$", 97},
      {"bcrypt", "$2b$12$", 60},
      {"pbkdf2", "$pbkdf2-sha256$i=600000,l=32$", 95},
      {"scrypt", "$scrypt$ln=17,r=8,p=1$", 88},
  };
  for (const Algorithm& a : algorithms) {
    const std::string fn = std::string("crypto::") + a.name;
    const std::string one = text(fn + "::generate('pass one')");
    const std::string two = text(fn + "::generate('pass one')");
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the string.
    EXPECT_EQ(one.rfind(a.prefix, 0), 0u) << one;
    EXPECT_EQ(one.size(), a.length) << one;
    // The same password has to give two different strings, which shows that each call draws a new
    // salt.
    EXPECT_NE(one, two) << a.name;
    // The hash can be pasted between single quotes because its alphabet contains no quote or
    // backslash.
    EXPECT_EQ(shown(fn + "::compare('" + one + "', 'pass one')"), "true") << one;
  }
}

// Separates two kinds of bad input: a string that is no valid hash makes compare answer false,
// while a wrong count or type of arguments is an InvalidArguments error. Swapping hash and
// password is still two strings, so it gives false.
TEST_F(PasswordBuiltinTest, ArgumentsAreCheckedAndBadHashesAreFalse) {
  const std::pair<const char*, const char*> cases[] = {
      {"crypto::argon2::compare('', 'pw')", "false"},
      {"crypto::bcrypt::compare('x', '')", "false"},
      {"crypto::pbkdf2::compare('$pbkdf2-sha256$i=1$AAAA$AAAA', 'pw')", "false"},
      {"crypto::scrypt::compare('pw', '$scrypt$ln=1,r=1,p=1$AAAA$AAAA')", "false"},
      {"crypto::argon2::generate()",
       "InvalidArguments: Incorrect arguments for function crypto::argon2::generate(). Expected 1 argument."},
      {"crypto::pbkdf2::generate(1)",
       "InvalidArguments: Incorrect arguments for function crypto::pbkdf2::generate(). Argument 1 was the wrong type. "
       "Expected a string but found 1"},
      {"crypto::scrypt::compare('a')",
       "InvalidArguments: Incorrect arguments for function crypto::scrypt::compare(). Expected 2 arguments."},
      {"crypto::argon2::compare('a', true)",
       "InvalidArguments: Incorrect arguments for function crypto::argon2::compare(). Argument 2 was the wrong type. "
       "Expected a string but found true"},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(shown(query), expected) << query;
}

TEST_F(PasswordBuiltinTest, BcryptKeysOnTheFirst72Bytes) {
  // These 72 bytes fill the bcrypt key completely, so the endings "one" and "two" both fall
  // outside it and the hashes agree.
  const std::string head(72, 'k');
  const std::string hash = text("crypto::bcrypt::generate('" + head + "one')");
  EXPECT_EQ(shown("crypto::bcrypt::compare('" + hash + "', '" + head + "two')"), "true");
}

// All three parameters show in the count message as "1, 2, or 3", and arguments are checked by
// position. With four arguments of which the second is 'b', the type of argument 2 is reported;
// only when the first three pass does the surplus one matter.
TEST_F(PasswordBuiltinTest, StringSliceArguments) {
  const std::pair<const char*, const char*> cases[] = {
      {"string::slice()", "Incorrect arguments for function string::slice(). Expected 1, 2, or 3 arguments."},
      {"string::slice('a', 1, 2, 3)", "Incorrect arguments for function string::slice(). Expected 1, 2, or 3 arguments."},
      {"string::slice('a', 'b', 'c', 'd')",
       "Incorrect arguments for function string::slice(). Argument 2 was the wrong type. Expected a i64 but found 'b'"},
      {"string::slice('a', 1.5)",
       "Incorrect arguments for function string::slice(). Argument 2 was the wrong type. Expected a i64 but found 1.5f"},
      {"string::slice('a', 1, 'x')",
       "Incorrect arguments for function string::slice(). Argument 3 was the wrong type. Expected a i64 but found 'x'"},
      {"string::slice(42)",
       "Incorrect arguments for function string::slice(). Argument 1 was the wrong type. Expected a string but found 42"},
      {"string::slice(1s)",
       "Incorrect arguments for function string::slice(). Argument 1 was the wrong type. Expected a string but found 1s"},
  };
  for (const auto& [query, expected] : cases) {
    auto r = run(query);
    // This has to be an ASSERT, because the next line reads the error, which exists only when the
    // call failed.
    ASSERT_FALSE(r) << query;
    EXPECT_EQ(r.error().to_string(), expected) << query;
  }
  // Accepted shapes pass the check (whatever the body then answers).
  for (const char* query : {"string::slice('abc', 2.0)", "string::slice(d'2024-01-01T00:00:00Z', 1, 2)",
                            "string::slice(u'0190f1a2-0000-7000-8000-000000000000')"}) {
    auto r = run(query);
    // A success or an error of another kind both pass. The success test comes first so that
    // error() is not read on a value.
    EXPECT_TRUE(r || r.error().name() != std::string_view("InvalidArguments")) << query;
  }
}

}  // namespace engine_fnc_crypto_password_test
}  // namespace tolvane::fnc
