/*
 * Pins how a user record is decoded, stored and answered, starting from one complete JSON text
 * that the cases alter by patches. Input decodes to UserEntity, to_id_form<StoredId> turns its
 * text id into a sql::Thing for UserModel, and to_id_form<TextId> turns it back before the reply
 * is written. Errors and replies are compared as exact text, so a change of wording or of field
 * order fails here.
 */
#include "desktop/models/user.h"

#include <gtest/gtest.h>

#include "desktop/models/id_form.h"
#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace desktop_models_user_test {

using testing::json;
using testing::outcome;

// Holds all nine fields, the three optional ones included, so a patch can take any of them away.
const char* const kUser =
    R"({"id":"u_17","branch_id":"b1","organization_id":"o1","username":"op","phone_number":"998901234567",)"
    R"("first_name":"Ann","last_name":"Lee","email":"a@example.org","role":"admin"})";

TEST(UserRecords, DecodeByKeys) {
  struct Case {
    testing::Patch patch;
    const char* expected;
  };
  // A patch pairs the members to overwrite or add with the keys to remove. Optional fields may be
  // absent or null, but a wrong type in one still fails, and unknown keys such as `avatar` are
  // ignored. With both `username` and `email` removed, only `username` is reported: the first in
  // declaration order, though `email` sorts before it.
  const Case cases[] = {
      {{}, "ok"},
      {{"{}", {"branch_id", "organization_id", "role"}}, "ok"},
      {{R"({"branch_id":null,"organization_id":null,"role":null})"}, "ok"},
      {{R"({"avatar":"x.png","permissions":["a","b"]})"}, "ok"},
      {{R"({"first_name":"","last_name":""})"}, "ok"},
      {{R"({"id":15})"}, "invalid type: integer `15`, expected a string"},
      {{R"({"role":3})"}, "invalid type: integer `3`, expected a string"},
      {{R"({"role":{}})"}, "invalid type: map, expected a string"},
      {{"{}", {"id"}}, "missing field `id`"},
      {{"{}", {"username", "email"}}, "missing field `username`"},
      {{"{}", {"phone_number"}}, "missing field `phone_number`"},
      {{"{}", {"first_name"}}, "missing field `first_name`"},
      {{"{}", {"last_name"}}, "missing field `last_name`"},
      {{"{}", {"email"}}, "missing field `email`"},
      {{R"({"id":"a\u0000"})"}, "invalid value: an id containing a NUL byte, expected an id text"},
  };
  for (const auto& c : cases) {
    const Json j = testing::patched(json(kUser), c.patch);
    EXPECT_EQ(outcome(from_json<UserEntity>(j)), c.expected) << j.dump();
  }
}

TEST(UserRecords, DecodeByPosition) {
  Json full = testing::positional(json(kUser));
  ASSERT_EQ(full.size(), 9u);
  EXPECT_EQ(outcome(from_json<UserEntity>(full)), "ok");
  Json eight = full;
  // Index 8 is `role`, the last field. It is optional and may be missing by key, but by position
  // the record needs all nine elements, so eight are refused.
  eight.erase(8);
  EXPECT_EQ(outcome(from_json<UserEntity>(eight)), "invalid length 8, expected struct UserEntity with 9 elements");
  Json ten = full;
  // Even a null counts as an element, so the extra one is refused for its length.
  ten.push_back(nullptr);
  EXPECT_EQ(outcome(from_json<UserEntity>(ten)), "invalid length 10, expected fewer elements in array");
  // A list of users is the positional form of one, whose first element is not the id text.
  EXPECT_EQ(outcome(from_json<UserEntity>(Json::array({json(kUser)}))), "invalid type: map, expected a string");
  EXPECT_EQ(outcome(from_json<UserEntity>(json(R"("u")"))), "invalid type: string \"u\", expected struct UserEntity");
  // An empty array is a positional record of length 0, and the message names the form asked for,
  // here UserModel.
  EXPECT_EQ(outcome(from_json<UserModel>(json("[]"))), "invalid length 0, expected struct UserModel with 9 elements");
  EXPECT_EQ(outcome(from_json<std::vector<UserModel>>(json("{}"))), "invalid type: map, expected a sequence");
}

