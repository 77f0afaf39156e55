// The commands through the bridge, JSON in and JSON out, against a stand-in engine that keeps
// records in memory (the real engine's round trips are in engine_commands_test.cpp).
#include "desktop/commands/invoke.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "desktop/commands/password_hash.h"
#include "desktop/testing/memory_router.h"
#include "testing/eventually.h"

namespace tolvane::desktop::commands {
namespace desktop_commands_invoke_test {

using client::RequestMethod;
using datasource::DatasourceConfig;

InvokeAnswer call(Dispatcher& app, std::string name, InvokePayload payload = Json::object()) {
  std::promise<InvokeAnswer> p;
  auto f = p.get_future();
  app.dispatch_or_reject({std::move(name), std::move(payload), [&p](InvokeAnswer a) { p.set_value(std::move(a)); }});
  return f.get();
}

InvokeAnswer call(Dispatcher& app, std::string name, const char* json) { return call(app, std::move(name), Json::parse(json)); }

InvokeAnswer ok(std::string json) { return {true, std::move(json)}; }
InvokeAnswer rejected(std::string_view text) {
  std::string out;
  models::codec::write_json_string(text, out);
  return {false, out};
}

const char* kRoomA =
    R"({"id":"r1","name":"Lobby","room_type":"hall","organization_id":"o","branch_id":"b","cameras":[)"
    R"({"id":"c1","name":"Door","protocol":"rtsp","login_password":["u","p"],"ip_address":"10.0.0.2","port":554,)"
    R"("url":"/s","is_ptz":true,"channel":1,"organization_id":"o","branch_id":"b","room_id":"r1","device_id":"d1",)"
    R"("created_at":"2024","updated_at":null,"rec_settings":{"input_width":640,"input_height":480,"nms_threshold":0.5,"score_threshold":0.25,"confidence_threshold":0.75,"classes":[{"class_type":"fire","threshold":0.5}]}}],)"
    R"("created_at":"2024","updated_at":null})";

const char* kUser =
    R"({"id":"u1","branch_id":"b","organization_id":null,"username":"op","phone_number":"+1","first_name":"A",)"
    R"("last_name":"B","email":"a@b","role":"admin"})";

const char* kDevice =
    R"({"id":"d1","token":"t","ip":"10.0.0.9","port":80,"streaming_port":8554,"device_type":"edge",)"
    R"("device_target":"x","organization_id":"o","branch_id":"b","created_at":null,"updated_at":null})";

class Commands : public ::testing::Test {
 protected:
  test::MemoryRouter mem;
  Dispatcher app{DatasourceConfig{"./tolvanedb.db", mem.spawn()}};
  void TearDown() override { app.wait_idle(); }
};

// The window hands its own responder to the dispatcher: answered through it, or left unused for
// the window to reject.
TEST_F(Commands, ThePagesResponderIsAnsweredAsItIs) {
  std::vector<InvokeAnswer> answers;
  {
    bridge::Responder page("open_hide_left_sidebar", [&](InvokeAnswer a) { answers.push_back(std::move(a)); });
    EXPECT_TRUE(app.invoke_dispatch("open_hide_left_sidebar", Json::parse(R"({"currentState":false})"), page));
    EXPECT_TRUE(page.answered());
  }
  {
    bridge::Responder page("get_users", [&](InvokeAnswer a) { answers.push_back(std::move(a)); });
    EXPECT_FALSE(app.invoke_dispatch("get_users", Json::object(), page));
    EXPECT_FALSE(page.answered());
    page.reject(bridge::not_found("get_users"));
  }
  EXPECT_EQ(answers, (std::vector<InvokeAnswer>{ok("false"), rejected("Command get_users not found")}));
  std::promise<InvokeAnswer> p;
  auto f = p.get_future();
  EXPECT_TRUE(app.invoke_dispatch("get_rooms", Json::object(),
                                  bridge::Responder("get_rooms", [&p](InvokeAnswer a) { p.set_value(std::move(a)); })));
  EXPECT_EQ(f.get(), ok("[]"));
}

TEST_F(Commands, NamesMatchExactly) {
  for (const char* name : {"Get_user", "get_user ", "GET_ROOMS", "get_room", "", "open_hide_left_sidebar2",
                           "save_auth_data\n", "check_auth_"}) {
    EXPECT_EQ(call(app, name), rejected(std::string("Command ") + name + " not found")) << name;
  }
  EXPECT_FALSE(app.invoke_dispatch({"get_users", Json::object(), [](InvokeAnswer) { FAIL() << "answered"; }}));
  EXPECT_EQ(mem.requests(), 0u) << "nothing reached the database";
  EXPECT_FALSE(app.datasource().is_set());
}

TEST_F(Commands, SidebarFlagsStartOpenAndAreIndependent) {
  EXPECT_EQ(call(app, "open_hide_left_sidebar"), ok("true"));
  EXPECT_EQ(call(app, "open_hide_right_sidebar"), ok("true"));
  EXPECT_EQ(call(app, "open_hide_left_sidebar", R"({"currentState":false})"), ok("false"));
  EXPECT_EQ(call(app, "open_hide_left_sidebar"), ok("false"));
  EXPECT_EQ(call(app, "open_hide_left_sidebar", R"({"currentState":null})"), ok("false"));
  EXPECT_EQ(call(app, "open_hide_right_sidebar"), ok("true"));
  EXPECT_EQ(call(app, "open_hide_right_sidebar", R"({"currentState":false,"other":1})"), ok("false"));
  EXPECT_EQ(call(app, "open_hide_right_sidebar", R"({"currentState":false})"), ok("false"));
  EXPECT_EQ(call(app, "open_hide_left_sidebar", R"({"currentState":true})"), ok("true"));
  EXPECT_EQ(call(app, "open_hide_right_sidebar"), ok("false"));
  EXPECT_FALSE(app.datasource().is_set()) << "the sidebars never open the database";
}

TEST_F(Commands, SidebarRejectsANonBooleanAndKeepsTheFlag) {
  EXPECT_EQ(call(app, "open_hide_right_sidebar", R"({"currentState":"true"})"),
            rejected("invalid args `currentState` for command `open_hide_right_sidebar`: invalid type: string "
                     "\"true\", expected a boolean"));
  EXPECT_EQ(call(app, "open_hide_right_sidebar", R"({"currentState":0})"),
            rejected("invalid args `currentState` for command `open_hide_right_sidebar`: invalid type: integer "
                     "`0`, expected a boolean"));
  EXPECT_EQ(call(app, "open_hide_left_sidebar", InvokeBytes{{1, 2}}),
            rejected("invalid args `currentState` for command `open_hide_left_sidebar`: command "
                     "open_hide_left_sidebar expected a value for key currentState but the IPC call used a bytes "
                     "payload"));
  EXPECT_EQ(call(app, "open_hide_right_sidebar"), ok("true"));
}

TEST_F(Commands, ArgumentDecodingTexts) {
  struct Case {
    const char* name;
    InvokePayload payload;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"save_rooms", Json::object(),
       "invalid args `data` for command `save_rooms`: command save_rooms missing required key data"},
      {"save_rooms", Json::parse(R"({"id":"x"})"),
       "invalid args `data` for command `save_rooms`: command save_rooms missing required key data"},
      {"save_user", InvokeBytes{{0x7b}},
       "invalid args `data` for command `save_user`: command save_user expected a value for key data but the IPC "
       "call used a bytes payload"},
      {"get_camera_by_id", Json::object(),
       "invalid args `id` for command `get_camera_by_id`: command get_camera_by_id missing required key id"},
      {"get_camera_by_id", Json::parse(R"({"id":7})"),
       "invalid args `id` for command `get_camera_by_id`: invalid type: integer `7`, expected a string"},
      {"check_auth", Json::parse(R"({"data":{"username":"op"}})"),
       "invalid args `data` for command `check_auth`: missing field `password`"},
      {"save_auth_data", Json::parse("[1]"),
       "invalid args `data` for command `save_auth_data`: command save_auth_data missing required key data"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(app, c.name, c.payload), rejected(c.text)) << c.name;
  // Type mismatches carry the record decoder's own wording.
  for (const char* name : {"save_rooms", "save_devices"}) {
    auto a = call(app, name, R"({"data":{}})");
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.json.starts_with(std::string("\"invalid args `data` for command `") + name + "`: invalid type: map"))
        << a.json;
  }
  for (const char* name : {"save_user", "save_counts", "check_auth", "save_auth_data", "save_rooms"}) {
    auto a = call(app, name, R"({"data":null})");
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.json.starts_with(std::string("\"invalid args `data` for command `") + name + "`: invalid type: null"))
        << a.json;
  }
  EXPECT_FALSE(app.datasource().is_set()) << "a refused argument never touches the database";
}

