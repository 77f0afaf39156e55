#include "desktop/models/room.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/decode/from_value.h"
#include "desktop/models/id_form.h"
#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace desktop_models_room_test {

using testing::json;
using testing::outcome;

const char* const kCamera =
    R"({"id":"cam_01","name":"Hall","protocol":"rtsp","ip_address":"10.0.0.5",)"
    R"("port":554,"url":"/stream","is_ptz":false,"channel":1,"organization_id":"o1","branch_id":"b1",)"
    R"("room_id":"r1","device_id":"d1","created_at":"2024-01-01",)"
    R"("rec_settings":{"input_width":640,"input_height":480,"nms_threshold":0.45,"score_threshold":0.5,)"
    R"("confidence_threshold":0.25,"classes":[]}})";

Json room_json() {
  Json r = json(R"({"id":"r1","name":"Lobby","room_type":"hall","organization_id":"o1","branch_id":"b1",)"
                R"("cameras":[],"created_at":"2024-01-01","updated_at":"2024-02-01"})");
  r["cameras"].push_back(json(kCamera));
  return r;
}

TEST(RoomRecords, DecodeByKeys) {
  struct Case {
    testing::Patch patch;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "ok"},
      {{R"({"description":"x"})"}, "ok"},
      {{"{}", {"updated_at"}}, "ok"},
      {{R"({"updated_at":null})"}, "ok"},
      {{R"({"cameras":[]})"}, "ok"},
      {{"{}", {"id"}}, "missing field `id`"},
      {{"{}", {"name", "created_at"}}, "missing field `name`"},
      {{"{}", {"room_type"}}, "missing field `room_type`"},
      {{"{}", {"organization_id"}}, "missing field `organization_id`"},
      {{"{}", {"branch_id"}}, "missing field `branch_id`"},
      {{"{}", {"cameras"}}, "missing field `cameras`"},
      {{"{}", {"created_at"}}, "missing field `created_at`"},
      {{R"({"name":1})", {"created_at"}}, "invalid type: integer `1`, expected a string"},
      {{R"({"cameras":{}})"}, "invalid type: map, expected a sequence"},
      {{R"({"cameras":[1]})"}, "invalid type: integer `1`, expected struct CameraEntity"},
      {{R"({"cameras":[{"id":"c"}]})"}, "missing field `name`"},
      {{R"({"updated_at":5})"}, "invalid type: integer `5`, expected a string"},
      {{R"({"id":"\u0000"})"}, "invalid value: an id containing a NUL byte, expected an id text"},
  };
  for (const auto& c : cases) {
    const Json j = testing::patched(room_json(), c.patch);
    EXPECT_EQ(outcome(from_json<RoomEntity>(j)), c.expected) << j.dump();
  }
}

TEST(RoomRecords, DecodeByPositionAndLists) {
  Json full = testing::positional(room_json());
  ASSERT_EQ(full.size(), 8u);
  EXPECT_EQ(outcome(from_json<RoomEntity>(full)), "ok");
  Json null_updated = full;
  null_updated[7] = nullptr;
  EXPECT_EQ(outcome(from_json<RoomEntity>(null_updated)), "ok");
  Json seven = full;
  seven.erase(7);
  EXPECT_EQ(outcome(from_json<RoomEntity>(seven)), "invalid length 7, expected struct RoomEntity with 8 elements");
  Json nine = full;
  nine.push_back(nullptr);
  EXPECT_EQ(outcome(from_json<RoomEntity>(nine)), "invalid length 9, expected fewer elements in array");
  EXPECT_EQ(outcome(from_json<RoomEntity>(json("false"))), "invalid type: boolean `false`, expected struct RoomEntity");
  EXPECT_EQ(outcome(from_json<RoomModel>(json("[]"))), "invalid length 0, expected struct RoomModel with 8 elements");

  auto empty = from_json<std::vector<RoomEntity>>(json("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(outcome(from_json<std::vector<RoomEntity>>(room_json())), "invalid type: map, expected a sequence");
  Json list = Json::array({room_json(), testing::patched(room_json(), {"{}", {"created_at"}}), room_json()});
  EXPECT_EQ(outcome(from_json<std::vector<RoomEntity>>(list)), "missing field `created_at`");
}

TEST(RoomRecords, StoredKeySets) {
  struct Case {
    testing::Patch patch;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {{}, {"branch_id", "cameras", "created_at", "id", "name", "organization_id", "room_type", "updated_at"}},
      {{"{}", {"updated_at"}}, {"branch_id", "cameras", "created_at", "id", "name", "organization_id", "room_type"}},
      {{R"({"updated_at":null})"}, {"branch_id", "cameras", "created_at", "id", "name", "organization_id", "room_type"}},
  };
  for (const auto& c : cases) {
    auto e = from_json<RoomEntity>(testing::patched(room_json(), c.patch));
    ASSERT_TRUE(e);
    auto v = to_value(to_id_form<StoredId>(std::move(*e)));
    ASSERT_TRUE(v);
    EXPECT_EQ(testing::keys_of(*v), c.keys);
    EXPECT_EQ(testing::as<sql::Thing>(testing::member(*v, "id")), thing_from_text_id("room", "r1"));
    const auto& cameras = testing::as<sql::Array>(testing::member(*v, "cameras"));
    ASSERT_EQ(cameras.values.size(), 1u);
    // A camera inside a room keeps its None members.
    EXPECT_TRUE(testing::holds<sql::Value::None>(testing::member(cameras.values[0], "updated_at")));
    EXPECT_EQ(testing::as<sql::Thing>(testing::member(cameras.values[0], "id")), thing_from_text_id("camera", "cam_01"));
  }
}

TEST(RoomRecords, ReplyKeyOrder) {
  auto e = from_json<RoomEntity>(testing::patched(room_json(), {R"({"cameras":[]})", {"updated_at"}}));
  ASSERT_TRUE(e);
  EXPECT_EQ(to_json(*e),
            R"({"id":"r1","name":"Lobby","room_type":"hall","organization_id":"o1","branch_id":"b1",)"
            R"("cameras":[],"created_at":"2024-01-01","updated_at":null})");
  EXPECT_EQ(to_json(std::vector<RoomEntity>{*e, *e}).front(), '[');
  EXPECT_EQ(to_json(std::vector<RoomEntity>{}), "[]");
}

// Save and read back through the engine's JSON of the stored room: ids come back as saved, so a
// camera's room_id still finds its room.
TEST(RoomRecords, IdRoundTrip) {
  for (const std::string& id : testing::round_trip_ids()) {
    Json j = room_json();
    j["id"] = id;
    j["cameras"][0]["room_id"] = id;
    j["cameras"][0]["id"] = id;
    auto e = from_json<RoomEntity>(j);
    ASSERT_TRUE(e) << id;
    RoomModel m = to_id_form<StoredId>(std::move(*e));
    EXPECT_EQ(m.id, thing_from_text_id("room", id));
    Json stored = j;
    stored.erase("updated_at");
    stored["id"] = {{"tb", "room"}, {"id", {{"String", id}}}};
    stored["cameras"][0]["id"] = {{"tb", "camera"}, {"id", {{"String", id}}}};
    stored["cameras"][0]["login_password"] = nullptr;
    stored["cameras"][0]["updated_at"] = nullptr;
    auto models = from_json<std::vector<RoomModel>>(Json::array({stored}));
    ASSERT_TRUE(models) << models.error().message;
    auto back = to_id_form<TextId>(std::move(*models));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].id, id);
    EXPECT_EQ(back[0].cameras[0].id, id);
    EXPECT_EQ(back[0].cameras[0].room_id, back[0].id);
    EXPECT_FALSE(back[0].updated_at);
  }
}

