// The commands on the real embedded engine in a temporary directory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "client/query.h"
#include "desktop/commands/invoke.h"
#include "engine/cnf/value_budget.h"
#include "engine/sql/text/display.h"
#include "testing/held_store_lock.h"
#include "testing/temp_dir.h"

namespace tolvane::desktop::commands {
namespace desktop_commands_engine_commands_test {

using datasource::DatasourceConfig;

InvokeAnswer call(Dispatcher& app, std::string name, const std::string& json = "{}") {
  std::promise<InvokeAnswer> p;
  auto f = p.get_future();
  app.dispatch_or_reject({std::move(name), Json::parse(json), [&p](InvokeAnswer a) { p.set_value(std::move(a)); }});
  return f.get();
}

InvokeAnswer ok(std::string json) { return {true, std::move(json)}; }

const std::string kRoom =
    R"({"id":"r-1","name":"Lobby","room_type":"hall","organization_id":"o","branch_id":"b","cameras":[)"
    R"({"id":"c1","name":"Door","protocol":"rtsp","login_password":null,"ip_address":"10.0.0.2","port":554,)"
    R"("url":"/s","is_ptz":false,"channel":1,"organization_id":"o","branch_id":"b","room_id":"r-1",)"
    R"("device_id":"d1","created_at":"2024","updated_at":null,"rec_settings":{"input_width":640,"input_height":480,"nms_threshold":0.5,"score_threshold":0.25,"confidence_threshold":0.75,"classes":[{"class_type":"fire","threshold":0.5}]}}],)"
    R"("created_at":"2024","updated_at":"2025"})";
const std::string kUser =
    R"({"id":"u1","branch_id":null,"organization_id":"o","username":"op","phone_number":"+1","first_name":"A",)"
    R"("last_name":"B","email":"a@b","role":null})";
const std::string kDevice =
    R"({"id":"d1","token":"t","ip":"10.0.0.9","port":80,"streaming_port":8554,"device_type":"edge",)"
    R"("device_target":"x","organization_id":"o","branch_id":"b","created_at":"2024","updated_at":null})";

class EngineCommands : public ::testing::Test {
 protected:
  test::TempDir dir;
  Dispatcher app{DatasourceConfig{dir.sub("tolvanedb.db")}};
  void TearDown() override { app.wait_idle(); }
};

TEST_F(EngineCommands, EmptyTables) {
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
  EXPECT_EQ(call(app, "get_devices"), ok("[]"));
  EXPECT_EQ(call(app, "get_cameras"), ok("[]"));
  EXPECT_FALSE(call(app, "get_user").ok);
  EXPECT_FALSE(call(app, "get_counts").ok);
  EXPECT_FALSE(call(app, "get_camera_by_id", R"({"id":"c1"})").ok);
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op","password":"pw"}})"), ok("false"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.sub("tolvanedb.db")));
}

TEST_F(EngineCommands, RoundTripsOfEveryRecordFamily) {
  EXPECT_EQ(call(app, "save_user", R"({"data":)" + kUser + "}"), ok("null"));
  EXPECT_EQ(call(app, "get_user"), ok(kUser));
  EXPECT_EQ(call(app, "save_rooms", R"({"data":[)" + kRoom + "]}"), ok("null"));
  EXPECT_EQ(call(app, "get_rooms"), ok("[" + kRoom + "]"));
  EXPECT_EQ(call(app, "save_devices", R"({"data":[)" + kDevice + "]}"), ok("null"));
  EXPECT_EQ(call(app, "get_devices"), ok("[" + kDevice + "]"));
  EXPECT_EQ(call(app, "save_counts", R"({"data":{"device":1,"camera":2,"room":3,"notification":4}})"), ok("null"));
  EXPECT_EQ(call(app, "save_counts", R"({"data":{"device":3,"camera":12,"room":2,"notification":70000}})"),
            ok("null"));
  EXPECT_EQ(call(app, "get_counts"), ok(R"({"device":3,"camera":12,"room":2,"notification":70000})"));
  EXPECT_EQ(call(app, "save_rooms", R"({"data":[]})"), ok("null"));
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
  EXPECT_FALSE(call(app, "save_rooms", R"({"data":[)" + kRoom + "," + kRoom + "]}").ok) << "same id twice";
}