TEST_F(Commands, ReadsOfEmptyTables) {
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
  EXPECT_EQ(call(app, "get_devices"), ok("[]"));
  EXPECT_EQ(call(app, "get_cameras"), ok("[]"));
  EXPECT_EQ(call(app, "get_user"), rejected("command get_user failed: DBOperationError"));
  EXPECT_EQ(call(app, "get_counts"), rejected("command get_counts failed: DBOperationError"));
  EXPECT_EQ(call(app, "get_camera_by_id", R"({"id":"c1"})"),
            rejected("command get_camera_by_id failed: DBOperationError"));
  // The offline sign-in before any online one answers false.
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op","password":"pw"}})"), ok("false"));
  // And the datasource stays usable after those.
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
  EXPECT_EQ(mem.fake().endpoints().size(), 1u);
  EXPECT_EQ(mem.fake().endpoints()[0].path, "speedb://tolvanedb.db");
}

TEST_F(Commands, RoomsRoundTrip) {
  std::string data = std::string(R"({"data":[)") + kRoomA + "]}";
  EXPECT_EQ(call(app, "save_rooms", data.c_str()), ok("null"));
  EXPECT_EQ(call(app, "get_rooms"), ok(std::string("[") + kRoomA + "]"));
  // A second save replaces the first.
  EXPECT_EQ(call(app, "save_rooms", R"({"data":[]})"), ok("null"));
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
}

