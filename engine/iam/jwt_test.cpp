#include "engine/iam/jwt.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/util/encoding.h"

namespace tolvane::iam {
namespace engine_iam_jwt_test {

constexpr std::int64_t kNow = 1'700'000'000;

// Made by an independent signing implementation, payload
// {"exp":4102444800,"ID":"root_one"}.
struct ForeignVector {
  JwtAlgorithm alg;
  JwtKeyFamily family;
  const char* pem;
  const char* token;
};
const ForeignVector kForeign[] = {
    {JwtAlgorithm::Rs256, JwtKeyFamily::Rsa,
     "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA2Z7HNMoDEIs4LLWfE+kA\n2wqb00CUNnlrfJnXpuH1uCS6j1mYOKURu/vhuEziR1fb9fJLA5SKIyE9CjaHRrDN\nJrvh9wgwWMe8ozjTbPUbAoYJeg44rIjW90XgV2MD7z8SNKUwEEjrC3CmqpftMUQB\nMINc8nU3BgdWjeZjjHGCjxRi/tkCzjQc3L/4S5bEJDlBeraq0voYIELcED5bnyMA\nHaLBXL3fmOSQ1ckEM93zU1aOzKenMxyUNfMgBf1WfQ9flErGksv/1/xUCmtQAg9/\nU0UTy75YLOno9nLX0ItY24zUUicXzVwFpiIF3GH5gF3WA47OJRHSrxFHuGBkKjXy\nVwIDAQAB\n-----END PUBLIC KEY-----\n",
     "eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJleHAiOjQxMDI0NDQ4MDAsIklEIjoicm9vdF9vbmUifQ.zt6cfp1Vxf_6e-ItIqmm_C6VhZkikZTZys8M3ckZoo5eQlgTfjvOOvEpB5yFfIA5WpjMR6AkW5PgNi4srf81NAt0GXo4bNkj2v4H8O_tAdALhMJrvZTJiz8RXr61x449Ni20ywIUIoNDf118LLM15ddlgu93Cvys0wBi-t9qKL5N4P6Bcza3wRDiLoWKzimRmonLpNqLhsSP2UEgj9bNJrcQWldbLn0TfJhgWUp_4oEiQ8bEW6qmNcfoCV-5Zjp67myAzAMzWcIeJvOU7octm7qCHSRf7WRJHWfOPNc89I_laE9pSe5t-h1dcJAvAt1qkqxINwNRm9ZYjWuzKSHM4Q"},
    {JwtAlgorithm::Ps256, JwtKeyFamily::Rsa,
     "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA2Z7HNMoDEIs4LLWfE+kA\n2wqb00CUNnlrfJnXpuH1uCS6j1mYOKURu/vhuEziR1fb9fJLA5SKIyE9CjaHRrDN\nJrvh9wgwWMe8ozjTbPUbAoYJeg44rIjW90XgV2MD7z8SNKUwEEjrC3CmqpftMUQB\nMINc8nU3BgdWjeZjjHGCjxRi/tkCzjQc3L/4S5bEJDlBeraq0voYIELcED5bnyMA\nHaLBXL3fmOSQ1ckEM93zU1aOzKenMxyUNfMgBf1WfQ9flErGksv/1/xUCmtQAg9/\nU0UTy75YLOno9nLX0ItY24zUUicXzVwFpiIF3GH5gF3WA47OJRHSrxFHuGBkKjXy\nVwIDAQAB\n-----END PUBLIC KEY-----\n",
     "eyJhbGciOiJQUzI1NiIsInR5cCI6IkpXVCJ9.eyJleHAiOjQxMDI0NDQ4MDAsIklEIjoicm9vdF9vbmUifQ.FXczNIn9-pO-jVYM_sjraiHSVtbAXQJYcn6hPXDbbr93IGVC9ja-07NdNuZ8XyxPKAIgpYQ6Eyc12fu7ABpNT1tdFvEo0efaPm1RVXHa83U1_oh0HwxhgsuHq4ovZH7d_9_zuz0RQ0PRiVi3e95Utgp9NeulAbftoexupEmzXtmH9UZcVVyfFqJKgKz8INfL-nnYId90O3CwG6v594BKfSDj4hL6fGrbh6aXcVRchsf4LoZ5yBCbxb3YtYPD6dA869zjgPpBNnDBbtIC6fAl0CFr6Uq76yIHvOZhB23_jMS10qeluwGetFmDtFZuW5YpyKKSpTFc_5JEhcoy55rC8A"},
    {JwtAlgorithm::Es256, JwtKeyFamily::Ec,
     "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEQRiifbRnRIYAbIlwX1Pq1uYdZVCy\nMH4ou/3zRnFtmUiZdoT9onX2sfAiAJgpDQuGFOetvEvkj3QV/2rb+ZHgqw==\n-----END PUBLIC KEY-----\n",
     "eyJhbGciOiJFUzI1NiIsInR5cCI6IkpXVCJ9.eyJleHAiOjQxMDI0NDQ4MDAsIklEIjoicm9vdF9vbmUifQ.2s4hugHNQBP4Kx1FB25Q9-VHsqNgL1z0T92g5bAI8p0J95DJkEUO36Cknp9-5NTM-P_MoqDXDu5KrZ6kpHVVYA"},
    {JwtAlgorithm::Es512, JwtKeyFamily::Ec,
     "-----BEGIN PUBLIC KEY-----\nMIGbMBAGByqGSM49AgEGBSuBBAAjA4GGAAQA8p+IoTLFAW65M9A0h67eqBXB6KgI\n4TwcOZoyQT201AWRERKXfYx+wHz5IVLCHvyyZjbsdm4LrkPntg/JwsHGzzQBhoq+\ngeBsFAi68yDL8T2JVwhrTh0k1Rds2QazYrrcXbdCa//2c1cikpikkdfVMYYovb+K\nFDZicfdAnT591n2ewQw=\n-----END PUBLIC KEY-----\n",
     "eyJhbGciOiJFUzUxMiIsInR5cCI6IkpXVCJ9.eyJleHAiOjQxMDI0NDQ4MDAsIklEIjoicm9vdF9vbmUifQ.ACOanWGqXo5psS2S0UkWKUSxDh9yGaGFHp-CXEtNrh6m9k_H4dJiNxHIKB0BGsfZq-Amk0tTF_SqnOO6m_Xs6rcuALjcZ-Pgx-2RRzbcRGdcw1YGYSZQLjP3d8hiOvQcjCcr2I0ULeVUEGkaEIXqmgdapOmTbBf4-6cH_ZxcOuUnGVoB"},
    {JwtAlgorithm::EdDSA, JwtKeyFamily::Ed25519,
     "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAZspGVXejiYMurOzab9tvPevCrOADHiM+LWueH5y1LLU=\n-----END PUBLIC KEY-----\n",
     "eyJhbGciOiJFZERTQSIsInR5cCI6IkpXVCJ9.eyJleHAiOjQxMDI0NDQ4MDAsIklEIjoicm9vdF9vbmUifQ.3MpRLDhBFi0lyb_XzTlR_NQuA6K_JwqtFcHwBPXBjDEs3UYaF7GZ_5hE4GOOJGPoqdMzJ3KQgGz7Rv-RvCnCAA"},
};

std::string header_for(JwtAlgorithm alg) {
  return std::string(R"({"typ":"JWT","alg":")") + std::string(jwt_algorithm_name(alg)) + "\"}";
}

// A fresh private key for the algorithm.
EVP_PKEY* fresh_key(JwtAlgorithm alg) {
  switch (alg) {
    case JwtAlgorithm::Rs256:
    case JwtAlgorithm::Rs384:
    case JwtAlgorithm::Rs512:
    case JwtAlgorithm::Ps256:
    case JwtAlgorithm::Ps384:
    case JwtAlgorithm::Ps512: return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
    case JwtAlgorithm::Es256: return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    case JwtAlgorithm::Es384: return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
    case JwtAlgorithm::Es512: return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-521");
    case JwtAlgorithm::EdDSA: return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    default: return nullptr;
  }
}

std::string public_pem_of(EVP_PKEY* pkey) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, pkey);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

JwtKeyFamily family_of(JwtAlgorithm alg) {
  if (alg == JwtAlgorithm::EdDSA) return JwtKeyFamily::Ed25519;
  if (alg == JwtAlgorithm::Es256 || alg == JwtAlgorithm::Es384 || alg == JwtAlgorithm::Es512) return JwtKeyFamily::Ec;
  return JwtKeyFamily::Rsa;
}

TEST(Jwt, Hs512MatchesAnIndependentVector) {
  // HMAC-SHA-512 over the two parts, computed elsewhere with the secret "secret7".
  const std::string token =
      "eyJ0eXAiOiJKV1QiLCJhbGciOiJIUzUxMiJ9.eyJleHAiOjQxMDI0NDQ4MDAsImlzcyI6IlJlcmVyYVJFIiwiSUQiOiJyb290X29uZSJ9."
      "lMVIggR8r55SD8SNTa6iOpxqgGdvDIQ6rZ33pitxPDvJ3IGBQsJLQIEqmuJ8m-59pdUR0dE2_xkBssMYl-AyXA";
  const auto signed_here = jwt_sign(JwtAlgorithm::Hs512, R"({"typ":"JWT","alg":"HS512"})",
                                    R"({"exp":4102444800,"iss":"RereraRE","ID":"root_one"})", JwtKey::hmac("secret7"));
  EXPECT_EQ(signed_here, token);
  const auto read = jwt_decode(token, JwtKey::hmac("secret7"), JwtValidation::only(JwtAlgorithm::Hs512), kNow);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->header, (JwtHeader{"HS512", "JWT"}));
  EXPECT_EQ(read->claims.id, "root_one");
  EXPECT_EQ(read->claims.exp, 4102444800);
  EXPECT_FALSE(jwt_decode(token, JwtKey::hmac("secret8"), JwtValidation::only(JwtAlgorithm::Hs512), kNow));
  EXPECT_FALSE(jwt_decode(token, JwtKey::hmac("secret7"), JwtValidation::only(JwtAlgorithm::Hs256), kNow));
  // An HS256 token of the same claims and secret is refused where HS512 is required.
  const std::string hs256 =
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJleHAiOjQxMDI0NDQ4MDAsImlzcyI6IlJlcmVyYVJFIiwiSUQiOiJyb290X29uZSJ9."
      "WoQfXA_PYTlV26HEYdUGEmKTBZg9nNV671vmE4Gax_4";
  EXPECT_TRUE(jwt_decode(hs256, JwtKey::hmac("secret7"), JwtValidation::only(JwtAlgorithm::Hs256), kNow));
  EXPECT_FALSE(jwt_decode(hs256, JwtKey::hmac("secret7"), JwtValidation::only(JwtAlgorithm::Hs512), kNow));
}

