#include "desktop/models/camera.h"

#include <gtest/gtest.h>

#include "desktop/models/id_form.h"
#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace desktop_models_camera_test {

using testing::json;
using testing::outcome;

const char* const kCamera =
    R"({"id":"cam_01","name":"Hall","protocol":"rtsp","login_password":["admin","pw"],"ip_address":"10.0.0.5",)"
    R"("port":554,"url":"/stream","is_ptz":true,"channel":1,"organization_id":"o1","branch_id":"b1",)"
    R"("room_id":"r1","device_id":"d1","created_at":"2024-01-01","updated_at":"2024-02-01",)"
    R"("rec_settings":{"input_width":640,"input_height":480,"nms_threshold":0.45,"score_threshold":0.5,)"
    R"("confidence_threshold":0.25,"classes":[{"class_type":"Fire","threshold":0.3}]}})";

const std::vector<std::string> kFields{"id",         "name",        "protocol",   "login_password",
                                       "ip_address", "port",        "url",        "is_ptz",
                                       "channel",    "organization_id", "branch_id", "room_id",
                                       "device_id",  "created_at",  "updated_at", "rec_settings"};

TEST(CameraRecords, DecodeByKeys) {
  struct Case {
    testing::Patch patch;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "ok"},
      {{R"({"foo":1})"}, "ok"},
      {{"{}", {"login_password", "updated_at"}}, "ok"},
      {{R"({"login_password":null,"updated_at":null})"}, "ok"},
      {{R"({"login_password":["one"]})"}, "ok"},
      {{R"({"login_password":"admin"})"}, "invalid type: string \"admin\", expected a sequence"},
      {{R"({"login_password":[1]})"}, "invalid type: integer `1`, expected a string"},
      {{R"({"port":65535})"}, "ok"},
      {{R"({"port":70000})"}, "invalid value: integer `70000`, expected u16"},
      {{R"({"port":-1})"}, "invalid value: integer `-1`, expected u16"},
      {{R"({"port":80.0})"}, "invalid type: floating point `80.0`, expected u16"},
      {{R"({"port":"80"})"}, "invalid type: string \"80\", expected u16"},
      {{R"({"channel":256})"}, "invalid value: integer `256`, expected u8"},
      {{R"({"is_ptz":1})"}, "invalid type: integer `1`, expected a boolean"},
      {{R"({"name":5})"}, "invalid type: integer `5`, expected a string"},
      {{R"({"name":null})"}, "invalid type: null, expected a string"},
      {{R"({"id":15})"}, "invalid type: integer `15`, expected a string"},
      {{"{}", {"name", "room_id"}}, "missing field `name`"},
      {{R"({"id":5})", {"name"}}, "invalid type: integer `5`, expected a string"},
      {{"{}", {"rec_settings"}}, "missing field `rec_settings`"},
      {{R"({"rec_settings":"x"})"}, "invalid type: string \"x\", expected struct RecSettingsEntity"},
      {{R"({"rec_settings":[1,2,3]})"}, "invalid length 3, expected struct RecSettingsEntity with 6 elements"},
      {{R"({"id":"a\u0000b"})"}, "invalid value: an id containing a NUL byte, expected an id text"},
  };
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i] == "login_password" || kFields[i] == "updated_at") continue;
    const Json j = testing::patched(json(kCamera), {"{}", {kFields[i]}});
    EXPECT_EQ(outcome(from_json<CameraEntity>(j)), "missing field `" + kFields[i] + "`");
  }
  for (const auto& c : cases) {
    const Json j = testing::patched(json(kCamera), c.patch);
    EXPECT_EQ(outcome(from_json<CameraEntity>(j)), c.expected) << j.dump();
  }
}

