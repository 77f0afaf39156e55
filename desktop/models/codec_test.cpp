#include "desktop/models/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace {

TEST(RecordIds, TextIdIsTakenVerbatim) {
  for (const std::string& text : testing::round_trip_ids()) {
    const sql::Thing t = thing_from_text_id("room", text);
    EXPECT_EQ(t.tb, "room");
    ASSERT_TRUE(std::holds_alternative<std::string>(t.id)) << text;
    EXPECT_EQ(std::get<std::string>(t.id), text);
    EXPECT_EQ(entity_id_text(t.id), text);
  }
}

TEST(RecordIds, EngineTextBracketsWhatIsNotPlain) {
  struct Case {
    sql::Id id;
    const char* text;
  };
  const Case cases[] = {
      {sql::Id(std::string("cam_01")), "cam_01"},
      {sql::Id(std::string("15")), "\xE2\x9F\xA8" "15\xE2\x9F\xA9"},
      {sql::Id(std::string("a-b")), "\xE2\x9F\xA8" "a-b\xE2\x9F\xA9"},
      {sql::Id(std::string("")), "\xE2\x9F\xA8\xE2\x9F\xA9"},
      {sql::Id(std::string("x\xE2\x9F\xA9y")), "\xE2\x9F\xA8x\\\xE2\x9F\xA9y\xE2\x9F\xA9"},
      {sql::Id(std::int64_t{42}), "42"},
      {sql::Id(sql::Gen::Rand), "rand()"},
      {sql::Id(sql::Gen::Ulid), "ulid()"},
      {sql::Id(sql::Gen::Uuid), "uuid()"},
  };
  for (const auto& c : cases) EXPECT_EQ(id_display(c.id), c.text);
  // Only text ids are handed back verbatim.
  EXPECT_EQ(entity_id_text(sql::Id(std::int64_t{42})), "42");
}

TEST(ReplyWriter, StringEscapes) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
      {"\x7f/\xC3\xA9\xE2\x9F\xA8", "\"\x7f/\xC3\xA9\xE2\x9F\xA8\""},
  };
  for (const auto& c : cases) {
    std::string out;
    codec::write_json_string(c.in, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(ReplyWriter, FloatsShortestRoundTrip) {
  struct Case {
    float in;
    const char* out;
  };
  const Case cases[] = {
      {0.45f, "0.45"},
      {1.0f, "1.0"},
      {0.0f, "0.0"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {1e20f, "1e+20"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    codec::write_json_f32(c.in, out);
    EXPECT_EQ(out, c.out);
    if (std::isfinite(c.in)) {
      EXPECT_EQ(std::stof(out), c.in);
    }
  }
}

}  // namespace
}  // namespace tolvane::desktop::models