TEST(Jwt, ChecksTokensOfAnIndependentSigner) {
  for (const ForeignVector& v : kForeign) {
    const auto key = JwtKey::public_pem(v.family, v.pem);
    ASSERT_TRUE(key) << v.token;
    const auto read = jwt_decode(v.token, *key, JwtValidation::only(v.alg), kNow);
    ASSERT_TRUE(read) << jwt_algorithm_name(v.alg);
    EXPECT_EQ(read->claims.id, "root_one");
    // One flipped signature character is refused.
    std::string forged = v.token;
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(jwt_decode(forged, *key, JwtValidation::only(v.alg), kNow)) << jwt_algorithm_name(v.alg);
  }
}

// The JSON library reads a NUL as the end of its text: a header or payload whose JSON is followed
// by one (and anything else) is refused, signed as it is.
TEST(Jwt, JsonFollowedByANulIsRefused) {
  const JwtKey key = JwtKey::hmac("cam_a_secret");
  const std::string header = header_for(JwtAlgorithm::Hs512);
  const std::string payload = R"({"exp":4102444800,"NS":"room_north"})";
  const std::string nul(1, '\0');
  const auto decodes = [&](const std::string& h, const std::string& p) {
    const auto token = jwt_sign(JwtAlgorithm::Hs512, h, p, key);
    return token && jwt_decode(*token, key, JwtValidation::only(JwtAlgorithm::Hs512), kNow).has_value();
  };
  EXPECT_TRUE(decodes(header, payload));
  EXPECT_FALSE(decodes(header + nul, payload));
  EXPECT_FALSE(decodes(header + nul + "{}", payload));
  EXPECT_FALSE(decodes(header, payload + nul));
  EXPECT_FALSE(decodes(header, payload + nul + R"({"NS":"room_south"})"));
}

