// The reply written straight from stored bytes against the reply written from the values those
// bytes decode to, over records whose entries are not where the engine puts them: in any order,
// some repeated, some left out, keys that are no field's among them, at every level of a room and
// of a device. The stored writer reads the entries in the engine's key order first and everything
// else by name; both must give the value road's text byte for byte, and answer exactly where it
// answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/device.h"
#include "desktop/models/room.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/stored/varint.h"
#include "testing/random_stored_values.h"
#include "testing/stored_batch.h"

namespace tolvane::desktop::models {
namespace desktop_models_stored_entry_order_test {

using Rng = std::mt19937_64;

// TOLVANE_PROPERTY_SEED starts from another seed, TOLVANE_PROPERTY_ROUNDS runs more (testing/property_tests.md).
std::uint64_t first_seed() {
  const char* seed = std::getenv("TOLVANE_PROPERTY_SEED");
  return seed != nullptr ? std::strtoull(seed, nullptr, 10) : 154201;
}
int rounds() {
  const char* rounds = std::getenv("TOLVANE_PROPERTY_ROUNDS");
  const int n = rounds != nullptr ? std::atoi(rounds) : 1;
  return n > 0 ? n : 1;
}

// Texts a reply writes as they are, escapes, or that hold a letter past ASCII; with a NUL now and
// then where `nul`.
std::string random_text(Rng& rng, bool nul) {
  static const std::string kPieces[] = {"a", "Lobby", "\"", "\\", "\n", "\xC3\xA9", "\xE2\x9F\xA8", "0123456789abcdef0123",
                                        std::string("\0", 1)};
  return tolvane::test::random_pieces(rng, std::span(kPieces).first(std::size(kPieces) - (nul ? 0 : 1)));
}
std::optional<std::string> random_optional(Rng& rng, bool nul) {
  if (rng() % 3 == 0) return std::nullopt;
  return random_text(rng, nul);
}
sql::Thing random_id(Rng& rng, std::string_view table, bool nul) {
  if (rng() % 4 == 0) return sql::Thing{std::string(table), sql::Id(static_cast<std::int64_t>(rng() % 1000))};
  return sql::Thing{std::string(table), sql::Id(random_text(rng, nul))};
}
float random_fraction(Rng& rng) { return static_cast<float>(rng() % 1000) / 64; }

sql::Value device(Rng& rng, bool nul) {
  DeviceModel d;
  d.id = random_id(rng, "device", nul);
  d.token = random_text(rng, nul);
  d.ip = random_text(rng, nul);
  d.port = static_cast<std::uint16_t>(rng());
  d.streaming_port = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() % 10 : rng());
  d.device_type = random_text(rng, nul);
  d.device_target = random_text(rng, nul);
  d.organization_id = random_text(rng, nul);
  d.branch_id = random_text(rng, nul);
  d.created_at = random_optional(rng, nul);
  d.updated_at = random_optional(rng, nul);
  auto v = to_value(std::move(d));
  EXPECT_TRUE(v.has_value());
  return std::move(*v);
}

sql::Value room(Rng& rng, bool nul) {
  RoomModel r;
  r.id = random_id(rng, "room", nul);
  r.name = random_text(rng, nul);
  r.room_type = random_text(rng, nul);
  r.created_at = random_text(rng, nul);
  r.updated_at = random_optional(rng, nul);
  for (std::uint64_t n = rng() % 3; n > 0; --n) {
    CameraModel c;
    c.id = random_id(rng, "camera", nul);
    c.name = random_text(rng, nul);
    if (rng() % 2 == 0) c.login_password = std::vector<std::string>{random_text(rng, nul), random_text(rng, nul)};
    c.port = static_cast<std::uint16_t>(rng());
    c.is_ptz = rng() % 2 == 0;
    c.channel = static_cast<std::uint8_t>(rng());
    c.updated_at = random_optional(rng, nul);
    c.rec_settings.input_width = static_cast<std::uint16_t>(rng());
    c.rec_settings.nms_threshold = random_fraction(rng);
    for (std::uint64_t k = rng() % 3; k > 0; --k) c.rec_settings.classes.push_back({random_text(rng, nul), random_fraction(rng)});
    r.cameras.push_back(std::move(c));
  }
  auto v = to_value(std::move(r));
  EXPECT_TRUE(v.has_value());
  return std::move(*v);
}

// What was done to the entries of the objects written, for the rounds' tally.
struct Tally {
  int moved = 0;
  int repeated = 0;
  int dropped = 0;
  int added = 0;
};

// Keys a field's name away, and keys before and after every field's.
const std::string kStrayKeys[] = {"", "a", "zz", "nam", "idd", "Token", "port_", "created", "updated_at_", "cameras2", "url2",
                                  "rec_setting", "class", "\xC3\xA9"};

// The stored bytes of `v`, every object's entries written in an order of their own: as the engine
// writes them, reversed, shuffled, or one moved; now and then one of them first written with its
// value in `twin` (a record of the same kind, so of a fitting type) and again later (the later
// value is the one read), one left out, or one whose key is no field's added. Nothing is left out
// of a value written first (`whole`): the stored writer takes every value it meets as a field's,
// and declines where one does not fit, even if a later one does.
void write_disordered(const sql::Value& v, const sql::Value* twin, bool whole, Rng& rng, sql::stored::StoredBytes& out,
                      Tally& tally) {
  const auto* object = std::get_if<sql::Object>(&v.variant());
  const auto* array = std::get_if<sql::Array>(&v.variant());
  if (array != nullptr) {
    const auto* twin_array = twin != nullptr ? std::get_if<sql::Array>(&twin->variant()) : nullptr;
    out.insert(out.end(), {0x01, 0x08, 0x01});
    sql::stored::varint_write(array->values.size(), out);
    for (std::size_t i = 0; i < array->values.size(); ++i) {
      const sql::Value* item_twin =
          twin_array != nullptr && !twin_array->values.empty() ? &twin_array->values[i % twin_array->values.size()] : nullptr;
      write_disordered(array->values[i], item_twin, whole, rng, out, tally);
    }
    return;
  }
  if (object == nullptr) {
    ASSERT_TRUE(sql::stored::value_revisioned_write(v, out).has_value());
    return;
  }
  const auto* twin_object = twin != nullptr ? std::get_if<sql::Object>(&twin->variant()) : nullptr;
  struct Entry {
    std::string key;
    const sql::Value* value;
    const sql::Value* twin;
    bool first = false;  // a repeated entry's first value
  };
  std::vector<Entry> entries;
  for (const auto& [key, value] : object->entries) {
    const sql::Value* value_twin = nullptr;
    if (twin_object != nullptr) {
      const auto found = twin_object->entries.find(key);
      if (found != twin_object->entries.end()) value_twin = &found->second;
    }
    entries.push_back({key, &value, value_twin, false});
  }
  switch (rng() % 5) {
    case 0: break;
    case 1: std::reverse(entries.begin(), entries.end()); break;
    case 2: std::shuffle(entries.begin(), entries.end(), rng); break;
    default:
      if (entries.size() > 1) {
        const std::size_t from = rng() % entries.size();
        const std::size_t to = rng() % entries.size();
        Entry moved = entries[from];
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(from));
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
      }
      break;
  }
  if (entries.size() > 1 && !std::is_sorted(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; }))
    ++tally.moved;
  // The twin's value written first, at any earlier place: the later, the record's own, is read.
  if (!entries.empty() && rng() % 3 == 0) {
    const std::size_t at = rng() % entries.size();
    const std::size_t before = rng() % (at + 1);
    const Entry& later = entries[at];
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(before),
                   Entry{later.key, later.twin != nullptr ? later.twin : later.value, nullptr, true});
    ++tally.repeated;
  }
  if (!whole && !entries.empty() && rng() % 6 == 0) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(rng() % entries.size()));
    ++tally.dropped;
  }
  if (rng() % 4 == 0) {
    static const sql::Value kStrayValues[] = {sql::Value(sql::Strand{"x"}), sql::Value(sql::Number(std::int64_t{7})),
                                              sql::Value(sql::Value::Null{}), sql::Value(sql::Array{})};
    const std::size_t at = rng() % (entries.size() + 1);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at),
                   Entry{kStrayKeys[rng() % std::size(kStrayKeys)], &kStrayValues[rng() % std::size(kStrayValues)], nullptr, false});
    ++tally.added;
  }
  out.insert(out.end(), {0x01, 0x09, 0x01});
  sql::stored::varint_write(entries.size(), out);
  for (const Entry& e : entries) {
    sql::stored::varint_write(e.key.size(), out);
    out.insert(out.end(), e.key.begin(), e.key.end());
    write_disordered(*e.value, e.twin, whole || e.first, rng, out, tally);
  }
}

