/*
 * Pins the device record's decoding by key, by position and in lists, and its encoding to replies
 * and engine values. Most tests start from one complete JSON device and patch it, so each case
 * shows only what differs. The last test takes ids through the conversion between text and stored
 * form in both directions.
 */
#include "desktop/models/device.h"

#include <gtest/gtest.h>

#include "desktop/models/id_form.h"
#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace desktop_models_device_test {

using testing::json;
using testing::outcome;

// All eleven fields are present and valid, so an error in a patched case comes from its patch
// alone.
const char* const kDevice =
    R"({"id":"dev_01","token":"tok","ip":"10.0.0.9","port":8080,"streaming_port":8554,"device_type":"edge",)"
    R"("device_target":"fire","organization_id":"o1","branch_id":"b1","created_at":"2024-01-01",)"
    R"("updated_at":"2024-02-01"})";

TEST(DeviceRecords, DecodeByKeys) {
  struct Case {
    // The first part gives keys to set on the base device, the second names keys to drop from it.
    testing::Patch patch;
    const char* expected;
  };
  // Only the two timestamps may be absent or null. When several fields are missing, the first
  // declared is reported: token before branch_id. A value of the wrong type is reported ahead of a
  // missing field, so port "x" wins over the dropped ip.
  const Case cases[] = {
      {{}, "ok"},
      {{R"({"name":"x","status":{"on":true},"list":[1,[2]]})"}, "ok"},
      {{"{}", {"created_at", "updated_at"}}, "ok"},
      {{R"({"created_at":null,"updated_at":null})"}, "ok"},
      {{R"({"port":0,"streaming_port":65535})"}, "ok"},
      {{R"({"port":65536})"}, "invalid value: integer `65536`, expected u16"},
      {{R"({"streaming_port":-1})"}, "invalid value: integer `-1`, expected u16"},
      {{R"({"port":8080.0})"}, "invalid type: floating point `8080.0`, expected u16"},
      {{R"({"port":"8080"})"}, "invalid type: string \"8080\", expected u16"},
      {{R"({"created_at":1})"}, "invalid type: integer `1`, expected a string"},
      {{"{}", {"id"}}, "missing field `id`"},
      {{"{}", {"token", "branch_id"}}, "missing field `token`"},
      {{"{}", {"ip"}}, "missing field `ip`"},
      {{"{}", {"port"}}, "missing field `port`"},
      {{"{}", {"streaming_port"}}, "missing field `streaming_port`"},
      {{"{}", {"device_type"}}, "missing field `device_type`"},
      {{"{}", {"device_target"}}, "missing field `device_target`"},
      {{"{}", {"organization_id"}}, "missing field `organization_id`"},
      {{"{}", {"branch_id"}}, "missing field `branch_id`"},
      {{R"({"port":"x"})", {"ip"}}, "invalid type: string \"x\", expected u16"},
      {{R"({"Token":"t"})", {"token"}}, "missing field `token`"},
  };
  for (const auto& c : cases) {
    const Json j = testing::patched(json(kDevice), c.patch);
    EXPECT_EQ(outcome(from_json<DeviceEntity>(j)), c.expected) << j.dump();
  }
}

TEST(DeviceRecords, DecodeByPositionAndLists) {
  Json full = testing::positional(json(kDevice));
  ASSERT_EQ(full.size(), 11u);
  EXPECT_EQ(outcome(from_json<DeviceEntity>(full)), "ok");
  Json ten = full;
  // Index 10 is updated_at, the last element. Although that field is optional by key, the array
  // form does not allow it to be left off.
  ten.erase(10);
  EXPECT_EQ(outcome(from_json<DeviceEntity>(ten)), "invalid length 10, expected struct DeviceEntity with 11 elements");
  Json twelve = full;
  twelve.push_back(1);
  EXPECT_EQ(outcome(from_json<DeviceEntity>(twelve)), "invalid length 12, expected fewer elements in array");
  EXPECT_EQ(outcome(from_json<DeviceModel>(json("[]"))), "invalid length 0, expected struct DeviceModel with 11 elements");
  EXPECT_EQ(outcome(from_json<DeviceEntity>(json("3"))), "invalid type: integer `3`, expected struct DeviceEntity");
  // A lone object is not accepted as a list of one.
  EXPECT_EQ(outcome(from_json<std::vector<DeviceEntity>>(json(kDevice))), "invalid type: map, expected a sequence");
  // One bad element fails the whole list, and the message is the element's own, without its
  // position.
  Json list = Json::array({json(kDevice), json(kDevice), testing::patched(json(kDevice), {"{}", {"ip"}})});
  EXPECT_EQ(outcome(from_json<std::vector<DeviceEntity>>(list)), "missing field `ip`");
  auto two = from_json<std::vector<DeviceEntity>>(Json::array({json(kDevice), testing::patched(json(kDevice), {R"({"id":"b"})"})}));
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].id, "b");
}

