// The two quick roads of the room commands give exactly what the long roads give, or nothing:
// the argument read straight from its text against the parsed text decoded, and the reply written
// straight from the engine's value against the value read into records and written.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/decode/from_value.h"
#include "desktop/models/id_form.h"
#include "desktop/models/room.h"
#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace desktop_models_quick_roads_test {

using Rooms = std::vector<RoomEntity>;

const std::string kCamera =
    R"({"id":"c1","name":"Door","protocol":"rtsp","login_password":["u","p"],"ip_address":"10.0.0.2","port":554,)"
    R"("url":"/s","is_ptz":true,"channel":1,"organization_id":"o","branch_id":"b","room_id":"r1","device_id":"d1",)"
    R"("created_at":"2024","updated_at":null,"rec_settings":{"input_width":640,"input_height":480,)"
    R"("nms_threshold":0.5,"score_threshold":0.25,"confidence_threshold":0.75,)"
    R"("classes":[{"class_type":"fire","threshold":0.1}]}})";

// A room whose camera list is `cameras` and whose last members are `tail`.
std::string room(const std::string& cameras = "[" + kCamera + "]", const std::string& tail = R"("updated_at":null)") {
  // A comma is written before `tail`, so it must hold at least one member. A tail without
  // updated_at leaves that optional field absent, and a tail with an "id" of its own makes a
  // record with the key twice.
  return R"({"id":"r1","name":"Lobby","room_type":"hall","organization_id":"o","branch_id":"b","cameras":)" +
         cameras + R"(,"created_at":"2024",)" + tail + "}";
}

// Gives a one-camera room with the first occurrence of `from` replaced. `from` must occur in
// kCamera: otherwise find gives npos and replace throws std::out_of_range, so a mistyped fragment
// cannot quietly test the unchanged camera.
std::string camera_with(const std::string& from, const std::string& to) {
  std::string c = kCamera;
  c.replace(c.find(from), from.size(), to);
  return room("[" + c + "]");
}

// The long road: the text parsed, the value under "data" decoded; nullopt for text that is not
// JSON, the decoder's message on failure.
std::optional<Decoded<Rooms>> long_road(const std::string& text) {
  // With exceptions off, malformed text comes back as a discarded value instead of a throw.
  Json payload = Json::parse(text, nullptr, false);
  if (payload.is_discarded()) return std::nullopt;
  // The key is looked up first because operator[] on a mutable object would insert a null under a
  // missing key, and the decoder would then be judging that null.
  if (!payload.is_object() || !payload.contains("data")) return Decoded<Rooms>(std::unexpected(DecodeError{"no data"}));
  return from_json<Rooms>(std::move(payload["data"]));
}

