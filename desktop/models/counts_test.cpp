/*
 * Pins how the counter and credential records decode from JSON and how they are written as replies
 * and as engine values. The decode tables run JSON text through from_json and compare the outcome
 * text, either "ok" or the exact error message, so rewording an error breaks them. The storage
 * tests encode with to_value, then decode separate hand-written JSON in the shape a read returns,
 * so the two directions are checked independently of each other.
 */
#include "desktop/models/counts.h"

#include <gtest/gtest.h>

#include "desktop/models/auth.h"
#include "desktop/models/id_form.h"
#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace desktop_models_counts_test {

using testing::json;
using testing::outcome;

TEST(CountsRecords, DecodeCases) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // The limit is exact: 4294967295 passes and 4294967296 is refused. A whole-valued float such as
  // 2.0 is refused too, unknown keys are skipped, and key names are case-sensitive. A bad value
  // wins over an absent field: the row holding only device 4294967296 reports the value, not the
  // missing camera. With nothing to decode, the first declared field is the one named.
  const Case cases[] = {
      {R"({"device":3,"camera":12,"room":2,"notification":480})", "ok"},
      {R"({"device":300,"camera":1000,"room":70000,"notification":4294967295})", "ok"},
      {R"({"device":0,"camera":0,"room":4294967295,"notification":0})", "ok"},
      {R"({"device":1,"camera":1,"room":1,"notification":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"device":-1,"camera":1,"room":1,"notification":1})", "invalid value: integer `-1`, expected u32"},
      {R"({"device":1,"camera":2.0,"room":1,"notification":1})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"device":1,"camera":2.5,"room":1,"notification":1})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"device":1,"camera":"2","room":1,"notification":1})", "invalid type: string \"2\", expected u32"},
      {R"({"device":null,"camera":1,"room":1,"notification":1})", "invalid type: null, expected u32"},
      {R"({"device":1,"camera":1,"room":1,"notification":1,"id":"x","total":9})", "ok"},
      {R"({"Device":1,"camera":1,"room":1,"notification":1})", "missing field `device`"},
      {R"({})", "missing field `device`"},
      {R"({"device":1,"camera":1,"room":1})", "missing field `notification`"},
      {R"({"device":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"([3,12,2,480])", "ok"},
      {R"([3,12])", "invalid length 2, expected struct CountsEntity with 4 elements"},
      {R"([])", "invalid length 0, expected struct CountsEntity with 4 elements"},
      {R"([3,12,2,480,0])", "invalid length 5, expected fewer elements in array"},
      {R"("counts")", "invalid type: string \"counts\", expected struct CountsEntity"},
      {R"(null)", "invalid type: null, expected struct CountsEntity"},
  };
  // Streaming the JSON text names the failing row, since all rows share this one expectation.
  for (const auto& c : cases) EXPECT_EQ(outcome(from_json<CountsEntity>(json(c.json))), c.expected) << c.json;

  // The entity and model forms take the same fields, so only the struct name in the message should
  // differ.
  EXPECT_EQ(outcome(from_json<CountsModel>(json("7"))), "invalid type: integer `7`, expected struct CountsModel");
  EXPECT_EQ(outcome(from_json<CountsModel>(json("[1]"))),
            "invalid length 1, expected struct CountsModel with 4 elements");
}

// Four different numbers make a swap visible: 12 has to land in camera and 2 in room.
TEST(CountsRecords, ArrayFormIsDeclarationOrder) {
  auto c = from_json<CountsEntity>(json("[3,12,2,480]"));
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (CountsEntity{3, 12, 2, 480}));
}

// Replies follow declaration order, unlike the alphabetical keys expected of the stored value
// below.
TEST(CountsRecords, ReplyKeyOrder) {
  EXPECT_EQ(to_json(CountsEntity{3, 12, 2, 480}), R"({"device":3,"camera":12,"room":2,"notification":480})");
  EXPECT_EQ(to_json(CountsEntity{}), R"({"device":0,"camera":0,"room":0,"notification":0})");
  // The largest u32 would come out as -1 if the counter passed through a signed 32-bit type.
  EXPECT_EQ(to_json(CountsEntity{0, 0, 0, 4294967295u}),
            R"({"device":0,"camera":0,"room":0,"notification":4294967295})");
}