TEST(Jwt, SignsAndChecksEveryAlgorithm) {
  const std::string payload = R"({"exp":4102444800,"NS":"room_north"})";
  for (int i = 0; i <= static_cast<int>(JwtAlgorithm::EdDSA); ++i) {
    const auto alg = static_cast<JwtAlgorithm>(i);
    const std::string name(jwt_algorithm_name(alg));
    EXPECT_EQ(jwt_algorithm_from_name(name), alg);
    JwtKey signer = JwtKey::hmac("cam_a_secret"), checker = signer;
    if (name[0] != 'H') {
      EVP_PKEY* pkey = fresh_key(alg);
      ASSERT_NE(pkey, nullptr) << name;
      signer = JwtKey::from_pkey(pkey);
      const auto pub = JwtKey::public_pem(family_of(alg), public_pem_of(pkey));
      ASSERT_TRUE(pub) << name;
      checker = *pub;
    }
    const auto token = jwt_sign(alg, header_for(alg), payload, signer);
    ASSERT_TRUE(token) << name;
    const auto read = jwt_decode(*token, checker, JwtValidation::only(alg), kNow);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(read->claims.ns, "room_north") << name;
    // Another payload under the same signature is refused.
    std::string swapped = *token;
    const std::size_t a = swapped.find('.') + 1, b = swapped.rfind('.');
    swapped.replace(a, b - a, util::base64_encode(std::string_view(R"({"exp":4102444800,"NS":"room_south"})"),
                                                  util::Base64::UrlNoPad));
    EXPECT_FALSE(jwt_decode(swapped, checker, JwtValidation::only(alg), kNow)) << name;
  }
}

