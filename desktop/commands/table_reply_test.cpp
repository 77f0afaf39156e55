// The table commands' replies on the real embedded engine: written from the stored bytes (the
// commands) against the records' road (table_reply_by_records), byte for byte, over random tables
// of every kind the commands read.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/query.h"
#include "desktop/commands/camera_commands.h"
#include "desktop/commands/counts_commands.h"
#include "desktop/commands/device_commands.h"
#include "desktop/commands/room_commands.h"
#include "desktop/commands/table_reply.h"
#include "desktop/commands/user_commands.h"
#include "desktop/datasource/datasource_cell.h"
#include "desktop/datasource/stored_table.h"
#include "engine/sql/json/json.h"
#include "testing/temp_dir.h"

namespace tolvane::desktop::commands {
namespace desktop_commands_table_reply_test {

using sql::Json;
using Rng = std::mt19937_64;

// TOLVANE_PROPERTY_SEED starts from another seed, TOLVANE_PROPERTY_ROUNDS runs more (testing/property_tests.md).
std::uint64_t first_seed() {
  const char* seed = std::getenv("TOLVANE_PROPERTY_SEED");
  return seed != nullptr ? std::strtoull(seed, nullptr, 10) : 154001;
}
int rounds() {
  const char* rounds = std::getenv("TOLVANE_PROPERTY_ROUNDS");
  const int n = rounds != nullptr ? std::atoi(rounds) : 1;
  return n > 0 ? n : 1;
}

// Texts a reply must escape or keep as they are: quotes, backslashes, control characters, letters
// of several scripts and signs beyond the basic plane.
std::string text(Rng& rng, std::size_t most) {
  static const char* const kPieces[] = {"a", "Z", "7", " ", "\"", "\\", "\n", "\t", "\x01", "\x1f", "é", "⟩",
                                        "中", "😀", "/", "<", "{", "}", ",", ":"};
  std::string out;
  for (std::size_t n = rng() % (most + 1); n > 0; --n) out += kPieces[rng() % std::size(kPieces)];
  return out;
}
Json optional_text(Rng& rng, std::size_t most) { return rng() % 3 == 0 ? Json(nullptr) : Json(text(rng, most)); }
// A float that the single-precision field holds exactly, or one it rounds.
double fraction(Rng& rng) { return rng() % 2 == 0 ? static_cast<double>(rng() % 4096) / 64 : static_cast<double>(rng() % 1000003) / 997; }

// The id of record `i`: unique in its table; some plain, some not (spaces, signs, letters beyond
// ASCII); the plain ones are the ones a change is aimed at.
std::string id_of(Rng& rng, std::size_t i) {
  static const char* const kPrefixes[] = {"r-", "r-", "ü ", "a\"b\\c ", "⟩x ", "17"};
  return kPrefixes[rng() % std::size(kPrefixes)] + std::to_string(i);
}
bool plain_id(const std::string& id) { return id.starts_with("r-") || id.starts_with("ü "); }

Json camera(Rng& rng, const std::string& id, std::size_t size) {
  Json classes = Json::array();
  for (std::uint64_t n = rng() % 4; n > 0; --n) classes.push_back({{"class_type", text(rng, 8)}, {"threshold", fraction(rng)}});
  Json password = rng() % 3 == 0 ? Json(nullptr) : Json::array({text(rng, 6), text(rng, 6)});
  return {{"id", id},
          {"name", text(rng, size)},
          {"protocol", rng() % 2 == 0 ? "rtsp" : "http"},
          {"login_password", std::move(password)},
          {"ip_address", text(rng, 15)},
          {"port", rng() % 65536},
          {"url", text(rng, size)},
          {"is_ptz", rng() % 2 == 0},
          {"channel", rng() % 256},
          {"organization_id", text(rng, 6)},
          {"branch_id", text(rng, 6)},
          {"room_id", text(rng, 6)},
          {"device_id", text(rng, 6)},
          {"created_at", text(rng, 20)},
          {"updated_at", optional_text(rng, 20)},
          {"rec_settings",
           {{"input_width", rng() % 65536},
            {"input_height", rng() % 65536},
            {"nms_threshold", fraction(rng)},
            {"score_threshold", fraction(rng)},
            {"confidence_threshold", fraction(rng)},
            {"classes", std::move(classes)}}}};
}

Json room(Rng& rng, const std::string& id, std::size_t size) {
  Json cameras = Json::array();
  for (std::uint64_t n = rng() % 4; n > 0; --n) cameras.push_back(camera(rng, id + "_c" + std::to_string(n), size / 4));
  return {{"id", id},
          {"name", text(rng, size)},
          {"room_type", text(rng, 8)},
          {"organization_id", text(rng, 6)},
          {"branch_id", text(rng, 6)},
          {"cameras", std::move(cameras)},
          {"created_at", text(rng, 20)},
          {"updated_at", optional_text(rng, 20)}};
}

Json device(Rng& rng, const std::string& id, std::size_t size) {
  return {{"id", id},
          {"token", text(rng, size)},
          {"ip", text(rng, 15)},
          {"port", rng() % 65536},
          {"streaming_port", rng() % 65536},
          {"device_type", text(rng, 8)},
          {"device_target", text(rng, 8)},
          {"organization_id", text(rng, 6)},
          {"branch_id", text(rng, 6)},
          {"created_at", optional_text(rng, 20)},
          {"updated_at", optional_text(rng, 20)}};
}

Json user(Rng& rng, const std::string& id, std::size_t size) {
  return {{"id", id},
          {"branch_id", optional_text(rng, 6)},
          {"organization_id", optional_text(rng, 6)},
          {"username", text(rng, size)},
          {"phone_number", text(rng, 12)},
          {"first_name", text(rng, 10)},
          {"last_name", text(rng, 10)},
          {"email", text(rng, 16)},
          {"role", optional_text(rng, 8)}};
}

// Counts have no id of their own: `device` tells them apart, for the change aimed at one.
Json counts(Rng& rng, std::size_t i) {
  return {{"device", i}, {"camera", rng() % 4294967296u}, {"room", rng() % 100000}, {"notification", rng() % 7}};
}

// One kind the commands read: its table filled with random records through the app's save road,
// its command, and the same reply by the records' road.
struct Kind {
  const char* table;
  std::size_t most_records;  // several pages of the store's read at the most
  std::function<datasource::DataResult<void>(datasource::DatasourceCell&, Rng&, std::size_t, std::vector<std::string>&)> fill;
  CommandResult (*command)(datasource::DatasourceCell&);
  CommandResult (*by_records)(datasource::DatasourceCell&);
  const char* required_field;  // a field every record must hold, of a text or a number
  const char* other_type;      // a value of another type for it
};

template <class Entity>
datasource::DataResult<void> save(datasource::DatasourceCell& cell, Json list) {
  auto records = models::from_json<std::vector<Entity>>(std::move(list));
  EXPECT_TRUE(records.has_value()) << records.error().message;
  if (!records) return {};
  return datasource::save_table(cell, std::move(*records));
}

// Records of about `size` bytes of text each (a few very long), with their ids in `ids`.
template <class Entity, Json (*Make)(Rng&, const std::string&, std::size_t)>
datasource::DataResult<void> fill_keyed(datasource::DatasourceCell& cell, Rng& rng, std::size_t n, std::vector<std::string>& ids) {
  Json list = Json::array();
  const std::size_t size = rng() % 3 == 0 ? 400 : 24;
  for (std::size_t i = 0; i < n; ++i) {
    ids.push_back(id_of(rng, i));
    list.push_back(Make(rng, ids.back(), rng() % 50 == 0 ? 20 * size : size));
  }
  return save<Entity>(cell, std::move(list));
}

datasource::DataResult<void> fill_counts(datasource::DatasourceCell& cell, Rng& rng, std::size_t n, std::vector<std::string>& ids) {
  Json list = Json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back(counts(rng, i));
  ids.assign(n, "");
  return save<models::CountsEntity>(cell, std::move(list));
}

// The records' road under the command's name.
template <class Model, RepliedRecords Which, const char* Name>
CommandResult named_records_road(datasource::DatasourceCell& cell) {
  return table_reply_by_records<Model>(cell, Name, Which);
}

constexpr char kGetRooms[] = "get_rooms";
constexpr char kGetCameras[] = "get_cameras";
constexpr char kGetDevices[] = "get_devices";
constexpr char kGetUser[] = "get_user";
constexpr char kGetCounts[] = "get_counts";

const Kind kKinds[] = {
    {"room", 300, fill_keyed<models::RoomEntity, room>, get_rooms,
     named_records_road<models::RoomModel, RepliedRecords::Every, kGetRooms>, "name", "12"},
    {"camera", 600, fill_keyed<models::CameraEntity, camera>, get_cameras,
     named_records_road<models::CameraModel, RepliedRecords::Every, kGetCameras>, "url", "[1]"},
    {"device", 1500, fill_keyed<models::DeviceEntity, device>, get_devices,
     named_records_road<models::DeviceModel, RepliedRecords::Every, kGetDevices>, "token", "true"},
    {"user", 40, fill_keyed<models::UserEntity, user>, get_user,
     named_records_road<models::UserModel, RepliedRecords::First, kGetUser>, "username", "1.5"},
    {"counts", 2500, fill_counts, get_counts,
     named_records_road<models::CountsModel, RepliedRecords::Last, kGetCounts>, "room", "'x'"},
};

// A change to one record that the stored writer does not take: a field of a kind outside the
// stored form's plain data beside the record's own (both roads still answer the records), a
// computed one, a required field of another type or gone (both roads refuse alike).
std::string change(Rng& rng, const Kind& kind) {
  switch (rng() % 4) {
    case 0: return "SET seen = d'2024-01-01T00:00:00Z'";
    case 1: return "SET soon = <future> { 1 + 1 }";
    case 2: return std::string("SET ") + kind.required_field + " = " + kind.other_type;
    default: return std::string("SET ") + kind.required_field + " = NONE";
  }
}

// Every table command against the records' road over random tables: none, one, a few, or enough
// for several pages of the store's read; records of short and long texts; in some rounds one record
// changed so that the stored writer declines it (in an early or a late page), which sends the reply
// to the values' road or to the records' refusal. Each reply (text or refusal) is the records'
// road's, byte for byte, and the same again when read a second time (the size hints of the
// first reply make the second's room).
TEST(TableReplyProperty, EveryTableCommandAnswersAsTheRecordsRoad) {
  const std::uint64_t seed0 = first_seed();
  for (int r = 0; r < rounds(); ++r) {
    const std::uint64_t seed = seed0 + static_cast<std::uint64_t>(r);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    Rng rng(seed);
    test::TempDir dir;
    datasource::DatasourceCell cell(datasource::DatasourceConfig{dir.sub("tolvanedb.db")});
    int texts = 0;
    int refusals = 0;
    for (int round = 0; round < 6; ++round) {
      for (const Kind& kind : kKinds) {
        SCOPED_TRACE(std::string(kind.table) + " round " + std::to_string(round));
        std::size_t n = 0;
        switch (rng() % 4) {
          case 0: n = rng() % 2; break;
          case 1: n = 2 + rng() % 6; break;
          default: n = rng() % (kind.most_records + 1); break;
        }
        std::vector<std::string> ids;
        ASSERT_TRUE(kind.fill(cell, rng, n, ids).has_value());
        if (n > 0 && rng() % 2 == 0) {
          // Most often in a late record, where a later page holds it.
          const std::size_t at = rng() % 3 == 0 ? rng() % n : n - 1 - rng() % (1 + n / 4);
          const bool counts = std::string_view(kind.table) == "counts";
          const std::string target = counts           ? "counts"
                                     : plain_id(ids[at]) ? std::string(kind.table) + ":⟨" + ids[at] + "⟩"
                                                         : "";
          if (!target.empty()) {
            auto ds = cell.get();
            ASSERT_TRUE(ds.has_value());
            const std::string statement = "UPDATE " + target + " " + change(rng, kind) +
                                          (counts ? " WHERE device = " + std::to_string(at) : "");
            auto changed = client::query((*ds)->client(), statement);
            ASSERT_TRUE(changed.has_value()) << statement;
            for (const auto& [index, answer] : changed->results) ASSERT_TRUE(answer.second.has_value()) << statement;
          }
        }
        const CommandResult expected = kind.by_records(cell);
        for (const char* time : {"first", "again"}) {
          const CommandResult got = kind.command(cell);
          EXPECT_EQ(got.has_value(), expected.has_value()) << time;
          EXPECT_EQ(got ? *got : got.error(), expected ? *expected : expected.error()) << time;
        }
        ++(expected ? texts : refusals);
      }
    }
    EXPECT_GE(texts, 12);
    EXPECT_GE(refusals, 2);
  }
}

}  // namespace desktop_commands_table_reply_test
}  // namespace tolvane::desktop::commands