TEST_F(Commands, UserDevicesAndCountsRoundTrip) {
  EXPECT_EQ(call(app, "save_user", (std::string(R"({"data":)") + kUser + "}").c_str()), ok("null"));
  EXPECT_EQ(call(app, "get_user"), ok(kUser));
  EXPECT_EQ(call(app, "save_devices", (std::string(R"({"data":[)") + kDevice + "]}").c_str()), ok("null"));
  EXPECT_EQ(call(app, "get_devices"), ok(std::string("[") + kDevice + "]"));
  EXPECT_EQ(call(app, "save_counts", R"({"data":{"device":1,"camera":2,"room":3,"notification":4}})"), ok("null"));
  EXPECT_EQ(call(app, "save_counts", R"({"data":{"device":3,"camera":12,"room":2,"notification":70000}})"),
            ok("null"));
  EXPECT_EQ(call(app, "get_counts"), ok(R"({"device":3,"camera":12,"room":2,"notification":70000})"));
  EXPECT_EQ(mem.table("counts").size(), 1u);
  // Argument-less commands ignore what they are sent.
  EXPECT_EQ(call(app, "get_user", R"({"data":1})"), ok(kUser));
}

TEST_F(Commands, GetCountsAnswersTheLastRecord) {
  auto counts = [](std::uint32_t n) {
    sql::Object o;
    for (const char* k : {"device", "camera", "room", "notification"}) o.entries[k] = sql::Value(sql::Number(std::int64_t{n}));
    return sql::Value(std::move(o));
  };
  mem.put("counts", counts(1));
  mem.put("counts", counts(2));
  EXPECT_EQ(call(app, "get_counts"), ok(R"({"device":2,"camera":2,"room":2,"notification":2})"));
}

TEST_F(Commands, CamerasAreReadFromTheirTable) {
  std::string room = std::string(R"({"data":[)") + kRoomA + "]}";
  ASSERT_EQ(call(app, "save_rooms", room.c_str()), ok("null"));
  EXPECT_EQ(call(app, "get_cameras"), ok("[]")) << "saves never write the camera table";
  // Put the room's camera into "camera" the way the engine would hold it.
  auto stored = mem.table("room").at(0);
  const auto& cams = std::get<sql::Array>(std::get<sql::Object>(stored.variant()).entries.at("cameras").variant());
  mem.put("camera", cams.values.at(0));
  auto one = call(app, "get_camera_by_id", R"({"id":"c1"})");
  ASSERT_TRUE(one.ok) << one.json;
  EXPECT_TRUE(one.json.starts_with(R"({"id":"c1","name":"Door",)")) << one.json;
  EXPECT_EQ(call(app, "get_cameras"), ok("[" + one.json + "]"));
  EXPECT_FALSE(call(app, "get_camera_by_id", R"({"id":"⟨c1⟩"})").ok);
  EXPECT_FALSE(call(app, "get_camera_by_id", R"({"id":" c1"})").ok);
}