TEST(Jwt, KeysOfTheWrongFamilyOrCurve) {
  EVP_PKEY* p256 = fresh_key(JwtAlgorithm::Es256);
  const JwtKey signer = JwtKey::from_pkey(p256);
  const auto pub = JwtKey::public_pem(JwtKeyFamily::Ec, public_pem_of(p256));
  ASSERT_TRUE(pub);
  // A P-256 key neither signs nor checks ES384 or ES512.
  EXPECT_FALSE(jwt_sign(JwtAlgorithm::Es384, header_for(JwtAlgorithm::Es384), R"({"exp":1})", signer));
  const auto es256 = jwt_sign(JwtAlgorithm::Es256, header_for(JwtAlgorithm::Es256), R"({"exp":4102444800})", signer);
  ASSERT_TRUE(es256);
  EXPECT_FALSE(jwt_decode(*es256, *pub, JwtValidation::only(JwtAlgorithm::Es384), kNow));
  // An HMAC secret never checks a public-key token, nor a public key an HMAC one.
  EXPECT_FALSE(jwt_decode(*es256, JwtKey::hmac("x"), JwtValidation::only(JwtAlgorithm::Es256), kNow));
  const auto hs = jwt_sign(JwtAlgorithm::Hs256, header_for(JwtAlgorithm::Hs256), R"({"exp":4102444800})", JwtKey::hmac("x"));
  EXPECT_FALSE(jwt_decode(*hs, *pub, JwtValidation::only(JwtAlgorithm::Hs256), kNow));
  // PEM of one family is not read as another.
  EXPECT_FALSE(JwtKey::public_pem(JwtKeyFamily::Rsa, public_pem_of(p256)));
  EXPECT_FALSE(JwtKey::public_pem(JwtKeyFamily::Ed25519, public_pem_of(p256)));
  EXPECT_FALSE(JwtKey::public_pem(JwtKeyFamily::Ec, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
  EXPECT_FALSE(JwtKey::public_pem(JwtKeyFamily::Ec, ""));
}

TEST(Jwt, TimeChecksWithLeeway) {
  const JwtKey key = JwtKey::hmac("k");
  const auto at = [&](const std::string& payload) {
    const auto t = jwt_sign(JwtAlgorithm::Hs512, header_for(JwtAlgorithm::Hs512), payload, key);
    return jwt_decode(*t, key, JwtValidation::only(JwtAlgorithm::Hs512), kNow).has_value();
  };
  EXPECT_TRUE(at(R"({"exp":1700000000})"));
  EXPECT_TRUE(at(R"({"exp":1699999940})"));   // 60 s late: within the leeway
  EXPECT_FALSE(at(R"({"exp":1699999939})"));  // 61 s late
  EXPECT_FALSE(at(R"({"iat":1})"));           // no exp
  EXPECT_FALSE(at(R"({"exp":-1})"));          // not a count of seconds
  EXPECT_FALSE(at(R"({"exp":"4102444800"})"));
  EXPECT_TRUE(at(R"({"exp":4102444800,"nbf":4102444800})"));  // nbf is not checked by default
  JwtValidation nbf = JwtValidation::only(JwtAlgorithm::Hs512);
  nbf.validate_nbf = true;
  const auto t = jwt_sign(JwtAlgorithm::Hs512, header_for(JwtAlgorithm::Hs512), R"({"exp":4102444800,"nbf":1700000060})", key);
  EXPECT_TRUE(jwt_decode(*t, key, nbf, kNow));
  EXPECT_FALSE(jwt_decode(*t, key, nbf, kNow - 1));
}

TEST(Jwt, MalformedTokens) {
  const JwtKey key = JwtKey::hmac("k");
  JwtValidation off = JwtValidation::only(JwtAlgorithm::Hs256);
  off.validate_signature = false;
  off.validate_exp = false;
  const std::string head = util::base64_encode(std::string_view(R"({"alg":"HS256"})"), util::Base64::UrlNoPad);
  const std::string body = util::base64_encode(std::string_view(R"({"exp":1})"), util::Base64::UrlNoPad);
  EXPECT_TRUE(jwt_decode(head + "." + body + ".anything at all", key, off, kNow));  // unchecked signature
  const std::string cases[] = {
      "",
      "a.b",
      head + "." + body,
      head + "=." + body + ".x",  // padding
      head + ".." + body + ".x",
      util::base64_encode(std::string_view(R"({"alg":"none"})"), util::Base64::UrlNoPad) + "." + body + ".x",
      util::base64_encode(std::string_view(R"({"typ":"JWT"})"), util::Base64::UrlNoPad) + "." + body + ".x",
      util::base64_encode(std::string_view("[1]"), util::Base64::UrlNoPad) + "." + body + ".x",
      head + "." + util::base64_encode(std::string_view(R"({"exp":1} x)"), util::Base64::UrlNoPad) + ".x",
      head + "." + util::base64_encode(std::string_view(R"({"exp":1.5})"), util::Base64::UrlNoPad) + ".x",
  };
  for (const std::string& c : cases) EXPECT_FALSE(jwt_decode(c, key, off, kNow)) << c;
}

}  // namespace engine_iam_jwt_test
}  // namespace tolvane::iam
