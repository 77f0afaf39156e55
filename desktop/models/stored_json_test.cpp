// The reply written straight from stored bytes against the reply written from the values those
// bytes decode to: over rooms whose fields and cameras' fields hold random values of every stored
// kind, the stored road answers exactly where every room is its own answer and the value road
// answers, with the same text byte for byte; and it answers for every room saved from the page.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "client/request.h"
#include "desktop/models/room.h"
#include "desktop/models/stored_reply_pages.h"
#include "desktop/models/stored_reply_parts.h"
#include "desktop/models/test_support.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/record_batch.h"
#include "engine/sql/stored/value_codec.h"
#include "testing/random_stored_values.h"
#include "testing/stored_batch.h"

namespace tolvane::desktop::models {
namespace desktop_models_stored_json_test {

using Rng = std::mt19937_64;

// Texts with or without a NUL; rooms made with none in theirs are written from their bytes whole.
std::string random_text(Rng& rng, bool nul = true) {
  static const std::string kPieces[] = {"a", "Lobby", "\"", "\\", "\n", "\xC3\xA9", "\xE2\x9F\xA8",
                                        "room", "0123456789abcdef0123", std::string("\0", 1)};
  return tolvane::test::random_pieces(rng, std::span(kPieces).first(std::size(kPieces) - (nul ? 0 : 1)));
}

// A value of any stored kind (testing/random_stored_values.h).
sql::Value random_value(Rng& rng, int depth) {
  static constexpr tolvane::test::StoredValueKinds kKinds{"room", [](Rng& r) { return random_text(r); }, 6};
  return tolvane::test::random_stored_value(rng, depth, kKinds);
}

// A room as the page saves it, its engine value.
sql::Value saved_room(Rng& rng, int cameras) {
  RoomModel room;
  room.id = sql::Thing{"room", sql::Id(random_text(rng, false))};
  room.name = random_text(rng, false);
  room.created_at = "2024";
  for (int i = 0; i < cameras; ++i) {
    CameraModel camera;
    camera.id = sql::Thing{"camera", sql::Id(std::string("c") + std::to_string(i))};
    camera.port = static_cast<std::uint16_t>(rng());
    camera.name = random_text(rng, false);
    if (rng() % 2 == 0) camera.login_password = std::vector<std::string>{random_text(rng, false), random_text(rng, false)};
    room.cameras.push_back(std::move(camera));
  }
  auto v = to_value(std::move(room));
  EXPECT_TRUE(v.has_value());
  return std::move(*v);
}

// `room` with up to three of its own or its cameras' entries replaced, added or removed.
void disturb(Rng& rng, sql::Value& room) {
  auto& top = std::get<sql::Object>(room.variant());
  for (std::uint64_t n = rng() % 4; n > 0; --n) {
    sql::Object* target = &top;
    auto& cameras = std::get<sql::Array>(top.entries.at("cameras").variant());
    if (!cameras.values.empty() && rng() % 2 == 0) {
      sql::Value& camera = cameras.values[rng() % cameras.values.size()];
      if (auto* o = std::get_if<sql::Object>(&camera.variant())) target = o;
    }
    if (target->entries.empty()) continue;
    auto at = target->entries.begin();
    std::advance(at, static_cast<std::ptrdiff_t>(rng() % target->entries.size()));
    if (at->first == "cameras") continue;
    switch (rng() % 3) {
      case 0: at->second = random_value(rng, 2); break;
      case 1: target->entries.erase(at); break;
      default: {
        // The edge marker now and then, which a read cuts from the room itself only.
        std::string key = rng() % 8 == 0 ? std::string("__") : random_text(rng);
        target->entries.insert_or_assign(std::move(key), random_value(rng, 2));
        break;
      }
    }
  }
}

sql::Value stored_list(const std::vector<sql::Value>& rooms) { return tolvane::test::stored_batch(rooms); }

// The value road over what the stored bytes decode to.
bool value_road(const sql::Value& stored, std::string& out) {
  sql::Array values;
  for (std::span<const std::uint8_t> bytes : tolvane::test::batch_records(stored)) {
    auto v = sql::stored::value_from_stored_slice(bytes);
    if (!v) return false;
    values.values.push_back(std::move(*v));
  }
  return to_json_from_value<std::vector<RoomModel>>(sql::Value(std::move(values)), out);
}

TEST(StoredJson, EveryRoomSavedFromThePageIsWrittenFromItsBytes) {
  const std::uint64_t seed = std::random_device{}();
  Rng rng(seed);
  for (int round = 0; round < 50; ++round) {
    std::vector<sql::Value> rooms;
    for (int i = 0; i < 3; ++i) rooms.push_back(saved_room(rng, static_cast<int>(rng() % 4)));
    const sql::Value stored = stored_list(rooms);
    std::string quick, reference;
    ASSERT_TRUE(value_road(stored, reference)) << "seed " << seed;
    ASSERT_TRUE(to_json_from_stored<RoomModel>(stored, quick)) << "seed " << seed;
    EXPECT_EQ(quick, reference) << "seed " << seed;
  }
}

TEST(StoredJson, RoomsOfEveryKindAnswerOnlyAsTheValueRoadAnswers) {
  const std::uint64_t seed = std::random_device{}();
  Rng rng(seed);
  int both = 0;
  for (int round = 0; round < 2000; ++round) {
    sql::Value room = saved_room(rng, static_cast<int>(rng() % 3));
    disturb(rng, room);
    const sql::Value stored = stored_list({room});
    std::string quick, reference;
    const bool value_taken = value_road(stored, reference);
    const bool stored_taken = to_json_from_stored<RoomModel>(stored, quick);
    const bool answer =
        sql::stored::stored_record_is_answer(tolvane::test::batch_records(stored).at(0));
    ASSERT_EQ(stored_taken, value_taken && answer) << "seed " << seed << " round " << round;
    if (!stored_taken) {
      EXPECT_EQ(quick, "") << "seed " << seed << " round " << round;
      continue;
    }
    EXPECT_EQ(quick, reference) << "seed " << seed << " round " << round;
    ++both;
  }
  EXPECT_GT(both, 0) << "seed " << seed;
}

// Both roads over the stored form of `rooms`: whether each answers, and the same text where both do.
void expect_roads_agree(const std::vector<sql::Value>& rooms, const std::string& what, bool both_answer) {
  const sql::Value stored = stored_list(rooms);
  std::string quick, reference;
  const bool value_taken = value_road(stored, reference);
  const bool stored_taken = to_json_from_stored<RoomModel>(stored, quick);
  EXPECT_EQ(value_taken, both_answer) << what;
  EXPECT_EQ(stored_taken, both_answer) << what;
  EXPECT_EQ(quick, reference) << what;
}

// A text of `size` letters with `odd` (a byte to escape, or the bytes of a letter past ASCII)
// ending at every place, in a room's own field and its camera's: texts are read and written a word
// or a block of sixteen at a time, so the place of the one byte that matters is what can go wrong.
TEST(StoredJson, TextsNeedingEscapesOrPastAsciiAreWrittenWhereverTheOddByteFalls) {
  const std::string odd_bytes[] = {"\"", "\\", "\n", "\x01", "\x1F", "\x7F", "\xC3\xA9", "\xE2\x9F\xA8"};
  Rng rng(7);
  for (const std::string& odd : odd_bytes) {
    for (std::size_t size = odd.size(); size <= 34; ++size) {
      for (std::size_t at = 0; at + odd.size() <= size; ++at) {
        std::string text(size, 'r');
        text.replace(at, odd.size(), odd);
        sql::Value room = saved_room(rng, 1);
        auto& top = std::get<sql::Object>(room.variant());
        top.entries.insert_or_assign("name", sql::Value(sql::Strand{text}));
        auto& camera = std::get<sql::Array>(top.entries.at("cameras").variant()).values.front();
        std::get<sql::Object>(camera.variant()).entries.insert_or_assign("url", sql::Value(sql::Strand{text}));
        expect_roads_agree({room}, "size " + std::to_string(size) + " at " + std::to_string(at), true);
      }
    }
  }
}

// Keys a field's name away (one letter more, one less, one other, another case) are no field's: they
// are passed over, and the field they resemble is still read by its own name, or missed where absent.
TEST(StoredJson, KeysNearAFieldsNameAreNotThatField) {
  const std::string keys[] = {"nam", "namf", "names", "Name", "i", "idd", "iD", "camera", "cameras_", "url2",
                              "ur", "port_", "rec_setting", "rec_settingss", ""};
  Rng rng(11);
  for (const std::string& key : keys) {
    for (const bool drop : {false, true}) {
      sql::Value room = saved_room(rng, 2);
      auto& top = std::get<sql::Object>(room.variant());
      auto& cameras = std::get<sql::Array>(top.entries.at("cameras").variant()).values;
      auto& camera = std::get<sql::Object>(cameras.front().variant());
      top.entries.insert_or_assign(key, sql::Value(sql::Strand{"near"}));
      camera.entries.insert_or_assign(key, sql::Value(sql::Number(std::int64_t{3})));
      // Without the optional it resembles, the reply holds null for that one; without a required
      // one, neither road answers.
      if (drop) {
        top.entries.erase("updated_at");
        camera.entries.erase("updated_at");
      }
      expect_roads_agree({room}, "key '" + key + "'", true);
      if (drop) {
        camera.entries.erase("url");
        expect_roads_agree({room}, "key '" + key + "' without the url", false);
      }
    }
  }
}

// The bytes of the records a stored list holds.
std::size_t batch_size(const sql::Value& stored) {
  return sql::stored::RecordBatch::of(std::get<sql::Bytes>(stored.variant()).bytes)->size();
}

// Rooms saved from the page, enough for their reply to be written on two threads, twice over.
std::vector<sql::Value> rooms_for_two_threads(Rng& rng) {
  std::vector<sql::Value> rooms;
  std::size_t bytes = 0;
  while (bytes < 2 * kTwoThreadsFromBytes) {
    rooms.push_back(saved_room(rng, 4 + static_cast<int>(rng() % 6)));
    bytes += batch_size(stored_list({rooms.back()}));
  }
  return rooms;
}

// Large batches are written in pieces on two threads where the process may use two cores: the
// reply is still the value road's, byte for byte, and a room the stored road declines anywhere in
// it (in the helper's pieces too) sends the whole reply to the value road.
TEST(StoredJson, BatchesWrittenOnTwoThreadsAnswerOnlyAsTheValueRoadAnswers) {
  if (reply_threads(~std::size_t{0}) < 2) GTEST_SKIP() << "this process may run on one core only";
  const std::uint64_t seed = std::random_device{}();
  Rng rng(seed);
  int both = 0;
  for (int round = 0; round < 8; ++round) {
    std::vector<sql::Value> rooms = rooms_for_two_threads(rng);
    // Half of the rounds as saved; the others with a few rooms disturbed, most often late in the
    // batch, where the helper writes.
    if (round % 2 == 1) {
      for (std::uint64_t n = 1 + rng() % 3; n > 0; --n) {
        const std::size_t at = rng() % 4 == 0 ? rng() % rooms.size() : rooms.size() - 1 - rng() % (rooms.size() / 4);
        disturb(rng, rooms[at]);
      }
    }
    const sql::Value stored = stored_list(rooms);
    ASSERT_EQ(reply_threads(batch_size(stored)), 2u) << "seed " << seed;
    bool answers = true;
    for (std::span<const std::uint8_t> record : tolvane::test::batch_records(stored))
      answers = answers && sql::stored::stored_record_is_answer(record);
    std::string quick, reference;
    const bool value_taken = value_road(stored, reference);
    const bool stored_taken = to_json_from_stored<RoomModel>(stored, quick);
    ASSERT_EQ(stored_taken, value_taken && answers) << "seed " << seed << " round " << round;
    if (!stored_taken) {
      EXPECT_EQ(quick, "") << "seed " << seed << " round " << round;
      continue;
    }
    EXPECT_EQ(quick, reference) << "seed " << seed << " round " << round;
    ++both;
  }
  EXPECT_GE(both, 4) << "seed " << seed;
}

// The rooms of `rooms` from `from`, `count` of them, as a page of a read: their batch's bytes.
sql::stored::RecordPage page_of(const std::vector<sql::Value>& rooms, std::size_t from, std::size_t count) {
  const auto first = rooms.begin() + static_cast<std::ptrdiff_t>(from);
  return std::get<sql::Bytes>(stored_list({first, first + static_cast<std::ptrdiff_t>(count)}).variant()).bytes;
}

// A reply written from the pages of a read (some taken while the store reads, those left once the
// answer is in, then the answer, which may hold none) against the value road over all the rooms:
// the same text byte for byte, or none where a room is declined in any page; the pages and the
// answer then join into the rooms' one batch, which the values' road reads. Rounds large enough
// for two threads put page boundaries inside the pieces the two write.
TEST(StoredJson, RepliesWrittenFromPagesAnswerOnlyAsTheValueRoadAnswers) {
  const std::uint64_t seed = std::random_device{}();
  Rng rng(seed);
  int both = 0;
  for (int round = 0; round < 16; ++round) {
    std::vector<sql::Value> rooms;
    if (round % 4 < 2) {
      rooms = rooms_for_two_threads(rng);
    } else {
      for (std::uint64_t n = 1 + rng() % 12; n > 0; --n) rooms.push_back(saved_room(rng, static_cast<int>(rng() % 4)));
    }
    // Every other round a few rooms disturbed, most often in the later pages.
    if (round % 2 == 1) {
      for (std::uint64_t n = 1 + rng() % 2; n > 0; --n) {
        const std::size_t at = rng() % 4 == 0 ? rng() % rooms.size() : rooms.size() - 1 - rng() % (1 + rooms.size() / 3);
        disturb(rng, rooms[at]);
      }
    }
    std::vector<sql::stored::RecordPage> pages;
    std::size_t from = 0;
    while (from < rooms.size() && rng() % 8 != 0) {
      const std::size_t count = 1 + rng() % (rooms.size() - from);
      pages.push_back(page_of(rooms, from, count));
      from += count;
    }
    const sql::Value answer(sql::Bytes{page_of(rooms, from, rooms.size() - from)});
    const std::size_t taken = rng() % (pages.size() + 1);
    std::vector<sql::stored::RecordPage> left(pages.begin() + static_cast<std::ptrdiff_t>(taken), pages.end());

    StoredReplyPages reply(stored_records_writer<RoomModel>(), rng() % 2 == 0 ? ReplyRoom{} : ReplyRoom{std::size_t{1} << 20, 0});
    for (std::size_t i = 0; i < taken; ++i) reply.take(pages[i]);
    reply.take_rest(std::move(left));
    const std::optional<std::string> text = reply.finish(answer);

    const sql::Value whole = stored_list(rooms);
    bool answers = true;
    for (std::span<const std::uint8_t> record : tolvane::test::batch_records(whole))
      answers = answers && sql::stored::stored_record_is_answer(record);
    std::string reference;
    const bool value_taken = value_road(whole, reference);
    const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) + " pages " +
                              std::to_string(pages.size()) + " taken " + std::to_string(taken);
    ASSERT_EQ(text.has_value(), value_taken && answers) << where;
    ASSERT_EQ(reply.pages().size(), pages.size()) << where;
    if (text) {
      EXPECT_EQ(*text, reference) << where;
      ++both;
      continue;
    }
    const std::optional<sql::Value> joined = client::detail::joined_stored(reply.pages(), answer);
    ASSERT_TRUE(joined.has_value()) << where;
    EXPECT_EQ(*joined, whole) << where;
  }
  EXPECT_GE(both, 8) << "seed " << seed;
}

// A page or an answer that is no whole batch gives no text; nor does an answer that is no batch.
TEST(StoredJson, APagedReplyOverADamagedPageOrAnswerGivesNoText) {
  Rng rng(31);
  const std::vector<sql::Value> rooms = {saved_room(rng, 1), saved_room(rng, 2)};
  const sql::stored::RecordPage good = page_of(rooms, 0, 1);
  sql::stored::RecordPage cut = good;
  cut.pop_back();
  const sql::Value last(sql::Bytes{page_of(rooms, 1, 1)});
  struct Case {
    const char* name;
    std::vector<sql::stored::RecordPage> taken, left;
    sql::Value answer;
  };
  const Case cases[] = {
      {"a cut page taken", {cut}, {}, last},
      {"a cut page left", {}, {cut}, last},
      {"a cut answer", {good}, {}, sql::Value(sql::Bytes{cut})},
      {"an answer that is no batch", {good}, {}, sql::Value(sql::Array{})},
  };
  for (const Case& c : cases) {
    StoredReplyPages reply(stored_records_writer<RoomModel>(), ReplyRoom{});
    for (const sql::stored::RecordPage& page : c.taken) reply.take(page);
    reply.take_rest(c.left);
    EXPECT_FALSE(reply.finish(c.answer).has_value()) << c.name;
  }
  StoredReplyPages reply(stored_records_writer<RoomModel>(), ReplyRoom{});
  reply.take(good);
  std::string reference;
  ASSERT_TRUE(value_road(stored_list(rooms), reference));
  EXPECT_EQ(reply.finish(last), reference);
}

// One room the stored road declines, at each place of a large batch: the first piece, the middle,
// the last pieces (the helper's) and the very last room. Neither an edge marker (which only the
// stored road refuses) nor a missing required field (which both refuse) gets a partial reply.
TEST(StoredJson, ADeclinedRoomAnywhereInALargeBatchLeavesTheWholeReplyToTheValueRoad) {
  Rng rng(23);
  const std::vector<sql::Value> saved = rooms_for_two_threads(rng);
  struct Change {
    const char* name;
    void (*apply)(sql::Value& room);
    bool value_road_answers;
  };
  const Change changes[] = {
      {"the edge marker",
       [](sql::Value& room) {
         std::get<sql::Object>(room.variant()).entries.insert_or_assign("__", sql::Value(true));
       },
       true},
      {"a camera without its url",
       [](sql::Value& room) {
         auto& cameras = std::get<sql::Array>(std::get<sql::Object>(room.variant()).entries.at("cameras").variant());
         std::get<sql::Object>(cameras.values.back().variant()).entries.erase("url");
       },
       false},
  };
  const std::size_t n = saved.size();
  const std::size_t places[] = {0, n / 4, n / 2, n / 2 + 1, 3 * n / 4, n - 2, n - 1};
  for (const Change& change : changes) {
    for (const std::size_t at : places) {
      std::vector<sql::Value> rooms = saved;
      change.apply(rooms[at]);
      const sql::Value stored = stored_list(rooms);
      std::string quick, reference;
      EXPECT_FALSE(to_json_from_stored<RoomModel>(stored, quick)) << change.name << " at " << at;
      EXPECT_EQ(quick, "") << change.name << " at " << at;
      EXPECT_EQ(value_road(stored, reference), change.value_road_answers) << change.name << " at " << at;
    }
  }
  // And the batch as saved answers on both roads alike.
  expect_roads_agree(saved, "as saved", true);
}

TEST(StoredJson, AnythingButABatchOfStoredRecordsIsLeftToTheValueRoad) {
  std::string out;
  EXPECT_FALSE(to_json_from_stored<RoomModel>(sql::Value(sql::Strand{"x"}), out));
  sql::Array mixed;
  mixed.values.push_back(sql::Value(sql::Object{}));
  EXPECT_FALSE(to_json_from_stored<RoomModel>(sql::Value(std::move(mixed)), out));
  EXPECT_FALSE(to_json_from_stored<RoomModel>(tolvane::test::stored_batch_of_bytes({{0x01, 0x09, 0x01, 0x05}}), out));
  EXPECT_FALSE(to_json_from_stored<RoomModel>(sql::Value(sql::Bytes{{1, 2, 3}}), out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(to_json_from_stored<RoomModel>(tolvane::test::stored_batch({}), out));
  EXPECT_EQ(out, "[]");
}

}  // namespace desktop_models_stored_json_test
}  // namespace tolvane::desktop::models