TEST(CameraRecords, DecodeByPosition) {
  Json full = testing::positional(json(kCamera));
  ASSERT_EQ(full.size(), 16u);
  EXPECT_EQ(outcome(from_json<CameraEntity>(full)), "ok");
  Json nulls = full;
  nulls[3] = nullptr;
  nulls[14] = nullptr;
  auto absent = from_json<CameraEntity>(nulls);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->login_password);
  EXPECT_FALSE(absent->updated_at);
  Json short_one = full;
  short_one.erase(15);
  EXPECT_EQ(outcome(from_json<CameraEntity>(short_one)),
            "invalid length 15, expected struct CameraEntity with 16 elements");
  EXPECT_EQ(outcome(from_json<CameraEntity>(json("[1,2,3]"))), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(outcome(from_json<CameraEntity>(json(R"(["a","b","c"])"))),
            "invalid length 3, expected struct CameraEntity with 16 elements");
  Json long_one = full;
  long_one.push_back(0);
  EXPECT_EQ(outcome(from_json<CameraEntity>(long_one)), "invalid length 17, expected fewer elements in array");
  EXPECT_EQ(outcome(from_json<CameraEntity>(json(R"("cam")"))),
            "invalid type: string \"cam\", expected struct CameraEntity");
  EXPECT_EQ(outcome(from_json<CameraModel>(json("[]"))), "invalid length 0, expected struct CameraModel with 16 elements");
  EXPECT_EQ(outcome(from_json<std::vector<CameraEntity>>(json("{}"))), "invalid type: map, expected a sequence");
  auto none = from_json<std::vector<CameraEntity>>(json("[]"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(to_id_form<StoredId>(std::vector<CameraEntity>{}).empty());
  EXPECT_TRUE(to_id_form<TextId>(std::vector<CameraModel>{}).empty());
}

TEST(CameraRecords, StoredValueKeepsEveryKey) {
  auto e = from_json<CameraEntity>(testing::patched(json(kCamera), {"{}", {"login_password", "updated_at"}}));
  ASSERT_TRUE(e);
  auto v = to_value(to_id_form<StoredId>(*e));
  ASSERT_TRUE(v);
  std::vector<std::string> sorted = kFields;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(testing::keys_of(*v), sorted);
  EXPECT_TRUE(testing::holds<sql::Value::None>(testing::member(*v, "login_password")));
  EXPECT_TRUE(testing::holds<sql::Value::None>(testing::member(*v, "updated_at")));
  EXPECT_EQ(testing::as<sql::Thing>(testing::member(*v, "id")), thing_from_text_id("camera", "cam_01"));
  EXPECT_EQ(testing::as<sql::Number>(testing::member(*v, "port")), sql::Number(std::int64_t{554}));
  EXPECT_EQ(testing::member(*v, "is_ptz"), sql::Value(true));

  auto full = from_json<CameraEntity>(json(kCamera));
  ASSERT_TRUE(full);
  auto fv = to_value(to_id_form<StoredId>(*full));
  ASSERT_TRUE(fv);
  const auto& login = testing::as<sql::Array>(testing::member(*fv, "login_password"));
  ASSERT_EQ(login.values.size(), 2u);
  EXPECT_EQ(testing::as<sql::Strand>(login.values[0]).value, "admin");
  auto list = to_value(std::vector<CameraModel>{to_id_form<StoredId>(*full), to_id_form<StoredId>(*e)});
  ASSERT_TRUE(list);
  EXPECT_EQ(testing::as<sql::Array>(*list).values.size(), 2u);
}

TEST(CameraRecords, ReplyKeyOrder) {
  auto e = from_json<CameraEntity>(testing::patched(json(kCamera), {R"({"name":"Q\"\n"})", {"login_password", "updated_at"}}));
  ASSERT_TRUE(e);
  EXPECT_EQ(to_json(*e),
            R"({"id":"cam_01","name":"Q\"\n","protocol":"rtsp","login_password":null,"ip_address":"10.0.0.5",)"
            R"("port":554,"url":"/stream","is_ptz":true,"channel":1,"organization_id":"o1","branch_id":"b1",)"
            R"("room_id":"r1","device_id":"d1","created_at":"2024-01-01","updated_at":null,)"
            R"("rec_settings":{"input_width":640,"input_height":480,"nms_threshold":0.45,"score_threshold":0.5,)"
            R"("confidence_threshold":0.25,"classes":[{"class_type":"Fire","threshold":0.3}]}})");
  EXPECT_EQ(to_json(std::vector<CameraEntity>{}), "[]");
}

// Through the stored form exactly as a read gives it back: the engine's JSON of the record.
TEST(CameraRecords, IdRoundTrip) {
  for (const std::string& id : testing::round_trip_ids()) {
    Json j = json(kCamera);
    j["id"] = id;
    auto e = from_json<CameraEntity>(j);
    ASSERT_TRUE(e) << id;
    const CameraModel m = to_id_form<StoredId>(*e);
    EXPECT_EQ(m.id.tb, "camera");
    EXPECT_EQ(std::get<std::string>(m.id.id), id);
    Json stored = json(kCamera);
    stored["id"] = {{"tb", "camera"}, {"id", {{"String", id}}}};
    auto back = from_json<CameraModel>(stored);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->id, m.id);
    EXPECT_EQ(to_id_form<TextId>(std::move(*back)).id, id);
  }
  // Another table converts the same: only the id part reaches the text.
  Json other = json(kCamera);
  other["id"] = Json::array({"elsewhere", {{"String", "c9"}}});
  auto m = from_json<CameraModel>(other);
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(to_id_form<TextId>(std::move(*m)).id, "c9");
  Json nul = json(kCamera);
  nul["id"] = {{"tb", "camera"}, {"id", {{"String", std::string("a\0b", 3)}}}};
  EXPECT_EQ(outcome(from_json<CameraModel>(nul)), "invalid value: an id containing a NUL byte, expected an id text");
  Json bad = json(kCamera);
  bad["id"] = "cam_01";
  EXPECT_EQ(outcome(from_json<CameraModel>(bad)), "invalid type: string \"cam_01\", expected struct Thing");
}

}  // namespace desktop_models_camera_test
}  // namespace tolvane::desktop::models