TEST_F(EngineCommands, OfflineSignInAfterPasswordChange) {
  EXPECT_EQ(call(app, "save_auth_data", R"({"data":{"username":"op","password":"old"}})"), ok("null"));
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op","password":"old"}})"), ok("true"));
  EXPECT_EQ(call(app, "save_auth_data", R"({"data":{"username":"op","password":"new"}})"), ok("null"));
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op","password":"new"}})"), ok("true"));
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op","password":"old"}})"), ok("false"));
}

// A number beyond the float range would be stored as an infinity that no later read gets past.
TEST_F(EngineCommands, OutOfRangeThresholdIsRefusedBeforeAnythingIsWritten) {
  EXPECT_EQ(call(app, "save_rooms", R"({"data":[)" + kRoom + "]}"), ok("null"));
  for (const char* bad : {"1e39", "-1e39"}) {
    std::string room = kRoom;
    const std::string field = R"("threshold":0.5)";
    room.replace(room.find(field), field.size(), std::string(R"("threshold":)") + bad);
    const InvokeAnswer refused = call(app, "save_rooms", R"({"data":[)" + room + "]}");
    EXPECT_FALSE(refused.ok) << bad;
    EXPECT_NE(refused.json.find("expected f32"), std::string::npos) << refused.json;
    EXPECT_EQ(call(app, "get_rooms"), ok("[" + kRoom + "]")) << "the earlier save stays whole after " << bad;
  }
}

// A save whose later record fails (its id repeats an earlier one) leaves the previous copy of the
// table whole: the delete and the creates before the failure are undone with it.
TEST_F(EngineCommands, FailedItemLeavesThePreviousCopyWhole) {
  std::string other_room = kRoom;
  other_room.replace(other_room.find(R"("id":"r-1")"), 10, R"("id":"r-2")");
  std::string other_device = kDevice;
  other_device.replace(other_device.find(R"("id":"d1")"), 9, R"("id":"d2")");
  struct Case {
    const char* save;
    const char* get;
    std::string kept;
    std::string failing;
  };
  const Case cases[] = {
      {"save_rooms", "get_rooms", kRoom, other_room + "," + kRoom + "," + kRoom},
      {"save_devices", "get_devices", kDevice, other_device + "," + kDevice + "," + kDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    ASSERT_EQ(call(app, c.save, R"({"data":[)" + c.kept + "]}"), ok("null"));
    const InvokeAnswer refused = call(app, c.save, R"({"data":[)" + c.failing + "]}");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("RecordExists"), std::string::npos) << refused.json;
    EXPECT_EQ(call(app, c.get), ok("[" + c.kept + "]"));
  }
}

// Rooms that are not their own answer in the stored form (one holds a datetime beside its fields,
// one a future, one a list nested past the stored form's levels) are read the ordinary way, in the
// same reply as ever.
TEST_F(EngineCommands, RoomsOutsideTheStoredFormAreReadAsEver) {
  // Each list goes around the value by a statement of its own: the parser nests less deep.
  std::string deep = "UPDATE room SET deep = 1";
  for (int i = 0; i < 34; ++i) deep += "; UPDATE room SET deep = [deep]";
  const std::string updates[] = {"UPDATE room SET seen = d'2024-01-01T00:00:00Z'", "UPDATE room SET soon = <future> { 1 + 1 }",
                                 deep};
  for (const std::string& update : updates) {
    SCOPED_TRACE(update);
    ASSERT_EQ(call(app, "save_rooms", R"({"data":[)" + kRoom + "]}"), ok("null"));
    auto ds = app.datasource().get();
    ASSERT_TRUE(ds.has_value());
    auto changed = client::query((*ds)->client(), update);
    ASSERT_TRUE(changed.has_value());
    ASSERT_FALSE(changed->results.empty());
    for (const auto& [index, answer] : changed->results) ASSERT_TRUE(answer.second.has_value()) << index;
    EXPECT_EQ(call(app, "get_rooms"), ok("[" + kRoom + "]"));
  }
}

// The room kRoom numbered `n` (its id r-0000, r-0001, ...) with a name of `name_size` letters.
std::string room(int n, std::size_t name_size) {
  std::string r = kRoom;
  char id[16];
  std::snprintf(id, sizeof id, "r-%04d", n);
  r.replace(r.find(R"("id":"r-1")"), 10, std::string(R"("id":")") + id + "\"");
  r.replace(r.find("Lobby"), 5, std::string(name_size, 'n'));
  return r;
}
// `count` such rooms as the items of a JSON list.
std::string rooms(int count, std::size_t name_size) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i == 0 ? "" : ",") + room(i, name_size);
  return list;
}

