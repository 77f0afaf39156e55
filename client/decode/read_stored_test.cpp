// Records read straight from stored bytes against the same records read from the values those
// bytes decode to: over records whose fields hold random values of every stored kind, the stored
// road takes a list only where every record is its own answer and the value road takes it, and
// then gives the same records.
#include "client/decode/read_stored.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/stored/value_codec.h"
#include "testing/random_stored_values.h"
#include "testing/stored_batch.h"

namespace tolvane::client::read_stored_fixture {

struct Lens {
  std::string label;
  float zoom = 0;
  std::optional<std::uint8_t> stop;
  bool operator==(const Lens&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Lens, (label, zoom, stop))

struct Camera {
  sql::Thing id;
  std::string name;
  std::uint16_t port = 0;
  std::optional<std::string> note = "kept";
  std::vector<Lens> lenses;
  std::optional<std::vector<std::string>> tags;
  bool active = false;
  double gain = 0;
  std::int64_t offset = 0;
  bool operator==(const Camera&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Camera, (id, name, port, note, lenses, tags, active, gain, offset))

// A record of one field, for entries written by hand.
struct Tag {
  std::string name;
  bool operator==(const Tag&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Tag, (name))

// A record with a decoder of its own: never asked for in the stored form.
struct Opaque {
  std::string name;
  bool operator==(const Opaque&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Opaque, (name))
inline sql::Decoded<Opaque> json_decode(sql::DecodeTag<Opaque>, sql::Json&& j, sql::DecodeContext& c) {
  return sql::json_detail::decode_record<Opaque>(std::move(j), c);
}

}  // namespace tolvane::client::read_stored_fixture

namespace tolvane::client {
namespace client_decode_read_stored_test {

using read_stored_fixture::Camera;
using read_stored_fixture::Lens;
using read_stored_fixture::Opaque;
using read_stored_fixture::Tag;
using Rng = std::mt19937_64;

static_assert(stored_readable<Camera>());
static_assert(!stored_readable<Opaque>());
static_assert(!stored_readable<std::string>());

std::string random_text(Rng& rng) {
  static const std::string kPieces[] = {"a", "Lens", "\"", "\xC3\xA9", "0123456789abcdef0123", std::string("\0", 1)};
  return test::random_pieces(rng, kPieces);
}

// A value of any stored kind (testing/random_stored_values.h), or a list of lenses.
sql::Value random_value(Rng& rng, int depth) {
  static constexpr test::StoredValueKinds kKinds{"camera", random_text, 4};
  if (rng() % (test::kStoredValueKinds + 1) != 0) return test::random_stored_value(rng, depth, kKinds);
  sql::Array a;
  for (std::uint64_t n = rng() % 3; n > 0; --n) {
    sql::Object lens;
    lens.entries.insert_or_assign("label", sql::Value(sql::Strand{random_text(rng)}));
    lens.entries.insert_or_assign("zoom", rng() % 4 == 0 ? random_value(rng, 1) : sql::Value(sql::Number(1.5)));
    if (rng() % 2 == 0) lens.entries.insert_or_assign("stop", random_value(rng, 1));
    a.values.push_back(sql::Value(std::move(lens)));
  }
  return sql::Value(std::move(a));
}

// A camera record whose fields are mostly of their own kind, some of any kind or missing, with a
// few entries that name no field (the edge marker among them).
sql::Value random_camera(Rng& rng) {
  sql::Object o;
  const auto field = [&](const char* name, sql::Value own) {
    const std::uint64_t roll = rng() % 16;
    if (roll == 0) return;  // missing
    o.entries.insert_or_assign(name, roll == 1 ? random_value(rng, 2) : std::move(own));
  };
  field("id", sql::Value(sql::Thing{"camera", rng() % 2 == 0 ? sql::Id(random_text(rng)) : sql::Id(std::int64_t{7})}));
  field("name", sql::Value(sql::Strand{random_text(rng)}));
  field("port", sql::Value(sql::Number(static_cast<std::int64_t>(rng() % 70000))));
  field("note", rng() % 2 == 0 ? sql::Value(sql::Value::Null{}) : sql::Value(sql::Strand{random_text(rng)}));
  sql::Array lenses;
  for (std::uint64_t n = rng() % 3; n > 0; --n) {
    sql::Object lens;
    lens.entries.insert_or_assign("label", sql::Value(sql::Strand{random_text(rng)}));
    lens.entries.insert_or_assign("zoom", sql::Value(sql::Number(static_cast<std::int64_t>(rng() % 5))));
    lenses.values.push_back(sql::Value(std::move(lens)));
  }
  field("lenses", sql::Value(std::move(lenses)));
  field("tags", sql::Value(sql::Array{{sql::Value(sql::Strand{random_text(rng)})}}));
  field("active", sql::Value(rng() % 2 == 0));
  field("gain", sql::Value(sql::Number(0.25)));
  field("offset", sql::Value(sql::Number(static_cast<std::int64_t>(rng() % 9) - 4)));
  for (std::uint64_t n = rng() % 3; n > 0; --n) {
    o.entries.insert_or_assign(rng() % 8 == 0 ? std::string("__") : random_text(rng), random_value(rng, 2));
  }
  return sql::Value(std::move(o));
}

TEST(ReadStored, RecordsOfEveryKindAreReadOnlyAsTheirValuesAreRead) {
  const std::uint64_t seed = std::random_device{}();
  Rng rng(seed);
  int taken = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<sql::Value> records;
    for (std::uint64_t n = 1 + rng() % 2; n > 0; --n) records.push_back(random_camera(rng));
    const sql::Value stored = test::stored_batch(records);
    bool answers = true;
    sql::Array decoded;
    for (std::span<const std::uint8_t> bytes : test::batch_records(stored)) {
      answers = answers && sql::stored::stored_record_is_answer(bytes);
      auto v = sql::stored::value_from_stored_slice(bytes);
      ASSERT_TRUE(v.has_value()) << "seed " << seed << " round " << round;
      decoded.values.push_back(std::move(*v));
    }
    sql::Value values(std::move(decoded));
    const std::optional<std::vector<Camera>> quick = read_stored_records<Camera>(stored);
    const std::optional<std::vector<Camera>> reference = read_value<std::vector<Camera>>(values);
    ASSERT_EQ(quick.has_value(), answers && reference.has_value()) << "seed " << seed << " round " << round;
    if (!quick) continue;
    EXPECT_EQ(*quick, *reference) << "seed " << seed << " round " << round;
    ++taken;
  }
  EXPECT_GT(taken, 100) << "seed " << seed;
}

TEST(ReadStored, AnythingButABatchOfStoredRecordsIsLeftToTheValueRoad) {
  EXPECT_FALSE(read_stored_records<Camera>(sql::Value(sql::Strand{"x"})).has_value());
  EXPECT_FALSE(read_stored_records<Camera>(sql::Value(sql::Array{{sql::Value(sql::Object{})}})).has_value());
  // A record cut short, and one whose list claims more items than its bytes could hold.
  EXPECT_FALSE(read_stored_records<Camera>(test::stored_batch_of_bytes({{0x01, 0x09, 0x01, 0x05}})).has_value());
  const sql::Value lying = test::stored_batch_of_bytes({{0x01, 0x09, 0x01, 0x01, 0x06, 'l', 'e', 'n', 's', 'e', 's',
                                                         0x01, 0x08, 0x01, 0xFC, 0xFF, 0xFF, 0xFF, 0x7F}});
  EXPECT_FALSE(read_stored_records<Camera>(lying).has_value());
  // A batch that claims more records than it holds, or holds more than it claims.
  sql::Object camera;
  camera.entries.insert_or_assign("id", sql::Value(sql::Thing{"camera", sql::Id(std::string("c1"))}));
  camera.entries.insert_or_assign("name", sql::Value(sql::Strand{"door"}));
  camera.entries.insert_or_assign("port", sql::Value(sql::Number(std::int64_t{80})));
  camera.entries.insert_or_assign("lenses", sql::Value(sql::Array{}));
  camera.entries.insert_or_assign("active", sql::Value(true));
  camera.entries.insert_or_assign("gain", sql::Value(sql::Number(0.5)));
  camera.entries.insert_or_assign("offset", sql::Value(sql::Number(std::int64_t{-1})));
  const sql::Value one = test::stored_batch({sql::Value(std::move(camera))});
  const std::optional<std::vector<Camera>> read = read_stored_records<Camera>(one);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ(read->front().name, "door");
  std::vector<std::uint8_t> more = std::get<sql::Bytes>(one.variant()).bytes;
  more[0] = 2;
  EXPECT_FALSE(read_stored_records<Camera>(sql::Value(sql::Bytes{more})).has_value());
  more[0] = 0;
  EXPECT_FALSE(read_stored_records<Camera>(sql::Value(sql::Bytes{more})).has_value());
  EXPECT_FALSE(read_stored_records<Camera>(sql::Value(sql::Bytes{{1, 2, 3}})).has_value());
  const std::optional<std::vector<Camera>> none = read_stored_records<Camera>(test::stored_batch({}));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// A record's entries by hand: stored objects hold their keys ascending, each once; any other order
// is left to the value road, while entries that name no field in between are passed over.
TEST(ReadStored, EntriesOutOfKeyOrderAreLeftToTheValueRoad) {
  using Bytes = std::vector<std::uint8_t>;
  const auto entry = [](std::string_view key, Bytes value) {
    Bytes out{static_cast<std::uint8_t>(key.size())};
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), value.begin(), value.end());
    return out;
  };
  const auto strand = [](char c) { return Bytes{0x01, 0x04, 0x01, 0x01, static_cast<std::uint8_t>(c)}; };
  const Bytes yes{0x01, 0x02, 0x01};
  const auto record = [](std::vector<Bytes> entries) {
    Bytes out{0x01, 0x09, 0x01, static_cast<std::uint8_t>(entries.size())};
    for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> read;  // the name read, or nullopt: left to the value road
  };
  const Case cases[] = {
      {"the field alone", record({entry("name", strand('a'))}), "a"},
      {"entries naming no field around it", record({entry("active", yes), entry("name", strand('a')), entry("zone", yes)}), "a"},
      {"the field twice", record({entry("name", strand('a')), entry("name", strand('b'))}), std::nullopt},
      {"an entry before the field after it", record({entry("name", strand('a')), entry("active", yes)}), std::nullopt},
      {"an entry twice", record({entry("active", yes), entry("active", yes), entry("name", strand('a'))}), std::nullopt},
      {"entries out of order before the field", record({entry("b", yes), entry("a", yes), entry("name", strand('a'))}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::vector<Tag>> read = read_stored_records<Tag>(test::stored_batch_of_bytes({c.bytes}));
    ASSERT_EQ(read.has_value(), c.read.has_value()) << c.name;
    if (read) EXPECT_EQ(*read, std::vector<Tag>{Tag{*c.read}}) << c.name;
  }
}

}  // namespace client_decode_read_stored_test
}  // namespace tolvane::client