TEST(DeviceRecords, StoredKeysWriteNoneForAbsent) {
  // Covers both ways of being absent at once: created_at is null and updated_at is missing.
  auto e = from_json<DeviceEntity>(testing::patched(json(kDevice), {R"({"created_at":null})", {"updated_at"}}));
  ASSERT_TRUE(e);
  auto v = to_value(to_id_form<StoredId>(std::move(*e)));
  ASSERT_TRUE(v);
  EXPECT_EQ(testing::keys_of(*v),
            (std::vector<std::string>{"branch_id", "created_at", "device_target", "device_type", "id", "ip",
                                      "organization_id", "port", "streaming_port", "token", "updated_at"}));
  // Absent timestamps keep their keys and hold None, which is why the key list above still has all
  // eleven names.
  EXPECT_TRUE(testing::holds<sql::Value::None>(testing::member(*v, "created_at")));
  EXPECT_TRUE(testing::holds<sql::Value::None>(testing::member(*v, "updated_at")));
  EXPECT_EQ(testing::as<sql::Number>(testing::member(*v, "streaming_port")), sql::Number(std::int64_t{8554}));
  // The text id "dev_01" has gained its table name on the way to the stored form.
  EXPECT_EQ(testing::as<sql::Thing>(testing::member(*v, "id")), thing_from_text_id("device", "dev_01"));
}

TEST(DeviceRecords, ReplyKeyOrder) {
  auto e = from_json<DeviceEntity>(testing::patched(json(kDevice), {"{}", {"created_at", "updated_at"}}));
  ASSERT_TRUE(e);
  // The dropped timestamps come back as explicit nulls, so a client sees the same keys for every
  // device.
  EXPECT_EQ(to_json(std::vector<DeviceEntity>{*e}),
            R"([{"id":"dev_01","token":"tok","ip":"10.0.0.9","port":8080,"streaming_port":8554,"device_type":"edge",)"
            R"("device_target":"fire","organization_id":"o1","branch_id":"b1","created_at":null,"updated_at":null}])");
  EXPECT_EQ(to_json(std::vector<DeviceEntity>{}), "[]");
}

TEST(DeviceRecords, IdRoundTrip) {
  for (const std::string& id : testing::round_trip_ids()) {
    Json j = json(kDevice);
    j["id"] = id;
    auto e = from_json<DeviceEntity>(j);
    ASSERT_TRUE(e) << id;
    // The entity is moved from here; the return trip below starts from fresh JSON instead.
    EXPECT_EQ(to_id_form<StoredId>(std::move(*e)).id, thing_from_text_id("device", id));
    // As a read returns it: sorted keys, absent optionals null or missing.
    Json stored = json(kDevice);
    // A read gives the id as a table name beside a tagged value, where "String" marks a text id.
    stored["id"] = {{"tb", "device"}, {"id", {{"String", id}}}};
    stored["created_at"] = nullptr;
    stored.erase("updated_at");
    auto models = from_json<std::vector<DeviceModel>>(Json::array({stored}));
    ASSERT_TRUE(models) << models.error().message;
    // Converts the whole vector in one call, consuming the models.
    auto back = to_id_form<TextId>(std::move(*models));
    // The id must match the original text exactly, with no table prefix or brackets added. Using
    // at(0) makes an empty result throw and fail the test.
    EXPECT_EQ(back.at(0).id, id);
    EXPECT_FALSE(back.at(0).created_at);
    EXPECT_FALSE(back.at(0).updated_at);
  }
}

}  // namespace desktop_models_device_test
}  // namespace tolvane::desktop::models
