// Every record family in both id forms: the name each form gives in decode errors, the id moved
// between the forms, and the stored value and reply text each form makes.
#include <gtest/gtest.h>

#include <functional>

#include "desktop/models/auth.h"
#include "desktop/models/counts.h"
#include "desktop/models/device.h"
#include "desktop/models/id_form.h"
#include "desktop/models/room.h"
#include "desktop/models/test_support.h"
#include "desktop/models/user.h"
#include "engine/sql/json/decode.h"
#include "engine/sql/text/display.h"

namespace tolvane::desktop::models {
namespace desktop_models_record_forms_test {

template <class T>
std::string empty_array_outcome() {
  return testing::outcome(from_json<T>(testing::json("[]")));
}

TEST(RecordForms, EachFormKeepsItsNameInDecodeErrors) {
  const struct {
    std::function<std::string()> decode;
    const char* expected;
  } cases[] = {
      {empty_array_outcome<RoomModel>, "invalid length 0, expected struct RoomModel with 8 elements"},
      {empty_array_outcome<RoomEntity>, "invalid length 0, expected struct RoomEntity with 8 elements"},
      {empty_array_outcome<CameraModel>, "invalid length 0, expected struct CameraModel with 16 elements"},
      {empty_array_outcome<CameraEntity>, "invalid length 0, expected struct CameraEntity with 16 elements"},
      {empty_array_outcome<RecSettingsModel>, "invalid length 0, expected struct RecSettingsModel with 6 elements"},
      {empty_array_outcome<RecSettingsEntity>, "invalid length 0, expected struct RecSettingsEntity with 6 elements"},
      {empty_array_outcome<ClassModel>, "invalid length 0, expected struct ClassModel with 2 elements"},
      {empty_array_outcome<ClassEntity>, "invalid length 0, expected struct ClassEntity with 2 elements"},
      {empty_array_outcome<DeviceModel>, "invalid length 0, expected struct DeviceModel with 11 elements"},
      {empty_array_outcome<DeviceEntity>, "invalid length 0, expected struct DeviceEntity with 11 elements"},
      {empty_array_outcome<UserModel>, "invalid length 0, expected struct UserModel with 9 elements"},
      {empty_array_outcome<UserEntity>, "invalid length 0, expected struct UserEntity with 9 elements"},
      {empty_array_outcome<CountsModel>, "invalid length 0, expected struct CountsModel with 4 elements"},
      {empty_array_outcome<CountsEntity>, "invalid length 0, expected struct CountsEntity with 4 elements"},
      {empty_array_outcome<AuthModel>, "invalid length 0, expected struct AuthModel with 2 elements"},
      {empty_array_outcome<AuthEntity>, "invalid length 0, expected struct AuthEntity with 2 elements"},
      // A nested record is named in its owner's form.
      {[] { return testing::outcome(from_json<RoomEntity>(testing::json(R"({"cameras":["c"]})"))); },
       "invalid type: string \"c\", expected struct CameraEntity"},
      {[] { return testing::outcome(from_json<RoomModel>(testing::json(R"({"cameras":["c"]})"))); },
       "invalid type: string \"c\", expected struct CameraModel"},
      {[] { return testing::outcome(from_json<CameraModel>(testing::json(R"({"rec_settings":{"classes":[1]}})"))); },
       "invalid type: integer `1`, expected struct ClassModel"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decode(), c.expected);
}

// A whole record of the text form whose id (or whose first camera's id) holds NUL.
template <class T>
std::string nul_id_outcome() {
  T record{};
  if constexpr (std::is_same_v<T, RoomEntity>) {
    record.cameras.resize(1);
    record.cameras[0].id = std::string("a\0b", 3);
  } else {
    record.id = std::string("a\0b", 3);
  }
  return testing::outcome(from_json<T>(testing::json(to_json(record))));
}

TEST(RecordForms, NulIdsAreRefused) {
  const std::string expected = "invalid value: an id containing a NUL byte, expected an id text";
  EXPECT_EQ(nul_id_outcome<DeviceEntity>(), expected);
  EXPECT_EQ(nul_id_outcome<UserEntity>(), expected);
  EXPECT_EQ(nul_id_outcome<CameraEntity>(), expected);
  EXPECT_EQ(nul_id_outcome<RoomEntity>(), expected);
  // Read straight from a stored value, the same id leaves the quick road.
  sql::Object stored;
  stored.entries["id"] = sql::Value(thing_from_text_id("room", std::string("a\0b", 3)));
  EXPECT_FALSE(value_read_check(sql::DecodeTag<RoomModel>{}, stored));
  stored.entries["id"] = sql::Value(thing_from_text_id("room", "ab"));
  EXPECT_TRUE(value_read_check(sql::DecodeTag<RoomModel>{}, stored));
}

RoomEntity page_room(std::string id) {
  CameraEntity cam;
  cam.id = "cam_" + id;
  cam.room_id = id;
  cam.name = "Hall";
  cam.rec_settings = RecSettingsEntity{640, 480, 0.45f, 0.5f, 0.25f, {ClassEntity{"Fire", 0.3f}}};
  RoomEntity room;
  room.id = id;
  room.name = "North";
  room.cameras = {cam, cam};
  return room;
}

TEST(RecordForms, IdsMoveBetweenFormsVerbatimWithEachRecordsTable) {
  for (const std::string& id : testing::round_trip_ids()) {
    const RoomEntity shown = page_room(id);
    const RoomModel stored = to_id_form<StoredId>(shown);
    EXPECT_EQ(stored.id, thing_from_text_id("room", id));
    ASSERT_EQ(stored.cameras.size(), 2u);
    EXPECT_EQ(stored.cameras[1].id, thing_from_text_id("camera", "cam_" + id));
    EXPECT_EQ(stored.cameras[1].room_id, id);
    EXPECT_EQ(stored.cameras[1].rec_settings.classes, (std::vector<ClassModel>{{"Fire", 0.3f}}));
    EXPECT_EQ(to_id_form<TextId>(stored), shown) << id;
  }
  const DeviceEntity d{"17", "tok", "10.0.0.9", 1, 2, "edge", "fire", "o", "b", std::nullopt, "u"};
  EXPECT_EQ(to_id_form<StoredId>(d).id, thing_from_text_id("device", "17"));
  EXPECT_EQ(to_id_form<TextId>(to_id_form<StoredId>(d)), d);
  const UserEntity u{"", std::nullopt, "o", "op", "1", "f", "l", "e", "admin"};
  EXPECT_EQ(to_id_form<StoredId>(u).id, thing_from_text_id("user", ""));
  EXPECT_EQ(to_id_form<TextId>(to_id_form<StoredId>(u)), u);
  const CountsEntity c{1, 2, 3, 4294967295u};
  EXPECT_EQ(to_id_form<TextId>(to_id_form<StoredId>(c)), c);
  // A stored id the app never writes gives its engine text.
  RoomModel generated;
  generated.id = sql::Thing{"room", sql::Id(std::int64_t{42})};
  EXPECT_EQ(to_id_form<TextId>(generated).id, "42");
}

// The value a record of the page's form is saved as, made in one walk, against the stored form's
// own value, with optional fields present and absent (a stored room leaves out an absent
// updated_at, a camera writes NONE) and texts long enough to live apart from their string.
template <class T>
void expect_stored_value_of_stored_form(T record) {
  const auto long_way = to_value(to_id_form<StoredId>(record));
  const auto one_walk = to_stored_value(std::move(record));
  ASSERT_TRUE(long_way);
  ASSERT_TRUE(one_walk);
  EXPECT_EQ(*one_walk, *long_way);
  EXPECT_EQ(sql::display(*one_walk), sql::display(*long_way));
}

TEST(RecordForms, PageRecordsAreSavedAsTheirStoredForm) {
  for (const std::string& id : testing::round_trip_ids()) {
    RoomEntity room = page_room(id);
    expect_stored_value_of_stored_form(room);
    room.updated_at = "2024-02-01T00:00:00Z, a text past the short form";
    room.cameras[0].login_password = std::vector<std::string>{"operator", std::string(40, 's')};
    room.cameras[0].updated_at = "2024-02-01T00:00:00Z";
    room.cameras[1].login_password = std::vector<std::string>{};
    expect_stored_value_of_stored_form(room);
    room.cameras.clear();
    expect_stored_value_of_stored_form(room);
    expect_stored_value_of_stored_form(page_room(id).cameras[0]);
  }
  expect_stored_value_of_stored_form(DeviceEntity{"17", "tok", "10.0.0.9", 65535, 2, "edge", "fire", "o", "b",
                                                  std::nullopt, "u"});
  expect_stored_value_of_stored_form(UserEntity{"", std::nullopt, "o", "op", "1", "f", "l", "e", "admin"});
  expect_stored_value_of_stored_form(UserEntity{"u1", "branch", "o", "op", "1", "f", "l", "e", "admin"});
  expect_stored_value_of_stored_form(CountsEntity{1, 2, 3, 4294967295u});
  expect_stored_value_of_stored_form(RecSettingsEntity{1, 2, 0.1f, 0.2f, 0.3f, {{"Smoke", 0.7f}, {"Fire", 1e-7f}}});
}

TEST(RecordForms, StoredValueAndReplyOfEachFamily) {
  RoomModel room = to_id_form<StoredId>(page_room("r1"));
  room.cameras.resize(1);
  const struct {
    Result<sql::Value> stored;
    std::string reply;
    const char* expected_stored;
    const char* expected_reply;
  } cases[] = {
      {to_value(room), to_json(to_id_form<TextId>(room)),
       "{ branch_id: '', cameras: [{ branch_id: '', channel: 0, created_at: '', device_id: '', id: camera:cam_r1, "
       "ip_address: '', is_ptz: false, login_password: NONE, name: 'Hall', organization_id: '', port: 0, "
       "protocol: '', rec_settings: { classes: [{ class_type: 'Fire', threshold: 0.30000001192092896f }], "
       "confidence_threshold: 0.25f, input_height: 480, input_width: 640, nms_threshold: 0.44999998807907104f, "
       "score_threshold: 0.5f }, room_id: 'r1', updated_at: NONE, url: '' }], created_at: '', id: room:r1, "
       "name: 'North', organization_id: '', room_type: '' }",
       R"({"id":"r1","name":"North","room_type":"","organization_id":"","branch_id":"","cameras":[{"id":"cam_r1",)"
       R"("name":"Hall","protocol":"","login_password":null,"ip_address":"","port":0,"url":"","is_ptz":false,)"
       R"("channel":0,"organization_id":"","branch_id":"","room_id":"r1","device_id":"","created_at":"",)"
       R"("updated_at":null,"rec_settings":{"input_width":640,"input_height":480,"nms_threshold":0.45,)"
       R"("score_threshold":0.5,"confidence_threshold":0.25,"classes":[{"class_type":"Fire","threshold":0.3}]}}],)"
       R"("created_at":"","updated_at":null})"},
      {to_value(DeviceModel{thing_from_text_id("device", "d1"), "tok", "h", 1, 2, "edge", "fire", "o", "b",
                            std::nullopt, "u"}),
       to_json(DeviceEntity{"d1", "tok", "h", 1, 2, "edge", "fire", "o", "b", std::nullopt, "u"}),
       "{ branch_id: 'b', created_at: NONE, device_target: 'fire', device_type: 'edge', id: device:d1, ip: 'h', "
       "organization_id: 'o', port: 1, streaming_port: 2, token: 'tok', updated_at: 'u' }",
       R"({"id":"d1","token":"tok","ip":"h","port":1,"streaming_port":2,"device_type":"edge",)"
       R"("device_target":"fire","organization_id":"o","branch_id":"b","created_at":null,"updated_at":"u"})"},
      {to_value(UserModel{thing_from_text_id("user", "u1"), std::nullopt, "o", "op", "1", "f", "l", "e", "admin"}),
       to_json(UserEntity{"u1", std::nullopt, "o", "op", "1", "f", "l", "e", "admin"}),
       "{ email: 'e', first_name: 'f', id: user:u1, last_name: 'l', organization_id: 'o', phone_number: '1', "
       "role: 'admin', username: 'op' }",
       R"({"id":"u1","branch_id":null,"organization_id":"o","username":"op","phone_number":"1","first_name":"f",)"
       R"("last_name":"l","email":"e","role":"admin"})"},
      {to_value(CountsModel{1, 2, 3, 4}), to_json(CountsEntity{1, 2, 3, 4}),
       "{ camera: 2, device: 1, notification: 4, room: 3 }",
       R"({"device":1,"camera":2,"room":3,"notification":4})"},
      {to_value(AuthModel{"op", "$argon2id$x"}), "", "{ password: '$argon2id$x', username: 'op' }", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.stored);
    EXPECT_EQ(sql::display(*c.stored), c.expected_stored);
    EXPECT_EQ(c.reply, c.expected_reply);
  }
}

}  // namespace desktop_models_record_forms_test
}  // namespace tolvane::desktop::models