// A room handed over to be saved (its texts and lists moved into the value) gives the same value
// as a copied one: absent optionals left out or written as None as each record says, every
// camera, its login pair and its classes.
TEST(RoomRecords, MovedIntoItsValueAsCopied) {
  auto e = from_json<RoomEntity>(room_json());
  ASSERT_TRUE(e);
  const RoomModel full = to_id_form<StoredId>(std::move(*e));
  RoomModel bare = full;
  bare.updated_at.reset();
  bare.cameras[0].updated_at.reset();
  bare.cameras[0].login_password.reset();
  RoomModel many = full;
  many.cameras[0].login_password = std::vector<std::string>{"operator", std::string(40, 'p')};
  many.cameras[0].rec_settings.classes.push_back({"fire", 0.5f});
  many.cameras.push_back(many.cameras[0]);
  many.cameras[1].id = thing_from_text_id("camera", "a long camera id past the short-string buffer");
  RoomModel empty = full;
  empty.cameras.clear();
  const RoomModel* const rooms[] = {&full, &bare, &many, &empty};
  for (const RoomModel* room : rooms) {
    auto copied = to_value(*room);
    auto moved = to_value(RoomModel(*room));
    ASSERT_TRUE(copied && moved);
    EXPECT_EQ(*moved, *copied);
    EXPECT_EQ(client::read_value<RoomModel>(*moved), std::optional<RoomModel>(*room));
  }
  const auto keys = testing::keys_of(*to_value(RoomModel(bare)));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "updated_at"), 0);
  const sql::Value cameras = testing::member(*to_value(RoomModel(bare)), "cameras");
  const sql::Value& camera = std::get<sql::Array>(cameras.variant()).values.at(0);
  EXPECT_TRUE(testing::holds<sql::Value::None>(testing::member(camera, "updated_at")));
  EXPECT_TRUE(testing::holds<sql::Value::None>(testing::member(camera, "login_password")));
}

// A stored room read back from its engine value straight, as the replies are: the same record as
// its JSON road gives, and an id holding NUL (in the room or in one of its cameras) refused with
// the JSON road's message.
TEST(RoomRecords, StraightFromTheEngineValue) {
  auto e = from_json<RoomEntity>(room_json());
  ASSERT_TRUE(e);
  const RoomModel m = to_id_form<StoredId>(std::move(*e));
  auto v = to_value(m);
  ASSERT_TRUE(v);
  sql::Value taken = *v;
  EXPECT_EQ(client::read_value<RoomModel>(taken), std::optional<RoomModel>(m));
  EXPECT_EQ(client::from_value<RoomModel>(*v), client::DbResult<RoomModel>(m));

  for (bool in_camera : {false, true}) {
    SCOPED_TRACE(in_camera ? "camera id" : "room id");
    RoomModel bad = m;
    (in_camera ? bad.cameras[0].id : bad.id).id = sql::Id(std::string("a\0b", 3));
    auto bad_value = to_value(bad);
    ASSERT_TRUE(bad_value);
    sql::Value untouched = *bad_value;
    EXPECT_FALSE(client::read_value<RoomModel>(untouched).has_value());
    EXPECT_EQ(untouched, *bad_value);
    auto r = client::from_value<RoomModel>(*bad_value);
    ASSERT_FALSE(r.has_value());
    const auto* payload = r.error().api()->get_if<client::cerr::FromValue>();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->error, "invalid value: an id containing a NUL byte, expected an id text");
  }
}

}  // namespace desktop_models_room_test
}  // namespace tolvane::desktop::models