TEST(UserRecords, StoredKeySetsAndReply) {
  struct Case {
    testing::Patch patch;
    std::vector<std::string> keys;
    const char* reply;
  };
  // Keys are listed sorted, the reply in declaration order. Removing the optional fields and
  // sending them as null must give the same result: no stored key, yet an explicit null in the
  // reply.
  const Case cases[] = {
      {{"{}", {"branch_id", "organization_id", "role"}},
       {"email", "first_name", "id", "last_name", "phone_number", "username"},
       R"({"id":"u_17","branch_id":null,"organization_id":null,"username":"op","phone_number":"998901234567",)"
       R"("first_name":"Ann","last_name":"Lee","email":"a@example.org","role":null})"},
      {{R"({"branch_id":null,"organization_id":null,"role":null})"},
       {"email", "first_name", "id", "last_name", "phone_number", "username"},
       R"({"id":"u_17","branch_id":null,"organization_id":null,"username":"op","phone_number":"998901234567",)"
       R"("first_name":"Ann","last_name":"Lee","email":"a@example.org","role":null})"},
      {{"{}", {"branch_id", "organization_id"}},
       {"email", "first_name", "id", "last_name", "phone_number", "role", "username"},
       R"({"id":"u_17","branch_id":null,"organization_id":null,"username":"op","phone_number":"998901234567",)"
       R"("first_name":"Ann","last_name":"Lee","email":"a@example.org","role":"admin"})"},
      {{},
       {"branch_id", "email", "first_name", "id", "last_name", "organization_id", "phone_number", "role", "username"},
       R"({"id":"u_17","branch_id":"b1","organization_id":"o1","username":"op","phone_number":"998901234567",)"
       R"("first_name":"Ann","last_name":"Lee","email":"a@example.org","role":"admin"})"},
  };
  for (const auto& c : cases) {
    auto e = from_json<UserEntity>(testing::patched(json(kUser), c.patch));
    ASSERT_TRUE(e);
    const UserModel m = to_id_form<StoredId>(std::move(*e));
    auto v = to_value(m);
    ASSERT_TRUE(v);
    EXPECT_EQ(testing::keys_of(*v), c.keys);
    EXPECT_EQ(testing::as<sql::Thing>(testing::member(*v, "id")), thing_from_text_id("user", "u_17"));
    // Read back as the engine hands the stored record over: only the stored keys, sorted.
    Json stored = Json::object();
    // The id goes in as a table name and a tagged string, the other keys as null until the next
    // loop fills them.
    for (const auto& k : c.keys) stored[k] = k == "id" ? Json{{"tb", "user"}, {"id", {{"String", "u_17"}}}} : Json();
    // The id is skipped because the patched input holds it as plain text, which would overwrite
    // the record form just built.
    for (const auto& k : c.keys)
      if (k != "id") stored[k] = testing::patched(json(kUser), c.patch)[k];
    auto back = from_json<std::vector<UserModel>>(Json::array({stored}));
    ASSERT_TRUE(back) << back.error().message;
    // Equality with the model from before storage shows that keys left out come back as empty
    // optionals.
    EXPECT_EQ(back->at(0), m);
    EXPECT_EQ(to_json(to_id_form<TextId>(back->at(0))), c.reply);
  }
}

TEST(UserRecords, IdRoundTrip) {
  for (const std::string& id : testing::round_trip_ids()) {
    Json j = json(kUser);
    j["id"] = id;
    auto e = from_json<UserEntity>(j);
    ASSERT_TRUE(e) << id;
    UserModel m = to_id_form<StoredId>(std::move(*e));
    // This check must come before the next line, which moves from `m`.
    EXPECT_EQ(m.id, thing_from_text_id("user", id));
    EXPECT_EQ(to_id_form<TextId>(std::move(m)).id, id);
  }
}

}  // namespace desktop_models_user_test
}  // namespace tolvane::desktop::models