TEST_F(Commands, FailedSavesAreRejected) {
  const std::string one_room = std::string(R"({"data":[)") + kRoomA + "]}";
  ASSERT_EQ(call(app, "save_rooms", one_room.c_str()), ok("null"));
  const std::vector<sql::Value> saved_rooms = mem.table("room");
  std::string rooms = std::string(R"({"data":[)") + kRoomA + "," + kRoomA + "]}";
  // Two rooms of one id: the second's create fails, the call says so, and the earlier save stays.
  auto dup = call(app, "save_rooms", rooms.c_str());
  EXPECT_FALSE(dup.ok);
  EXPECT_TRUE(dup.json.starts_with("\"command save_rooms failed: Nimbra(Db(")) << dup.json;
  EXPECT_EQ(mem.table("room"), saved_rooms);

  // A failed delete stops the save before anything is written over the old records.
  mem.fail(RequestMethod::Delete, "user");
  ASSERT_TRUE(call(app, "get_rooms").ok);
  auto user = call(app, "save_user", (std::string(R"({"data":)") + kUser + "}").c_str());
  EXPECT_FALSE(user.ok);
  EXPECT_TRUE(user.json.starts_with("\"command save_user failed: Nimbra(Api(")) << user.json;
  EXPECT_TRUE(mem.table("user").empty());

  // A failed create is reported and undoes the save's delete: the earlier devices stay.
  mem.heal();
  const std::string one_device = std::string(R"({"data":[)") + kDevice + "]}";
  ASSERT_EQ(call(app, "save_devices", one_device.c_str()), ok("null"));
  const InvokeAnswer devices = call(app, "get_devices");
  mem.fail(RequestMethod::Create, "device");
  EXPECT_FALSE(call(app, "save_devices", one_device.c_str()).ok);
  EXPECT_EQ(call(app, "get_devices"), devices);
  mem.fail(RequestMethod::Select, "device");
  EXPECT_EQ(call(app, "get_devices"),
            rejected("command get_devices failed: Nimbra(Api(InternalError(\"stand-in failure\")))"));
}

TEST_F(Commands, OfflineSignIn) {
  const char* op = R"({"data":{"username":"op","password":"pw1"}})";
  EXPECT_EQ(call(app, "save_auth_data", op), ok("null"));
  auto stored = mem.table("auth");
  ASSERT_EQ(stored.size(), 1u);
  const auto& fields = std::get<sql::Object>(stored[0].variant()).entries;
  const auto& hash = std::get<sql::Strand>(fields.at("password").variant());
  EXPECT_EQ(hash.value.size(), kPhcLength);
  EXPECT_TRUE(hash.value.starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_EQ(fields.at("username"), sql::Value(sql::Strand{"op"}));

  EXPECT_EQ(call(app, "check_auth", op), ok("true"));
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op","password":"pw2"}})"), ok("false"));
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"Op","password":"pw1"}})"), ok("false"));
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op ","password":"pw1"}})"), ok("false"));

  // After a password change online, only the new password works offline.
  EXPECT_EQ(call(app, "save_auth_data", R"({"data":{"username":"op","password":"pw2"}})"), ok("null"));
  EXPECT_EQ(mem.table("auth").size(), 1u);
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op","password":"pw2"}})"), ok("true"));
  EXPECT_EQ(call(app, "check_auth", op), ok("false"));
}

TEST_F(Commands, DamagedSignInRecordIsRejectedWithoutItsContent) {
  sql::Object o;
  o.entries["username"] = sql::Value(sql::Strand{"op"});
  o.entries["password"] = sql::Value(sql::Strand{"pw1-in-clear"});
  mem.put("auth", sql::Value(std::move(o)));
  auto a = call(app, "check_auth", R"({"data":{"username":"other","password":"pw1-in-clear"}})");
  EXPECT_EQ(a, rejected("command check_auth failed: the stored sign-in record is damaged"));
  mem.fail(RequestMethod::Select, "auth");
  EXPECT_EQ(call(app, "check_auth", R"({"data":{"username":"op","password":"x"}})"),
            rejected("command check_auth failed: the sign-in record cannot be read"));
}

TEST_F(Commands, CallsInFlightAllGetTheirAnswers) {
  std::vector<std::future<InvokeAnswer>> answers;
  std::vector<std::promise<InvokeAnswer>> promises(8);
  for (auto& p : promises) {
    answers.push_back(p.get_future());
    app.dispatch_or_reject({"get_rooms", Json::object(), [&p](InvokeAnswer a) { p.set_value(std::move(a)); }});
  }
  for (auto& f : answers) EXPECT_EQ(f.get(), ok("[]"));
  EXPECT_EQ(app.datasource().opens(), 1u) << "one datasource for all of them";
}