TEST(QuickRoads, ArgumentTextReadsAsTheParsedTextDecodes) {
  struct Case {
    std::string text;
    bool quick;  // whether the quick road takes it
  };
  // 300 nested lists play two parts. Under "more" they are skipped, where the reader only counts
  // the nesting and opens no frames, so its depth limit does not apply and 300 is within
  // simdjson's 1024. Under "data" the first bracket opens the room list and the second is refused,
  // since a room must start as an object.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "[";
  for (int i = 0; i < 300; ++i) deep += "]";
  // More cameras than a list makes room for at once.
  std::string many = "[" + kCamera;
  // Counting from 1 gives 3000 cameras with the one already written. The reader reserves at most 1
  // MiB of items, so the list outgrows its first room as long as a camera record takes 350 bytes
  // or more: 1048576 / 350 = 2995.
  for (int i = 1; i < 3000; ++i) many += "," + kCamera;
  many += "]";
  // Several rows sit on either side of a limit: port 65535 is taken and 65536 is not, threshold
  // -3.4e38 fits a 32-bit float and 1e39 does not. Repeated keys come in both orders, because the
  // reader stops at the second one whichever value is good. Rows with a bad "x" show that an
  // unread member still counts: simdjson parses the whole text before the first event, so 1e400
  // there refuses the lot.
  const std::vector<Case> cases = {
      {R"({"data":[]})", true},
      {R"({"data":[)" + room() + "]}", true},
      {R"({"data":[)" + room() + "," + room("[]", R"("updated_at":"2025")") + "]}", true},
      {R"({"data":[)" + room("[]", R"("id2":1)") + "]}", true},  // updated_at absent
      {R"({"data":[)" + room(many) + "," + room() + "]}", true},
      {R"({"other":{"x":[1,{"y":null}]},"data":[)" + room() + R"(],"more":)" + deep + "}", true},
      {R"({"data":[)" + room("[]", R"("note":{"a":[true,{"b":"\u0000"}]},"updated_at":null)") + "]}", true},
      {R"({"data":[)" + camera_with(R"("login_password":["u","p"])", R"("login_password":null)") + "]}", true},
      {R"({"data":[)" + camera_with(R"("port":554)", R"("port":65535)") + "]}", true},
      {R"({"data":[)" + camera_with(R"("threshold":0.1)", R"("threshold":-3.4e38)") + "]}", true},
      {R"({"data":[)" + camera_with(R"("threshold":0.1)", R"("threshold":7)") + "]}", true},
      {R"({"data":[)" + camera_with(R"("channel":1)", R"("channel":-0)") + "]}", true},  // a negative zero is 0
      {R"({"data":[)" + camera_with(R"("name":"Door")", R"("name":"D\"o\u00e9r\n")") + "]}", true},
      {R"({"data":[)" + camera_with(R"("threshold":0.1)", R"("threshold":-0)") + "]}", true},
      {R"({"data":[)" + camera_with(R"("threshold":0.1)", R"("threshold":-0.0)") + "]}", true},
      {R"({"data":[)" + camera_with(R"("threshold":0.1)", R"("threshold":4.9e-324)") + "]}", true},
      {R"({"data":[)" + camera_with(R"("name":"Door")", R"("name":"\ud83d\ude00")") + "]}", true},
      {R"({"x":18446744073709551615,"y":-9223372036854775808,"data":[]})", true},
      // The long road decides every one of these.
      {R"({"x":1e400,"data":[]})", false},
      {R"({"x":18446744073709551616,"data":[]})", false},
      {R"({"x":-9223372036854775809,"data":[]})", false},
      {R"({"x":"\udc00","data":[]})", false},
      {R"({"x":"\ud800","data":[]})", false},
      {"\xEF\xBB\xBF{\"data\":[]}", false},
      {std::string(R"({"x":")") + "\xC0\x80" + R"(","data":[]})", false},
      {R"({"data":[)" + camera_with(R"("port":554)", R"("port":"x","port":554)") + "]}", false},
      {R"({"data":[)" + camera_with(R"("port":554)", R"("port":554,"port":"x")") + "]}", false},
      {R"({"data":{},"data":[]})", false},
      {R"({"data":[],"data":{}})", false},
      {R"({"data":[)" + camera_with(R"("port":554)", R"("port":-1)") + "]}", false},
      {R"({"data":[)" + camera_with(R"("port":554)", R"("port":65536)") + "]}", false},
      {R"({"data":[)" + camera_with(R"("port":554)", R"("port":554.0)") + "]}", false},
      {R"({"data":[)" + camera_with(R"("threshold":0.1)", R"("threshold":1e39)") + "]}", false},
      {R"({"data":[)" + camera_with(R"("is_ptz":true)", R"("is_ptz":1)") + "]}", false},
      {R"({"data":[)" + camera_with(R"("login_password":["u","p"])", R"("login_password":["u",1])") + "]}", false},
      {R"({"data":[)" + camera_with(R"("id":"c1")", R"("id":"c\u00001")") + "]}", false},
      {R"({"data":[)" + camera_with(R"("rec_settings":{)", R"("rec_settings":{"classes":[],)") + "]}", false},
      {R"({"data":[)" + room("[]", R"("updated_at":null,"id":"r\u0000")") + "]}", false},
      {R"({"data":[)" + room("[[]]") + "]}", false},
      {R"({"data":[["r1","Lobby","hall","o","b",[],"2024",null]]})", false},
      {R"({"data":[{"id":"r1"}]})", false},
      {R"({"data":null})", false},
      {R"({"data":)" + deep + "}", false},
      {R"({"dat":[]})", false},
      {R"([{"data":[]}])", false},
      {R"("data")", false},
      {R"({"data":[]} x)", false},
      {R"({"data":[)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto quick = from_json_text_key<Rooms>(c.text, "data");
    // Compared both ways: a needless refusal fails the test too, although a caller falling back to
    // the decoder would still get its answer.
    EXPECT_EQ(quick.has_value(), c.quick) << c.text;
    if (!quick) continue;
    const auto slow = long_road(c.text);
    // Two layers are checked before the double dereference below: the text parsed, and the value
    // decoded.
    ASSERT_TRUE(slow.has_value() && slow->has_value()) << c.text;
    EXPECT_EQ(*quick, **slow) << c.text;
  }
}

// A stored room's engine value with `change` applied to its first camera (or the room when
// `in_room`).
struct ValueCase {
  // Printed when an expectation fails, to tell the cases apart.
  const char* what;
  bool in_room;
  std::function<void(sql::Object&)> change;
  // Whether to_json_from_value is expected to write the reply itself.
  bool quick;
};

// Built by the same steps as a save: text decoded into RoomEntity, ids turned into stored ones,
// records turned into an engine value. Only the first of the two rooms has a camera.
sql::Value stored_rooms() {
  Json data = Json::parse("[" + room() + "," + room("[]", R"("updated_at":"2025")") + "]");
  auto rooms = from_json<Rooms>(std::move(data));
  EXPECT_TRUE(rooms.has_value());
  std::vector<RoomModel> stored = to_id_form<StoredId>(std::move(*rooms));
  return *to_value(stored);
}

// The reference points into `room`, so edits through it change the caller's value. It throws if
// "cameras" is missing, not a list or empty.
sql::Object& first_camera(sql::Object& room) {
  auto& cameras = std::get<sql::Array>(room.entries.at("cameras").variant()).values;
  return std::get<sql::Object>(cameras.at(0).variant());
}

// The long road: the value read into records (quick road or JSON), moved to the text form and
// written; the failure's text otherwise.
std::string long_reply(sql::Value v) {
  // A failed read becomes a text that is no JSON reply, so a case wrongly taken by the quick road
  // shows the reason in the comparison.
  auto rooms = client::from_value<std::vector<RoomModel>>(std::move(v));
  if (!rooms) return "failed: " + rooms.error().to_string();
  return to_json(to_id_form<TextId>(std::move(*rooms)));
}

TEST(QuickRoads, ReplyFromTheValueIsTheReplyOfItsRecords) {
  using O = sql::Object;
  // The closures copy the key and value because they outlive this call inside `cases`.
  auto set = [](std::string key, sql::Value v) { return [key, v](O& o) { o.entries.insert_or_assign(key, v); }; };
  auto drop = [](std::string key) { return [key](O& o) { o.entries.erase(key); }; };
  // Optional fields are tried as null, None and left out. The NUL id is built with its length, 2,
  // since a plain literal would end at the NUL.
  const std::vector<ValueCase> cases = {
      {"as saved", true, [](O&) {}, true},
      {"updated_at left out", true, drop("updated_at"), true},
      {"updated_at null", true, set("updated_at", sql::Value(sql::Value::Null{})), true},
      {"a key no field names", true, set("aaa", sql::Value(sql::Strand{"x"})), true},
      {"a key after every field", true, set("zzz", sql::Value(sql::Number(std::int64_t{1}))), true},
      {"a number id", true, set("id", sql::Value(sql::Thing{"room", sql::Id(std::int64_t{17})})), true},
      {"a text id with quotes", true, set("id", sql::Value(sql::Thing{"room", sql::Id(std::string("a\"b\n"))})), true},
      {"an id of another table", true, set("id", sql::Value(sql::Thing{"other", sql::Id(std::string("r9"))})), true},
      {"a whole float threshold", false,
       [](O& c) {
         // The thresholds lie one object deeper than the camera, out of reach of `set`, which
         // writes only the object's own entries.
         auto& rs = std::get<sql::Object>(c.entries.at("rec_settings").variant());
         rs.entries.insert_or_assign("nms_threshold", sql::Value(sql::Number(2.0)));
       },
       true},
      {"an integer threshold", false,
       [](O& c) {
         auto& rs = std::get<sql::Object>(c.entries.at("rec_settings").variant());
         rs.entries.insert_or_assign("score_threshold", sql::Value(sql::Number(std::int64_t{3})));
       },
       true},
      {"login_password None", false, set("login_password", sql::Value(sql::Value::None{})), true},
      {"login_password left out", false, drop("login_password"), true},
      // The long road decides these.
      {"port as a float", false, set("port", sql::Value(sql::Number(554.0))), false},
      {"port out of range", false, set("port", sql::Value(sql::Number(std::int64_t{70000}))), false},
      {"name missing", false, drop("name"), false},
      {"a text id with NUL", true, set("id", sql::Value(sql::Thing{"room", sql::Id(std::string("r\0", 2))})), false},
      {"cameras not a list", true, set("cameras", sql::Value(sql::Strand{"x"})), false},
  };
  for (const auto& c : cases) {
    // Built afresh for each case, so one change never carries over into the next.
    sql::Value v = stored_rooms();
    // A reference into `v`, so the change is seen by both roads.
    auto& room0 = std::get<sql::Object>(std::get<sql::Array>(v.variant()).values.at(0).variant());
    c.change(c.in_room ? room0 : first_camera(room0));
    std::string quick;
    const bool taken = to_json_from_value<std::vector<RoomModel>>(v, quick);
    EXPECT_EQ(taken, c.quick) << c.what;
    if (!taken) {
      // A refusal must leave the output empty, even when the offending value comes after fields
      // that could already be written.
      EXPECT_EQ(quick, "") << c.what;
      continue;
    }
    // The replies are compared as text, so a difference in member order or number format fails as
    // well.
    EXPECT_EQ(quick, long_reply(v)) << c.what;
  }
}

}  // namespace desktop_models_quick_roads_test
}  // namespace tolvane::desktop::models
