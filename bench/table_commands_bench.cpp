// The app's table reads other than get_rooms (rooms_bench.cpp), through the command dispatcher,
// beside SQLite reading the same rows as JSON text:
//   GetDevices  get_devices of 500 devices        vs  every device's text joined into one array
//   GetCameras  get_cameras of 5,000 cameras      vs  the same for the cameras
//   GetUser     get_user of the one user          vs  the first user's text
//   GetCounts   get_counts of the one counts      vs  the last counts' text
// The app's records are saved by the commands themselves (the cameras, which no command writes,
// through the dispatcher's own data layer); SQLite keeps each record's reply
// text in a table (id, doc). After the run it prints the ratio of the app's time to SQLite's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "bench/ratio_reporter.h"
#include "bench/rooms_argument.h"
#include "desktop/commands/invoke.h"
#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/camera.h"
#include "desktop/models/id_form.h"
#include "testing/temp_dir.h"

namespace {

namespace commands = tolvane::desktop::commands;
namespace datasource = tolvane::desktop::datasource;
namespace models = tolvane::desktop::models;
using Json = nlohmann::ordered_json;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "table_commands_bench set-up failed: %s\n", what.c_str());
  std::exit(1);
}

commands::InvokeAnswer call(commands::Dispatcher& app, std::string name, commands::InvokePayload args) {
  std::promise<commands::InvokeAnswer> p;
  auto f = p.get_future();
  app.dispatch_or_reject({std::move(name), std::move(args), [&p](commands::InvokeAnswer a) { p.set_value(std::move(a)); }});
  return f.get();
}

constexpr std::size_t kDevices = 500;
constexpr std::size_t kCameras = 5000;

Json devices() {
  Json list = Json::array();
  for (std::size_t i = 0; i < kDevices; ++i) {
    list.push_back({{"id", "dev_" + std::to_string(i)},
                    {"token", "token_" + std::to_string(i * 7919)},
                    {"ip", "10.1." + std::to_string(i % 250) + ".9"},
                    {"port", 8000 + i % 100},
                    {"streaming_port", 9000 + i % 100},
                    {"device_type", "recorder"},
                    {"device_target", "site_north"},
                    {"organization_id", "org_one"},
                    {"branch_id", "branch_one"},
                    {"created_at", "2024-01-01T00:00:00Z"},
                    {"updated_at", nullptr}});
  }
  return list;
}

Json cameras() {
  Json list = Json::array();
  for (std::size_t i = 0; i < kCameras; ++i) {
    Json camera = rooms_bench_data::camera("room_" + std::to_string(i / 10), i % 10);
    camera["id"] = "cam_" + std::to_string(i);
    list.push_back(std::move(camera));
  }
  return list;
}

const Json kUser = {{"id", "user_one"},       {"branch_id", "branch_one"}, {"organization_id", "org_one"},
                    {"username", "operator"}, {"phone_number", "555 0100"}, {"first_name", "Night"},
                    {"last_name", "Shift"},  {"email", "operator@example.org"}, {"role", "operator"}};
const Json kCounts = {{"device", 500}, {"camera", 5000}, {"room", 500}, {"notification", 12}};

struct Fixture {
  tolvane::test::TempDir dir;
  std::string store = dir.sub("tolvanedb.db");
  std::string lite_path = dir.sub("lite.db");
  std::unique_ptr<commands::Dispatcher> app;
  sqlite3* lite = nullptr;

  Fixture() {
    app = std::make_unique<commands::Dispatcher>(datasource::DatasourceConfig{store});
    seed_cameras();
    save("save_devices", Json{{"data", devices()}});
    save("save_user", Json{{"data", kUser}});
    save("save_counts", Json{{"data", kCounts}});
    if (sqlite3_open(lite_path.c_str(), &lite) != SQLITE_OK) die("sqlite open");
    // SQLite keeps the reply text of each record: the app's own reply, so both read the same rows.
    lite_fill("device", "get_devices");
    lite_fill("camera", "get_cameras");
    lite_fill("user", "get_user");
    lite_fill("counts", "get_counts");
  }
  ~Fixture() { sqlite3_close(lite); }