// Stand-in connects that wait at a gate, so a second command reaches the cell while the first
// is still opening.
class Gate {
 public:
  void open() {
    std::lock_guard g(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(Datasource, TwoCommandsRaceTheFirstOpening) {
  test::MemoryRouter mem;
  Gate gate;
  auto inner = mem.spawn();
  Dispatcher app(DatasourceConfig{"./tolvanedb.db", [&](auto e, auto r, auto routes) {
                                    gate.wait();
                                    inner(std::move(e), std::move(r), std::move(routes));
                                  }});
  std::promise<InvokeAnswer> a, b;
  app.dispatch_or_reject({"get_rooms", Json::object(), [&](InvokeAnswer x) { a.set_value(std::move(x)); }});
  test::eventually([&] { return app.datasource().opens() == 1; });
  app.dispatch_or_reject({"get_devices", Json::object(), [&](InvokeAnswer x) { b.set_value(std::move(x)); }});
  test::eventually([&] { return app.datasource().waiting() == 1; });
  gate.open();
  EXPECT_EQ(a.get_future().get(), ok("[]"));
  EXPECT_EQ(b.get_future().get(), ok("[]"));
  EXPECT_EQ(app.datasource().opens(), 1u);
  EXPECT_EQ(mem.fake().endpoints().size(), 1u);
  app.wait_idle();
}

TEST(Datasource, FailedOpeningIsRetriedByTheWaitingCommand) {
  tolvane::testing::FakeRouter refusing;
  refusing.verdict = tolvane::testing::FakeRouter::Verdict::Error;
  refusing.verdict_error = client::DbClientError(client::cerr::InternalError{"store cannot be opened"});
  test::MemoryRouter mem;
  Gate gate;
  std::atomic<int> attempts{0};
  auto fail_spawn = refusing.spawn();
  auto ok_spawn = mem.spawn();
  Dispatcher app(DatasourceConfig{"./tolvanedb.db", [&](auto e, auto r, auto routes) {
                                    if (attempts.fetch_add(1) == 0) {
                                      gate.wait();
                                      fail_spawn(std::move(e), std::move(r), std::move(routes));
                                    } else {
                                      ok_spawn(std::move(e), std::move(r), std::move(routes));
                                    }
                                  }});
  std::promise<InvokeAnswer> a, b;
  app.dispatch_or_reject({"get_rooms", Json::object(), [&](InvokeAnswer x) { a.set_value(std::move(x)); }});
  test::eventually([&] { return app.datasource().opens() == 1; });
  app.dispatch_or_reject({"get_cameras", Json::object(), [&](InvokeAnswer x) { b.set_value(std::move(x)); }});
  test::eventually([&] { return app.datasource().waiting() == 1; });
  gate.open();
  EXPECT_EQ(a.get_future().get(),
            rejected("command get_rooms failed: Nimbra(Api(InternalError(\"store cannot be opened\")))"));
  EXPECT_EQ(b.get_future().get(), ok("[]"));
  EXPECT_EQ(app.datasource().opens(), 2u);
  EXPECT_TRUE(app.datasource().is_set());
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
  EXPECT_EQ(app.datasource().opens(), 2u);
  app.wait_idle();
}

TEST(Datasource, FailedNamespaceSelectionLeavesTheCellEmpty) {
  test::MemoryRouter mem;
  std::atomic<bool> refuse_use{true};
  mem.fake().answer = [&refuse_use, inner = mem.fake().answer](const client::RouterRequest& r) -> client::RouteReply {
    if (r.method == RequestMethod::Use && refuse_use) {
      return std::unexpected(client::DbClientError(client::cerr::InternalError{"no"}));
    }
    return inner(r);
  };
  Dispatcher app(DatasourceConfig{"./tolvanedb.db", mem.spawn()});
  EXPECT_FALSE(call(app, "get_rooms").ok);
  EXPECT_FALSE(app.datasource().is_set());
  refuse_use = false;
  EXPECT_EQ(call(app, "get_rooms"), ok("[]"));
  EXPECT_EQ(app.datasource().opens(), 2u);
  app.wait_idle();
}

}  // namespace desktop_commands_invoke_test
}  // namespace tolvane::desktop::commands
