#include "desktop/models/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "desktop/models/codec_impl.h"
#include "desktop/models/test_support.h"

namespace tolvane::desktop::models {
namespace codec_fixture {

struct Counters {
  std::uint8_t small = 0;
  std::uint16_t port = 0;
  std::uint32_t order = 0;
  std::uint64_t big = 0;
  float ratio = 0;
  bool operator==(const Counters&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Counters, (small, port, order, big, ratio))

}  // namespace codec_fixture

namespace desktop_models_codec_test {

TEST(EngineValue, CountersKeepTheirBitsAndFloatsWidenExactly) {
  struct Case {
    codec_fixture::Counters in;
    std::int64_t big;  // what the 64-bit counter reads as
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0.0f}, 0},
      {{255, 65535, 4294967295u, 9223372036854775807ull, 0.1f}, std::numeric_limits<std::int64_t>::max()},
      {{1, 2, 3, 9223372036854775808ull, 1.5f}, std::numeric_limits<std::int64_t>::min()},
      {{1, 2, 3, 18446744073709551615ull, -2.0f}, -1},
  };
  for (const auto& c : cases) {
    const auto v = codec::encode_value(c.in);
    ASSERT_TRUE(v.has_value());
    const auto& o = std::get<sql::Object>(v->variant());
    const auto number = [&](const char* key) { return std::get<sql::Number>(o.entries.at(key).variant()); };
    EXPECT_EQ(number("small"), sql::Number(static_cast<std::int64_t>(c.in.small)));
    EXPECT_EQ(number("port"), sql::Number(static_cast<std::int64_t>(c.in.port)));
    EXPECT_EQ(number("order"), sql::Number(static_cast<std::int64_t>(c.in.order)));
    const auto big = number("big");
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(big)) << c.big;
    EXPECT_EQ(std::get<std::int64_t>(big), c.big);
    // The f32 is widened, not re-read from its shortest text: 0.1f is 0.100000001490116...
    const auto ratio = number("ratio");
    ASSERT_TRUE(std::holds_alternative<double>(ratio));
    EXPECT_EQ(std::get<double>(ratio), static_cast<double>(c.in.ratio));
  }
  const auto tenth = codec::encode_value(codec_fixture::Counters{0, 0, 0, 0, 0.1f});
  ASSERT_TRUE(tenth.has_value());
  EXPECT_NE(std::get<double>(std::get<sql::Number>(std::get<sql::Object>(tenth->variant()).entries.at("ratio").variant())),
            0.1);
}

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
      {"", "\"\""},
      {"ab\"cd\nef\\", "\"ab\\\"cd\\nef\\\\\""},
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
  // Short texts are scanned eight bytes at a time and long ones sixteen, their last bytes as a
  // word or block overlapping the one before: each escaped character at every place of a text of
  // 1 to 50 bytes (past three blocks), among plain ASCII, among bytes from 0x80 up and among the
  // bytes next to those that need an escape.
  const struct {
    char in;
    const char* out;
  } specials[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1f', "\\u001f"}, {'\0', "\\u0000"}};
  for (const char filler : {'a', '\xA9', ' ', '!', '#', '[', ']', '\x7f'}) {
    for (std::size_t size = 1; size <= 50; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        for (const auto& special : specials) {
          std::string in(size, filler);
          in[at] = special.in;
          std::string out;
          codec::write_json_string(in, out);
          EXPECT_EQ(out, "\"" + std::string(at, filler) + special.out + std::string(size - at - 1, filler) + "\"")
              << size << " " << at;
        }
      }
      std::string out;
      codec::write_json_string(std::string(size, filler), out);
      EXPECT_EQ(out, "\"" + std::string(size, filler) + "\"");
    }
  }
}

// Texts written one after another go after what the reply holds, whether it still fits in the
// string's own room, just fills it, or has to grow.
TEST(ReplyWriter, StringsFollowWhatIsWritten) {
  const std::string texts[] = {"", "a", std::string(12, 'b'), std::string(13, 'c'), "d\"e",
                               std::string(40, 'f'), "", std::string(300, 'g'), "h\ni"};
  std::string out;
  std::string expected;
  for (const std::string& t : texts) {
    const std::string alone = [&] {
      std::string one;
      codec::write_json_string(t, one);
      return one;
    }();
    codec::write_json_string(t, out);
    expected += alone;
    EXPECT_EQ(out, expected) << t.size();
  }
  EXPECT_EQ(out.substr(0, 9), R"("""a""bbb)");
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
  // Twice over: the second time the text may be one kept from the first.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      std::string out;
      codec::write_json_f32(c.in, out);
      EXPECT_EQ(out, c.out);
      if (std::isfinite(c.in)) {
        EXPECT_EQ(std::stof(out), c.in);
      }
    }
  }
  // Many floats in turn, some sharing a kept slot: each written as the first time.
  std::vector<std::string> first;
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < 200; ++i) {
      const float x = (i % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>(i) / 8.0f + (i % 7 == 0 ? 1e-7f : 0.0f);
      std::string out;
      codec::write_json_f32(x, out);
      if (pass == 0) {
        EXPECT_EQ(std::stof(out), x) << out;
        first.push_back(out);
      } else {
        EXPECT_EQ(out, first[static_cast<std::size_t>(i)]);
      }
    }
  }
  EXPECT_EQ(first[8], "1.0");
  EXPECT_EQ(first[7], "-0.8749999");
  EXPECT_EQ(first[0], "1e-07");
}

}  // namespace desktop_models_codec_test
}  // namespace tolvane::desktop::models