TEST(CountsRecords, StoredKeysAndStoredRoundTrip) {
  // 300 does not fit in eight bits; a counter narrowed to a byte would read back as 44.
  const CountsModel m = to_id_form<StoredId>(CountsEntity{300, 12, 2, 480});
  auto v = to_value(m);
  ASSERT_TRUE(v);
  EXPECT_EQ(testing::keys_of(*v), (std::vector<std::string>{"camera", "device", "notification", "room"}));
  EXPECT_EQ(testing::as<sql::Number>(testing::member(*v, "device")), sql::Number(std::int64_t{300}));
  // As a stored record comes back: sorted keys, with the engine's own id.
  auto back = from_json<std::vector<CountsModel>>(json(
      R"([{"camera":12,"device":300,"id":{"tb":"counts","id":{"String":"x1"}},"notification":480,"room":2}])"));
  ASSERT_TRUE(back) << back.error().message;
  // Stops the test here when the list is empty, because indexing element 0 below would be
  // undefined.
  ASSERT_EQ(back->size(), 1u);
  // The extra id in the stored row is skipped, as Counts has no field for it, and the counters
  // still compare equal.
  EXPECT_EQ(to_id_form<TextId>((*back)[0]), (CountsEntity{300, 12, 2, 480}));
}

TEST(AuthRecords, DecodeCases) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // Decoding checks presence and type, not content, so empty strings pass. Keys may come in either
  // order and extras are ignored, but the array form must have exactly two elements, username
  // first.
  const Case cases[] = {
      {R"({"username":"op","password":"pw"})", "ok"},
      {R"({"username":"","password":""})", "ok"},
      {R"({"password":"pw","username":"op","remember":true})", "ok"},
      {R"(["op","pw"])", "ok"},
      {R"({"username":"op","password":5})", "invalid type: integer `5`, expected a string"},
      {R"({})", "missing field `username`"},
      {R"({"username":"op"})", "missing field `password`"},
      {R"(["op"])", "invalid length 1, expected struct AuthEntity with 2 elements"},
      {R"(["op","pw","x"])", "invalid length 3, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct AuthEntity"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(from_json<AuthEntity>(json(c.json))), c.expected) << c.json;
  EXPECT_EQ(outcome(from_json<AuthModel>(json("1.5"))), "invalid type: floating point `1.5`, expected struct AuthModel");
  EXPECT_EQ(outcome(from_json<AuthModel>(json("[]"))), "invalid length 0, expected struct AuthModel with 2 elements");

  auto a = from_json<AuthEntity>(json(R"(["op","pw"])"));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (AuthEntity{"op", "pw"}));
}

TEST(AuthRecords, StoredShapeHoldsTheHashOnly) {
  // The plain password goes in only through the entity. Comparing the whole record shows that the
  // given hash has replaced it while the username is kept.
  const AuthModel m = stored_credential(AuthEntity{"op", "secret"}, "$argon2id$hash");
  EXPECT_EQ(m, (AuthModel{"op", "$argon2id$hash"}));
  auto v = to_value(m);
  ASSERT_TRUE(v);
  EXPECT_EQ(testing::keys_of(*v), (std::vector<std::string>{"password", "username"}));
  EXPECT_EQ(testing::as<sql::Strand>(testing::member(*v, "password")).value, "$argon2id$hash");
  // The row carries the engine's id, which AuthModel has no place for, so decoding has to skip it
  // and still give back m.
  auto back = from_json<std::vector<AuthModel>>(
      json(R"([{"id":{"tb":"auth","id":{"String":"k"}},"password":"$argon2id$hash","username":"op"}])"));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ((*back)[0], m);
}

}  // namespace desktop_models_counts_test
}  // namespace tolvane::desktop::models