// Both roads over one batch of the records' `bytes`: whether each answers, and the same text where both do.
template <class Model>
void expect_roads_agree(const std::vector<std::vector<std::uint8_t>>& bytes, const std::string& where, int& both) {
  const sql::Value batch = tolvane::test::stored_batch_of_bytes(bytes);
  bool answers = true;
  sql::Array values;
  bool decoded = true;
  for (const auto& record : bytes) {
    answers = answers && sql::stored::stored_record_is_answer(record);
    auto v = sql::stored::value_from_stored_slice(record);
    ASSERT_TRUE(v.has_value()) << where;
    decoded = decoded && v.has_value();
    values.values.push_back(std::move(*v));
  }
  std::string quick, reference;
  const bool value_taken = decoded && to_json_from_value<std::vector<Model>>(sql::Value(std::move(values)), reference);
  const bool stored_taken = to_json_from_stored<Model>(batch, quick);
  ASSERT_EQ(stored_taken, value_taken && answers) << where;
  if (!stored_taken) {
    EXPECT_EQ(quick, "") << where;
    return;
  }
  EXPECT_EQ(quick, reference) << where;
  ++both;
}

template <class Model>
void run_rounds(sql::Value (*make)(Rng&, bool), const char* kind) {
  const std::uint64_t seed0 = first_seed();
  for (int r = 0; r < rounds(); ++r) {
    const std::uint64_t seed = seed0 + static_cast<std::uint64_t>(r);
    SCOPED_TRACE(std::string(kind) + " seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" +
                 std::to_string(seed) + " repeats it)");
    Rng rng(seed);
    Tally tally;
    int both = 0;
    for (int round = 0; round < 1500; ++round) {
      std::vector<std::vector<std::uint8_t>> bytes;
      for (std::uint64_t n = 1 + rng() % 3; n > 0; --n) {
        const sql::Value record = make(rng, rng() % 8 == 0);
        const sql::Value twin = make(rng, false);
        sql::stored::StoredBytes out;
        write_disordered(record, &twin, false, rng, out, tally);
        bytes.push_back(std::move(out));
      }
      expect_roads_agree<Model>(bytes, "round " + std::to_string(round), both);
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Every kind of disorder met, and most rounds answered on both roads.
    EXPECT_GT(tally.moved, 100);
    EXPECT_GT(tally.repeated, 100);
    EXPECT_GT(tally.dropped, 100);
    EXPECT_GT(tally.added, 100);
    EXPECT_GT(both, 100);
  }
}

TEST(StoredEntryOrderProperty, DevicesInAnyEntryOrderAnswerOnlyAsTheValueRoadAnswers) {
  run_rounds<DeviceModel>(device, "devices");
}

TEST(StoredEntryOrderProperty, RoomsAndTheirCamerasInAnyEntryOrderAnswerOnlyAsTheValueRoadAnswers) {
  run_rounds<RoomModel>(room, "rooms");
}

}  // namespace desktop_models_stored_entry_order_test
}  // namespace tolvane::desktop::models