// Each reply is whole and exact whatever the replies before it held: one long room after none, many
// short rooms after one long one, a few after many, none after some.
TEST_F(EngineCommands, RoomRepliesAfterRepliesOfOtherSizes) {
  const std::string lists[] = {rooms(1, 200000), rooms(300, 1), rooms(2, 3000), "", rooms(40, 70), rooms(41, 70)};
  for (const std::string& list : lists) {
    SCOPED_TRACE(list.size());
    ASSERT_EQ(call(app, "save_rooms", R"({"data":[)" + list + "]}"), ok("null"));
    EXPECT_EQ(call(app, "get_rooms"), ok("[" + list + "]"));
  }
}

// Rooms enough for several pages of the store's read (some kilobytes each): the reply is whole
// and exact, and one room outside the stored form in the first page or a later one (a datetime
// beside its fields, a future) sends the whole reply the ordinary way, with the same text.
TEST_F(EngineCommands, RoomsOfManyPagesAreReadAsEver) {
  const std::string list = rooms(180, 4000);
  ASSERT_EQ(call(app, "save_rooms", R"({"data":[)" + list + "]}"), ok("null"));
  EXPECT_EQ(call(app, "get_rooms"), ok("[" + list + "]"));
  const std::string changes[] = {"SET seen = d'2024-01-01T00:00:00Z'", "SET soon = <future> { 1 + 1 }"};
  for (const char* at : {"r-0003", "r-0170"}) {
    for (const std::string& change : changes) {
      SCOPED_TRACE(std::string(at) + " " + change);
      ASSERT_EQ(call(app, "save_rooms", R"({"data":[)" + list + "]}"), ok("null"));
      auto ds = app.datasource().get();
      ASSERT_TRUE(ds.has_value());
      auto changed = client::query((*ds)->client(), "UPDATE room:⟨" + std::string(at) + "⟩ " + change);
      ASSERT_TRUE(changed.has_value());
      ASSERT_FALSE(changed->results.empty());
      for (const auto& [index, answer] : changed->results) {
        ASSERT_TRUE(answer.second.has_value()) << index;
        ASSERT_NE(sql::display(*answer.second), "[]") << "no room " << at;
      }
      EXPECT_EQ(call(app, "get_rooms"), ok("[" + list + "]"));
    }
  }
}

// A rejection reaches the page: it names the failure and the record, never a field's value.
TEST_F(EngineCommands, FailedSaveNamesTheRecordButNoFieldValue) {
  std::string room = kRoom;
  const std::string field = R"("login_password":null)";
  room.replace(room.find(field), field.size(), R"("login_password":["op","pw-hidden-17"])");
  const InvokeAnswer refused = call(app, "save_rooms", R"({"data":[)" + room + "," + room + "]}");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json.find("pw-hidden-17"), std::string::npos) << refused.json;
  EXPECT_EQ(refused.json.find("Lobby"), std::string::npos) << refused.json;
  EXPECT_NE(refused.json.find("r-1"), std::string::npos) << refused.json;
  EXPECT_NE(refused.json.find("command save_rooms failed: Nimbra(Db("), std::string::npos) << refused.json;
}

