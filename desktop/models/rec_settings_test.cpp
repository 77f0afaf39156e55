#include "desktop/models/rec_settings.h"

#include <gtest/gtest.h>

#include "desktop/models/id_form.h"
#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace desktop_models_rec_settings_test {

using testing::json;
using testing::outcome;

const char* const kSettings =
    R"({"input_width":640,"input_height":480,"nms_threshold":0.45,"score_threshold":0.5,)"
    R"("confidence_threshold":0.25,"classes":[{"class_type":"Fire","threshold":0.3},{"class_type":"Smoke","threshold":1}]})";

TEST(RecSettingsRecords, DecodeByKeys) {
  struct Case {
    testing::Patch patch;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "ok"},
      {{R"({"classes":[]})"}, "ok"},
      {{R"({"input_width":0,"input_height":65535})"}, "ok"},
      {{R"({"input_width":640.0})"}, "invalid type: floating point `640.0`, expected u16"},
      {{R"({"input_width":65536})"}, "invalid value: integer `65536`, expected u16"},
      {{R"({"input_width":-1})"}, "invalid value: integer `-1`, expected u16"},
      {{R"({"nms_threshold":"x"})"}, "invalid type: string \"x\", expected f32"},
      {{R"({"nms_threshold":null})"}, "invalid type: null, expected f32"},
      {{R"({"nms_threshold":1e39})"}, "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {{R"({"nms_threshold":-1e39})"}, "invalid value: floating point `-1000000000000000000000000000000000000000.0`, expected f32"},
      {{R"({"classes":[{"class_type":"Fire","threshold":1e39}]})"}, "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {{"{}", {"input_width", "classes"}}, "missing field `input_width`"},
      {{R"({"score_threshold":"x"})", {"classes"}}, "invalid type: string \"x\", expected f32"},
      {{"{}", {"classes"}}, "missing field `classes`"},
      {{R"({"classes":{}})"}, "invalid type: map, expected a sequence"},
      {{R"({"classes":[{"class_type":"Fire"}]})"}, "missing field `threshold`"},
      {{R"({"classes":[{"class_type":"Fire","threshold":1,"id":7}]})"}, "ok"},
      {{R"({"classes":[["Fire",0.5]]})"}, "ok"},
      {{R"({"classes":[["Fire"]]})"}, "invalid length 1, expected struct ClassEntity with 2 elements"},
      {{R"({"classes":["Fire"]})"}, "invalid type: string \"Fire\", expected struct ClassEntity"},
      {{R"({"classes":[{"class_type":5,"threshold":1}]})"}, "invalid type: integer `5`, expected a string"},
      {{R"({"extra":{"deep":[1,2]}})"}, "ok"},
  };
  for (const auto& c : cases) {
    const Json j = testing::patched(json(kSettings), c.patch);
    EXPECT_EQ(outcome(from_json<RecSettingsEntity>(j)), c.expected) << j.dump();
    // The stored shape names its own nested record.
    std::string model = c.expected;
    if (const auto at = model.find("ClassEntity"); at != std::string::npos) model.replace(at, 11, "ClassModel");
    EXPECT_EQ(outcome(from_json<RecSettingsModel>(j)), model) << j.dump();
  }
}

TEST(RecSettingsRecords, DecodeByPosition) {
  struct Case {
    const char* json;
    const char* entity;
    const char* model;
  };
  const Case cases[] = {
      {R"([640,480,0.45,0.5,0.25,[]])", "ok", "ok"},
      {R"([640,480,0.45,0.5,0.25,[],1])", "invalid length 7, expected fewer elements in array",
       "invalid length 7, expected fewer elements in array"},
      {R"([640,480,0.45,0.5,0.25])", "invalid length 5, expected struct RecSettingsEntity with 6 elements",
       "invalid length 5, expected struct RecSettingsModel with 6 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct RecSettingsEntity",
       "invalid type: string \"x\", expected struct RecSettingsModel"},
      {R"(null)", "invalid type: null, expected struct RecSettingsEntity",
       "invalid type: null, expected struct RecSettingsModel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(from_json<RecSettingsEntity>(json(c.json))), c.entity) << c.json;
    EXPECT_EQ(outcome(from_json<RecSettingsModel>(json(c.json))), c.model) << c.json;
  }
  EXPECT_EQ(outcome(from_json<ClassModel>(json("[]"))), "invalid length 0, expected struct ClassModel with 2 elements");
  EXPECT_EQ(outcome(from_json<ClassEntity>(json("1"))), "invalid type: integer `1`, expected struct ClassEntity");
}

TEST(RecSettingsRecords, StoredValueWidensFloatsExactly) {
  auto e = from_json<RecSettingsEntity>(json(kSettings));
  ASSERT_TRUE(e);
  auto v = to_value(to_id_form<StoredId>(*e));
  ASSERT_TRUE(v);
  EXPECT_EQ(testing::keys_of(*v), (std::vector<std::string>{"classes", "confidence_threshold", "input_height",
                                                            "input_width", "nms_threshold", "score_threshold"}));
  EXPECT_EQ(testing::as<sql::Number>(testing::member(*v, "input_width")), sql::Number(std::int64_t{640}));
  const auto& nms = testing::as<sql::Number>(testing::member(*v, "nms_threshold"));
  ASSERT_TRUE(std::holds_alternative<double>(nms));
  EXPECT_EQ(std::get<double>(nms), static_cast<double>(0.45f));
  EXPECT_LT(std::get<double>(nms), 0.45);
  const auto& classes = testing::as<sql::Array>(testing::member(*v, "classes"));
  ASSERT_EQ(classes.values.size(), 2u);
  EXPECT_EQ(testing::keys_of(classes.values[0]), (std::vector<std::string>{"class_type", "threshold"}));
  EXPECT_EQ(testing::as<sql::Strand>(testing::member(classes.values[1], "class_type")).value, "Smoke");

  auto empty = to_value(std::vector<ClassModel>{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(testing::as<sql::Array>(*empty).values.empty());
}

TEST(RecSettingsRecords, ReplyKeyOrderAndFloats) {
  auto e = from_json<RecSettingsEntity>(json(kSettings));
  ASSERT_TRUE(e);
  const RecSettingsEntity back = to_id_form<TextId>(to_id_form<StoredId>(std::move(*e)));
  std::string out;
  to_json(back, out);
  EXPECT_EQ(out,
            R"({"input_width":640,"input_height":480,"nms_threshold":0.45,"score_threshold":0.5,)"
            R"("confidence_threshold":0.25,"classes":[{"class_type":"Fire","threshold":0.3},)"
            R"({"class_type":"Smoke","threshold":1.0}]})");
}

}  // namespace desktop_models_rec_settings_test
}  // namespace tolvane::desktop::models
