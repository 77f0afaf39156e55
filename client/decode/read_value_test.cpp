/*
 * Checks that read_value<T>, which fills a C++ record straight from a sql::Value, either agrees
 * with the longer road through JSON or returns nothing. camera_with builds one good record and
 * changes a single field, so a row made with it differs from a readable value in one place. Where
 * read_value gives a record, by_json decodes the same value and the two must be equal. Where it
 * gives none, the value must be unchanged, so that the JSON road can still use it.
 */
#include "client/decode/read_value.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/json/value_json.h"

namespace tolvane::client::read_value_fixture {

struct Lens {
  std::string label;
  float zoom = 0;
  bool operator==(const Lens&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Lens, (label, zoom))

struct Camera {
  sql::Thing id;
  std::string name;
  std::uint16_t port = 0;
  // The default is a text and not nullopt, so a test can tell a field left alone ("kept") from one
  // that was set to nullopt.
  std::optional<std::string> note = "kept";
  std::vector<Lens> lenses;
  bool active = false;
  bool operator==(const Camera&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Camera, (id, name, port, note, lenses, active))

// A record whose JSON decoder adds a rule: its name must not be "bad".
struct Checked {
  std::string name;
  bool operator==(const Checked&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Checked, (name))
inline sql::Decoded<Checked> json_decode(sql::DecodeTag<Checked>, sql::Json&& j, sql::DecodeContext& c) {
  auto r = sql::json_detail::decode_record<Checked>(std::move(j), c);
  // A failed decode passes through with its own error; the name is looked at only when there is a
  // record.
  if (r && r->name == "bad") return sql::decode_text::custom("bad name");
  return r;
}
// States the "bad" rule a second time, on the sql::Object itself, and must stay in step with
// json_decode above: were it looser, read_value could hand out a record that the JSON road
// refuses. An object without a name passes, as only the forbidden text is tested.
inline bool value_read_check(sql::DecodeTag<Checked>, const sql::Object& o) {
  const auto name = o.entries.find("name");
  return name == o.entries.end() || name->second != sql::Value(sql::Strand{"bad"});
}

// A record with a decoder of its own and no check: never read on the quick road.
struct Opaque {
  std::string name;
  bool operator==(const Opaque&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Opaque, (name))
inline sql::Decoded<Opaque> json_decode(sql::DecodeTag<Opaque>, sql::Json&& j, sql::DecodeContext& c) {
  // Adds no rule to the field-by-field decoding, so what keeps read_value away is that this
  // overload exists without a value_read_check beside it.
  return sql::json_detail::decode_record<Opaque>(std::move(j), c);
}

}  // namespace tolvane::client::read_value_fixture

namespace tolvane::client {
namespace client_decode_read_value_test {

using read_value_fixture::Camera;
using read_value_fixture::Checked;
using read_value_fixture::Lens;
using read_value_fixture::Opaque;

sql::Value text(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }
sql::Value integer(std::int64_t i) { return sql::Value(sql::Number(i)); }
sql::Value real(double d) { return sql::Value(sql::Number(d)); }

sql::Value object(std::vector<std::pair<std::string, sql::Value>> entries) {
  sql::Object o;
  for (auto& [k, v] : entries) o.entries.insert_or_assign(k, std::move(v));
  return sql::Value(std::move(o));
}

sql::Value lens(sql::Value label, sql::Value zoom) { return object({{"label", std::move(label)}, {"zoom", std::move(zoom)}}); }

// A good camera with `key` replaced by `field`, or removed when `field` is nullopt. The base has
// no "note", so camera_with("note", std::nullopt) leaves that optional absent; "extra" is a key
// that Camera does not describe.
sql::Value camera_with(std::string_view key, std::optional<sql::Value> field) {
  std::vector<std::pair<std::string, sql::Value>> entries{
      {"id", sql::Value(sql::Thing{"camera", sql::Id(std::string("cam_a"))})},
      {"name", text("North door")},
      {"port", integer(554)},
      {"lenses", sql::Value(sql::Array{{lens(text("wide"), real(1.5)), lens(text("tele"), integer(4))}})},
      {"active", sql::Value(true)},
      {"extra", text("not a field")},
  };
  // Removing first leaves one entry per key: for ("port", integer(65536)) the 554 goes before
  // 65536 is added.
  std::erase_if(entries, [&](const auto& e) { return e.first == key; });
  if (field) entries.emplace_back(std::string(key), std::move(*field));
  return object(std::move(entries));
}

// What the JSON road makes of `v` as T, or nullopt when it refuses it.
template <class T>
std::optional<T> by_json(const sql::Value& v) {
  // A failure in either step, making the JSON or decoding it, ends in the same nullopt.
  auto json = sql::value_into_json(v, false);
  if (!json) return std::nullopt;
  auto r = sql::from_json<T>(std::move(*json));
  if (!r) return std::nullopt;
  return std::move(*r);
}

struct Case {
  std::string name;
  sql::Value value;
  bool quick;  // read on the quick road (else left to the JSON road)
};

// 65535 is the largest std::uint16_t and 65536 the first value beyond it; 1e39 is finite as a
// double but above the float limit of about 3.4e38. A row with false says only that read_value
// steps aside; whether the JSON road accepts the value is not tested here.
TEST(ReadValue, TheQuickRoadGivesWhatTheJsonRoadGivesOrStepsAside) {
  const std::vector<Case> cases = {
      {"whole record, unknown key skipped", camera_with("", std::nullopt), true},
      {"optional absent keeps its default", camera_with("note", std::nullopt), true},
      {"optional None keeps its default", camera_with("note", sql::Value(sql::Value::None{})), true},
      {"optional Null keeps its default", camera_with("note", sql::Value(sql::Value::Null{})), true},
      {"optional given", camera_with("note", text("side")), true},
      {"number id", camera_with("id", sql::Value(sql::Thing{"camera", sql::Id(std::int64_t{7})})), true},
      {"empty list", camera_with("lenses", sql::Value(sql::Array{})), true},
      {"port at the top of u16", camera_with("port", integer(65535)), true},
      {"port beyond u16", camera_with("port", integer(65536)), false},
      {"negative port", camera_with("port", integer(-1)), false},
      {"port as a whole float", camera_with("port", real(554.0)), false},
      {"required field missing", camera_with("name", std::nullopt), false},
      {"required field None", camera_with("name", sql::Value(sql::Value::None{})), false},
      {"text field holding a number", camera_with("name", integer(3)), false},
      {"bool field holding a text", camera_with("active", text("yes")), false},
      {"array id", camera_with("id", sql::Value(sql::Thing{"camera", sql::Id(sql::Array{{integer(1)}})})), false},
      {"float beyond f32",
       camera_with("lenses", sql::Value(sql::Array{{lens(text("x"), real(1e39))}})), false},
      {"not a finite float",
       camera_with("lenses", sql::Value(sql::Array{{lens(text("x"), real(std::numeric_limits<double>::infinity()))}})),
       false},
      {"record in sequence form", sql::Value(sql::Array{{text("a")}}), false},
      {"no record at all", text("x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // read_value gets a copy it may take apart, which leaves c.value as the original to compare
    // with and to give to by_json.
    sql::Value taken = c.value;
    auto quick = read_value<Camera>(taken);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (!quick) {
      EXPECT_EQ(taken, c.value);  // whole for the JSON road
    } else {
      auto slow = by_json<Camera>(c.value);
      // Fatal, because *slow on an empty optional is undefined; a failure here also ends the test
      // before the remaining rows.
      ASSERT_TRUE(slow.has_value());
      EXPECT_EQ(*quick, *slow);
    }
  }
}

TEST(ReadValue, TakesTheFieldsThemselves) {
  sql::Value value = camera_with("note", sql::Value(sql::Value::None{}));
  auto cam = read_value<Camera>(value);
  ASSERT_TRUE(cam.has_value());
  EXPECT_EQ(cam->id, (sql::Thing{"camera", sql::Id(std::string("cam_a"))}));
  EXPECT_EQ(cam->name, "North door");
  EXPECT_EQ(cam->port, 554);
  EXPECT_EQ(cam->note, "kept");
  EXPECT_EQ(cam->lenses, (std::vector<Lens>{{"wide", 1.5f}, {"tele", 4.0f}}));
  EXPECT_TRUE(cam->active);

  sql::Value numbers(sql::Array{{integer(-5), sql::Value(sql::Value::Null{}), integer(9)}});
  auto list = read_value<std::vector<std::optional<std::int32_t>>>(numbers);
  ASSERT_TRUE(list.has_value());
  // A list element has no member default to fall back on, so Null becomes nullopt here, while None
  // in the record above left "kept".
  EXPECT_EQ(*list, (std::vector<std::optional<std::int32_t>>{-5, std::nullopt, 9}));
}

TEST(ReadValue, NulFreeTextsAndOwnDecodersFollowTheJsonRules) {
  // A Strand's text refuses NUL on the JSON road; a plain string field does not.
  const std::string with_nul("a\0b", 3);
  auto quick = [](auto type, sql::Value v) { return read_value<typename decltype(type)::type>(v); };
  EXPECT_EQ(quick(std::type_identity<std::string>{}, text(with_nul)), with_nul);
  EXPECT_FALSE(quick(std::type_identity<sql::Strand>{}, text(with_nul)).has_value());

  EXPECT_EQ(quick(std::type_identity<Checked>{}, object({{"name", text("good")}})), (Checked{"good"}));
  EXPECT_FALSE(quick(std::type_identity<Checked>{}, object({{"name", text("bad")}})).has_value());
  EXPECT_FALSE(by_json<Checked>(object({{"name", text("bad")}})).has_value());

  // The same object is refused by one road and decoded by the other, so a nullopt from read_value
  // does not yet mean that the value is undecodable.
  EXPECT_FALSE(quick(std::type_identity<Opaque>{}, object({{"name", text("good")}})).has_value());
  EXPECT_EQ(by_json<Opaque>(object({{"name", text("good")}})), (Opaque{"good"}));
}

}  // namespace client_decode_read_value_test
}  // namespace tolvane::client
