/*
 * Checks how claim names are recognised, which JSON texts are accepted or refused, and how claims
 * turn into engine values. Accepted texts are read and then written again, so one comparison
 * covers parsing, field order and the written names. The last test captures log events to see what
 * is reported for a custom claim that does not parse.
 */
#include "engine/iam/token.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "engine/util/log.h"

namespace tolvane::iam {
namespace engine_iam_token_test {

TEST(ClaimsJson, NamesAliasesAndLongForms) {
  const std::string p(kClaimPrefix);
  EXPECT_EQ(p.size(), 21u);
  struct Case {
    std::string key;
    ClaimField field;
  };
  // The Other cases are near misses: wrong letter case, a path without the prefix, the prefix
  // without its slash, and a long form of iat, which has none.
  const Case cases[] = {
      {"iat", ClaimField::Iat}, {"nbf", ClaimField::Nbf},       {"exp", ClaimField::Exp},
      {"iss", ClaimField::Iss}, {"jti", ClaimField::Jti},       {"NS", ClaimField::Ns},
      {"ns", ClaimField::Ns},   {p + "/ns", ClaimField::Ns},    {p + "/namespace", ClaimField::Ns},
      {"DB", ClaimField::Db},   {p + "/database", ClaimField::Db}, {"sc", ClaimField::Sc},
      {p + "/scope", ClaimField::Sc}, {"tk", ClaimField::Tk},   {p + "/token", ClaimField::Tk},
      {"id", ClaimField::Id},   {p + "/record", ClaimField::Id}, {"rl", ClaimField::Rl},
      {p + "/roles", ClaimField::Rl}, {"Ns", ClaimField::Other}, {"IAT", ClaimField::Other},
      {"/ns", ClaimField::Other}, {p + "/iat", ClaimField::Other}, {p + "ns", ClaimField::Other},
      {"", ClaimField::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(claims_field_id(c.key), c.field) << c.key;
}

TEST(ClaimsJson, ReadsAndWritesBack) {
  struct Case {
    std::string json;
    const char* written;  // nullptr: refused
  };
  const std::string p(kClaimPrefix);
  // Pairs on either side of a rule: 9223372036854775807 is the largest 64-bit integer and one more
  // is refused; a repeated custom claim keeps its last value while a repeated named claim is
  // refused, even when the first was null.
  const Case cases[] = {
      {R"({"exp":5})", R"({"exp":5})"},
      {R"( {"ns":"n","db":"d","id":"person:one"} )", R"({"NS":"n","DB":"d","ID":"person:one"})"},
      {R"({"iat":-1,"iss":"","RL":[]})", R"({"iat":-1,"iss":"","RL":[]})"},
      {R"({"iat":null,"exp":1})", R"({"exp":1})"},
      {R"({"RL":["Owner","viewer"],"jti":"j"})", R"({"jti":"j","RL":["Owner","viewer"]})"},
      {"{\"" + p + "/roles\":[\"editor\"]}", R"({"RL":["editor"]})"},
      {R"({"iat":9223372036854775807})", R"({"iat":9223372036854775807})"},
      {R"({"Ns":"x"})", R"({"Ns":"x"})"},
      {R"({"a":{"z":1,"b":[true,null]}})", R"({"a":{"z":1,"b":[true,null]}})"},
      {R"({"a":1,"a":2})", R"({"a":2})"},  // a custom claim keeps its last value
      {"{}", "{}"},
      // Refused.
      {R"({"NS":"a","ns":"b"})", nullptr},
      {R"({"NS":null,"ns":"b"})", nullptr},
      {"{\"RL\":[],\"" + p + "/roles\":[]}", nullptr},
      {R"({"exp":1,"exp":1})", nullptr},
      {R"({"iat":1.5})", nullptr},
      {R"({"iat":1e3})", nullptr},
      {R"({"iat":"12"})", nullptr},
      {R"({"iat":9223372036854775808})", nullptr},
      {R"({"NS":1})", nullptr},
      {R"({"RL":"owner"})", nullptr},
      {R"({"RL":["owner",1]})", nullptr},
      {"[]", nullptr},
      {"", nullptr},
      {R"({"exp":1} {})", nullptr},
      {R"({"exp":1)", nullptr},
      // The JSON library reads a NUL as the end of its text: a value followed by one is refused.
      {std::string(R"({"exp":1})") + '\0', nullptr},
      {std::string(R"({"exp":1})") + '\0' + "{}", nullptr},
  };
  for (const Case& c : cases) {
    const auto claims = claims_deserialize(c.json);
    if (c.written == nullptr) {
      EXPECT_FALSE(claims) << c.json;
      // A refused text holds no claims, so the loop must skip the dereference below.
      continue;
    }
    ASSERT_TRUE(claims) << c.json;
    EXPECT_EQ(claims_serialize(*claims), c.written) << c.json;
  }
}

TEST(ClaimsJson, ValueOfReadClaims) {
  const auto claims = claims_deserialize(R"({"exp":7,"RL":[],"obj":{"k":"v"},"ns":"n"})");
  ASSERT_TRUE(claims);
  // Entries are in byte order of their names, so the upper-case NS and RL come before exp and obj,
  // unlike the JSON field order.
  EXPECT_EQ(sql::display(claims_to_value(*claims)), "{ NS: 'n', RL: [], exp: 7, obj: { k: 'v' } }");
}

// A custom claim the engine cannot read is left out of the value, with a debug event under the
// token target; the other claims convert.
TEST(ClaimsJson, AnUnreadableCustomClaimIsLeftOutWithAnEvent) {
  Claims claims;
  // A lone brace is incomplete JSON, while 1 parses, so exactly one of the two claims must
  // survive.
  claims.custom = std::map<std::string, std::string>{{"bad", "{"}, {"ok", "1"}};
  std::vector<log::Event> events;
  {
    log::CapturingSink sink(log::Level::Debug);
    EXPECT_EQ(sql::display(claims_to_value(claims)), "{ ok: 1 }");
    // Copied out because the sink ends with this block and the checks come after it.
    events = sink.events();
  }
  std::vector<log::Event> told;  // the parser's own events aside
  for (const log::Event& e : events) {
    if (e.message.starts_with("Failed to ")) told.push_back(e);
  }
  // Stops the test here if the count is wrong, since told[0] would not exist in an empty list.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].level, log::Level::Debug);
  EXPECT_EQ(told[0].target, "rererare_core::iam::token");
  // Only the beginning is compared; the failure message prints the full text.
  EXPECT_TRUE(told[0].message.starts_with("Failed to parse token claim 'bad': ")) << told[0].message;
}

}  // namespace engine_iam_token_test
}  // namespace tolvane::iam