// An id the store cannot key (a NUL inside it) is refused with the reason, not the bare kind.
TEST_F(EngineCommands, AnIdWithANulSaysWhatIsWrong) {
  const InvokeAnswer refused = call(app, "get_camera_by_id", R"({"id":"c\u0000d"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.json.find(R"(Db(Encode { reason: \"a text in a key contains a NUL byte\" }))"), std::string::npos)
      << refused.json;
}

// At a process budget of 1 MiB (desktop_core.at_one_mebibyte) a room may take a sixth of it. One
// past that share is refused, and the reply carries the whole refusal: the record, its share and
// the budget's setting, and none of its fields; the rooms saved before stay. One within it saves.
TEST_F(EngineCommands, ARoomPastItsShareOfTheBudgetIsRefusedWithTheWholeReasonAtOneMebibyte) {
  if (cnf::value_budget() != std::uint64_t{1} << 20) GTEST_SKIP() << "runs with NIMBRA_VALUE_BUDGET=1048576";
  const auto room_named = [](const std::string& name) {
    std::string room = kRoom;
    room.replace(room.find("Lobby"), 5, name);
    return room;
  };
  const std::string within = room_named(std::string(150000, 'w'));
  EXPECT_EQ(call(app, "save_rooms", R"({"data":[)" + within + "]}"), ok("null"));
  EXPECT_EQ(call(app, "get_rooms"), ok("[" + within + "]"));
  const InvokeAnswer refused = call(app, "save_rooms", R"({"data":[)" + room_named(std::string(200000, 'p')) + "]}");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.json.find("command save_rooms failed: Nimbra(Db(RecordTooLarge { reason: "), std::string::npos)
      << refused.json.substr(0, 400);
  EXPECT_NE(refused.json.find("The record `room:"), std::string::npos) << refused.json.substr(0, 400);
  EXPECT_NE(refused.json.find("r-1"), std::string::npos) << refused.json.substr(0, 400);
  EXPECT_NE(refused.json.find("takes more than 174762 bytes stored or in memory, the most one record may take within "
                              "the value budget of 1048576 bytes (NIMBRA_VALUE_BUDGET)"),
            std::string::npos)
      << refused.json.substr(0, 400);
  EXPECT_EQ(refused.json.find("ppp"), std::string::npos) << refused.json.substr(0, 400);
  EXPECT_EQ(call(app, "get_rooms"), ok("[" + within + "]"));
}

// At a process budget of 1 MiB, a table saved whole reads back whole, however many records it
// holds past what the budget holds at once: 10,000 small rooms or devices (about 1.4 and 2 MB as
// reply text), read by the app's next start, come in pages handed to the reply as they come.
TEST_F(EngineCommands, ManySmallRecordsSavedAreReadBackAtOneMebibyte) {
  if (cnf::value_budget() != std::uint64_t{1} << 20) GTEST_SKIP() << "runs with NIMBRA_VALUE_BUDGET=1048576";
  std::string small_room = kRoom;
  small_room.replace(small_room.find(R"("cameras":[)"), small_room.find(R"(],"created_at")") + 2 - small_room.find(R"("cameras":[)"),
                     R"("cameras":[],)");
  struct Case {
    const char* save;
    const char* get;
    std::string record;
    std::string id;
  };
  const Case cases[] = {{"save_rooms", "get_rooms", small_room, R"("id":"r-1")"},
                        {"save_devices", "get_devices", kDevice, R"("id":"d1")"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.get);
    std::string list;
    for (int i = 0; i < 10000; ++i) {
      std::string record = c.record;
      char id[24];
      std::snprintf(id, sizeof id, R"("id":"x-%05d")", i);  // in key order
      record.replace(record.find(c.id), c.id.size(), id);
      list += (i == 0 ? "" : ",") + record;
    }
    // Read by the next start of the app, from the store's files rather than its write buffer.
    const DatasourceConfig config{dir.sub(std::string(c.get) + ".db")};
    std::optional<Dispatcher> writer(std::in_place, config);
    ASSERT_EQ(call(*writer, c.save, R"({"data":[)" + list + "]}"), ok("null"));
    writer.reset();  // waits until the store is closed
    Dispatcher reader{config};
    const InvokeAnswer read = call(reader, c.get);
    ASSERT_TRUE(read.ok) << read.json.substr(0, 300);
    EXPECT_EQ(read.json.size(), list.size() + 2);
    const std::string expected = "[" + list + "]";
    const auto differ = std::mismatch(read.json.begin(), read.json.end(), expected.begin(), expected.end());
    EXPECT_TRUE(read.json == expected) << "from byte " << (differ.first - read.json.begin()) << ": "
                                       << std::string(differ.first, read.json.end()).substr(0, 200) << " against "
                                       << std::string(differ.second, expected.end()).substr(0, 200);
  }
}

// At a process budget of 1 MiB, a table of more records than the budget holds at once, one of them
// outside the stored form (a datetime or a future beside its fields, which the app never writes),
// reads back whole: that record is read again alone, never the whole table in one statement.
TEST_F(EngineCommands, ManyDevicesWithOneOutsideTheStoredFormAreReadBackAtOneMebibyte) {
  if (cnf::value_budget() != std::uint64_t{1} << 20) GTEST_SKIP() << "runs with NIMBRA_VALUE_BUDGET=1048576";
  std::string list;
  for (int i = 0; i < 12000; ++i) {
    std::string device = kDevice;
    char id[24];
    std::snprintf(id, sizeof id, R"("id":"x-%05d")", i);  // in key order
    device.replace(device.find(R"("id":"d1")"), 9, id);
    list += (i == 0 ? "" : ",") + device;
  }
  for (const char* change : {"SET seen = d'2024-01-01T00:00:00Z'", "SET soon = <future> { 1 + 1 }"}) {
    SCOPED_TRACE(change);
    ASSERT_EQ(call(app, "save_devices", R"({"data":[)" + list + "]}"), ok("null"));
    auto ds = app.datasource().get();
    ASSERT_TRUE(ds.has_value());
    auto changed = client::query((*ds)->client(), std::string("UPDATE device:⟨x-06000⟩ ") + change + " RETURN NONE");
    ASSERT_TRUE(changed.has_value());
    for (const auto& [index, answer] : changed->results) ASSERT_TRUE(answer.second.has_value()) << index;
    const InvokeAnswer read = call(app, "get_devices");
    ASSERT_TRUE(read.ok) << read.json.substr(0, 300);
    EXPECT_TRUE(read.json == "[" + list + "]") << read.json.size() << " bytes against " << list.size() + 2;
  }
}

TEST(EngineDatasource, UnopenableDirectoryThenRetry) {
  test::TempDir dir;
  // A plain file where the store's parent directory should be: the store cannot be created.
  const std::string blocker = dir.sub("blocked");
  std::ofstream(blocker) << "x";
  Dispatcher app(DatasourceConfig{blocker + "/tolvanedb.db"});
  EXPECT_FALSE(call(app, "get_rooms").ok);
  EXPECT_FALSE(app.datasource().is_set());
  std::filesystem::remove(blocker);
  std::filesystem::create_directory(blocker);
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
  EXPECT_TRUE(app.datasource().is_set());
  app.wait_idle();
}

// A second copy of the app on the same profile: while the first holds the store, every data
// command answers that the store is held by another process of the app, naming the profile's store
// (the operator's sign-in, check_auth, and the save of its record alike); once the first ends, the
// next command opens it.
TEST(EngineDatasource, AStoreHeldByAnotherCopyOfTheAppSaysSo) {
  test::TempDir dir;
  const std::string path = dir.sub("tolvanedb.db");
  test::HeldStoreLock first_copy(path);
  ASSERT_TRUE(first_copy.holding());
  Dispatcher app(DatasourceConfig{path});
  const std::string held = "The store is held by another process of the app: only one copy of the app may open `" +
                           path + "` at a time; close the other one and try again (IO error: ";
  const std::string sign_in = R"({"data":{"username":"op","password":"pw"}})";
  const std::pair<std::string, std::string> commands[] = {
      {"get_user", "{}"},
      {"save_user", R"({"data":)" + kUser + "}"},
      {"get_rooms", "{}"},
      {"save_rooms", R"({"data":[)" + kRoom + "]}"},
      {"get_camera_by_id", R"({"id":"c1"})"},
      {"get_cameras", "{}"},
      {"check_auth", sign_in},
      {"get_counts", "{}"},
      {"save_counts", R"({"data":{"device":1,"camera":2,"room":3,"notification":4}})"},
      {"get_devices", "{}"},
      {"save_devices", R"({"data":[)" + kDevice + "]}"},
      {"save_auth_data", sign_in},
  };
  for (const auto& [name, args] : commands) {
    const InvokeAnswer refused = call(app, name, args);
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_NE(refused.json.find("command " + name + " failed: Nimbra(Db(Tx { reason: "), std::string::npos)
        << refused.json;
    EXPECT_NE(refused.json.find(held), std::string::npos) << refused.json;
  }
  EXPECT_FALSE(app.datasource().is_set());
  first_copy.let_go();
  EXPECT_EQ(call(app, "check_auth", sign_in), ok("false"));
  EXPECT_EQ(call(app, "save_auth_data", sign_in), ok("null"));
  EXPECT_EQ(call(app, "check_auth", sign_in), ok("true"));
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
  app.wait_idle();
}

}  // namespace desktop_commands_engine_commands_test
}  // namespace tolvane::desktop::commands