  void seed_cameras() {
    auto list = models::from_json<std::vector<models::CameraEntity>>(cameras());
    if (!list) die(list.error().message);
    std::vector<tolvane::sql::Value> contents;
    for (const auto& camera : models::to_id_form<models::StoredId>(std::move(*list))) {
      auto value = models::to_value(camera);
      if (!value) die(value.error().to_string());
      contents.push_back(std::move(*value));
    }
    auto ds = app->datasource().get();
    if (!ds) die(ds.error().debug());
    if (!(*ds)->replace_all(models::kCameraTable, std::move(contents))) die("cameras not saved");
  }

  void save(const char* command, const Json& argument) {
    const auto saved = call(*app, command, commands::InvokeText{argument.dump()});
    if (!saved.ok) die(std::string(command) + ": " + saved.json);
  }

  void lite_fill(const std::string& table, const char* command) {
    const auto reply = call(*app, command, Json::object());
    if (!reply.ok) die(std::string(command) + ": " + reply.json);
    const Json parsed = Json::parse(reply.json);
    const Json rows = parsed.is_array() ? parsed : Json::array({parsed});
    const std::string create = "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, doc TEXT NOT NULL)";
    if (sqlite3_exec(lite, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(lite));
    sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    const std::string insert = "INSERT INTO " + table + " (doc) VALUES (?1)";
    if (sqlite3_prepare_v2(lite, insert.c_str(), -1, &ins, nullptr) != SQLITE_OK) die(sqlite3_errmsg(lite));
    for (const Json& row : rows) {
      const std::string doc = row.dump();
      sqlite3_bind_text(ins, 1, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) die(sqlite3_errmsg(lite));
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void app_read(benchmark::State& state, const char* command) {
  Fixture& f = fixture();
  std::string out;
  for (auto _ : state) {
    auto reply = call(*f.app, command, Json::object());
    if (!reply.ok) state.SkipWithError("the command failed");
    out = std::move(reply.json);
    benchmark::DoNotOptimize(out);
  }
  state.counters["reply_bytes"] = static_cast<double>(out.size());
}

// Every row's text joined into one array (`list`), or the one row `select` gives as it is.
bool lite_read(sqlite3* lite, const char* select, bool list, std::string& out) {
  sqlite3_stmt* sel = nullptr;
  if (sqlite3_prepare_v2(lite, select, -1, &sel, nullptr) != SQLITE_OK) return false;
  out.clear();
  if (list) out.push_back('[');
  bool any = false;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    if (any) out.push_back(',');
    any = true;
    out.append(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)),
               static_cast<std::size_t>(sqlite3_column_bytes(sel, 0)));
  }
  if (list) out.push_back(']');
  sqlite3_finalize(sel);
  return list || any;
}

void lite_bench(benchmark::State& state, const char* select, bool list) {
  Fixture& f = fixture();
  std::string out;
  for (auto _ : state) {
    if (!lite_read(f.lite, select, list, out)) state.SkipWithError(sqlite3_errmsg(f.lite));
    benchmark::DoNotOptimize(out);
  }
  state.counters["reply_bytes"] = static_cast<double>(out.size());
}

void GetDevices_App(benchmark::State& state) { app_read(state, "get_devices"); }
void GetDevices_Sqlite(benchmark::State& state) { lite_bench(state, "SELECT doc FROM device", true); }
void GetCameras_App(benchmark::State& state) { app_read(state, "get_cameras"); }
void GetCameras_Sqlite(benchmark::State& state) { lite_bench(state, "SELECT doc FROM camera", true); }
void GetUser_App(benchmark::State& state) { app_read(state, "get_user"); }
void GetUser_Sqlite(benchmark::State& state) { lite_bench(state, "SELECT doc FROM user ORDER BY id LIMIT 1", false); }
void GetCounts_App(benchmark::State& state) { app_read(state, "get_counts"); }
void GetCounts_Sqlite(benchmark::State& state) {
  lite_bench(state, "SELECT doc FROM counts ORDER BY id DESC LIMIT 1", false);
}

// Timed by the wall clock, which is what the operator waits: the app's work runs on its command
// and router threads, not on the calling one.
BENCHMARK(GetDevices_App)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GetDevices_Sqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GetCameras_App)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GetCameras_Sqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GetUser_App)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GetUser_Sqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GetCounts_App)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GetCounts_Sqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();
  RatioReporter reporter("App / SQLite", "_App", {"_Sqlite"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  // The store closes while the router's bookkeeping is still alive, not among the static ends.
  fixture().app.reset();
  benchmark::Shutdown();
  return 0;
}
