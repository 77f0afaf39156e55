/*
 * Checks expiry arithmetic, the shape of a signed token, the JSON and value forms of claims, and a
 * full round trip through jwt_decode. Expiry cases pass a fixed time to token_expiry_at, so their
 * results do not depend on the clock. The round trip goes from signin_claims through encode_token
 * to the decoder and compares header and claims with what went in.
 */
#include "engine/iam/token_issue.h"

#include <gtest/gtest.h>

#include "engine/sql/value/value.h"

namespace tolvane::iam {
namespace engine_iam_token_issue_test {

TEST(TokenExpiry, DurationsAtTheEdgesOfTheRanges) {
  constexpr std::int64_t kNow = 1'700'000'000;
  struct Case {
    const char* name;
    std::optional<sql::Duration> duration;
    std::optional<std::int64_t> expiry;  // none: the error below
    const char* error;
  };
  // The two failures are distinct: 9223372036854775 s with 807000000 ns still fits the millisecond
  // count but lands past the last date, while one nanosecond more fails before any sum is made.
  // 8000000000000 s stays below the last allowed second, which is about 8.21e12.
  const Case cases[] = {
      {"no duration: one hour", std::nullopt, kNow + 3600, ""},
      {"two hours", sql::Duration{7200, 0}, kNow + 7200, ""},
      {"milliseconds round down", sql::Duration{1, 999'999'999}, kNow + 1, ""},
      {"largest millisecond count, past the dates", sql::Duration{9'223'372'036'854'775, 807'000'000}, std::nullopt,
       "The session has an invalid expiration"},
      {"one nanosecond more", sql::Duration{9'223'372'036'854'775, 807'000'001}, std::nullopt,
       "The session has an invalid duration"},
      {"whole seconds past the range", sql::Duration{9'223'372'036'854'776, 0}, std::nullopt,
       "The session has an invalid duration"},
      {"within the dates", sql::Duration{8'000'000'000'000, 0}, kNow + 8'000'000'000'000, ""},
  };
  for (const auto& c : cases) {
    auto got = token_expiry_at(c.duration, kNow, 0);
    if (c.expiry) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, *c.expiry) << c.name;
    } else {
      // Asserted before error() is read, since a result that holds a value has no error to
      // compare.
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().to_string(), c.error) << c.name;
    }
  }
}

TEST(EncodeToken, HeaderPayloadAndSignatureSegments) {
  Claims claims;
  claims.iss = "RereraRE";
  claims.id = "root";
  auto token = encode_token(claims, "secret");
  ASSERT_TRUE(token.has_value());
  const std::string header = base64url_encode(kTokenHeaderJson);
  EXPECT_EQ(header, "eyJ0eXAiOiJKV1QiLCJhbGciOiJIUzUxMiJ9");
  // Pins the exact payload text too: iss comes before ID, and absent claims leave no trace.
  EXPECT_TRUE(token->starts_with(header + "." + base64url_encode(R"({"iss":"RereraRE","ID":"root"})") + "."));
  // 64 signature bytes are 86 base64url characters without padding.
  EXPECT_EQ(token->size() - token->rfind('.') - 1, 86u);
  // The claims are the same, so only the key can make the two tokens differ.
  EXPECT_NE(*token, *encode_token(claims, "other"));
  EXPECT_TRUE(encode_token(claims, "").has_value());
}

TEST(Claims, JsonAndValueForms) {
  EXPECT_EQ(claims_serialize(Claims{}), "{}");
  Claims c;
  c.iat = -5;
  c.exp = 10;
  c.ns = "a\"b";
  // An empty list is present, so it must be written as [] and become an empty array, unlike the
  // unset nbf.
  c.rl = std::vector<std::string>{};
  c.custom = std::map<std::string, std::string>{{"ok", "[1,2]"}};
  EXPECT_EQ(claims_serialize(c), R"({"iat":-5,"exp":10,"NS":"a\"b","RL":[],"ok":[1,2]})");
  sql::Value v = claims_to_value(c);
  const auto& entries = std::get<sql::Object>(v.variant()).entries;
  EXPECT_EQ(entries.at("iat"), sql::Value(sql::Number(std::int64_t{-5})));
  EXPECT_EQ(entries.at("NS"), sql::Value(sql::Strand{"a\"b"}));
  EXPECT_EQ(entries.at("RL"), sql::Value(sql::Array{}));
  EXPECT_TRUE(entries.contains("ok"));
  EXPECT_FALSE(entries.contains("nbf"));
}

TEST(TokenIssue, SignedTokensCarryTheFixedHeaderAndVerify) {
  EXPECT_EQ(token_header(), (JwtHeader{"HS512", "JWT"}));
  // Compares addresses: both calls must return the same shared object.
  EXPECT_EQ(&token_header(), &token_header());
  const Claims claims = signin_claims(4102444800, "n", std::nullopt, std::nullopt, "ns_one");
  EXPECT_EQ(claims.iss, "RereraRE");
  EXPECT_EQ(claims.jti->size(), 36u);
  // In the 36-character UUID text the version digit follows 8 digits, a hyphen, 4 digits and a
  // hyphen, which puts it at index 14.
  EXPECT_EQ(claims.jti->at(14), '4');
  EXPECT_FALSE(claims.db || claims.sc || claims.tk || claims.rl || claims.custom);
  // Each call draws a new jti, so two sign-ins never share one by construction of equal inputs.
  EXPECT_NE(signin_claims(1, std::nullopt, std::nullopt, std::nullopt, "a").jti, claims.jti);
  const auto token = encode_token(claims, "user_code");
  ASSERT_TRUE(token);
  const auto read = jwt_decode(*token, JwtKey::hmac("user_code"), JwtValidation::only(JwtAlgorithm::Hs512), 1'700'000'000);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->header, token_header());
  // Compares whole records, so a claim that was absent must also come back absent.
  EXPECT_EQ(read->claims, claims);
  EXPECT_FALSE(jwt_decode(*token, JwtKey::hmac("other"), JwtValidation::only(JwtAlgorithm::Hs512), 1'700'000'000));
}

}  // namespace engine_iam_token_issue_test
}  // namespace tolvane::iam
