// What an operator waits for at sign-in, through the app's command dispatcher, beside SQLite doing
// the same work:
//   SaveRooms   save_rooms of 500 rooms × 10 cameras (the command's JSON argument)  vs  SQLite
//               deleting its table and inserting each room's JSON text, in one transaction
//   GetRooms    get_rooms, the reply as JSON text  vs  SQLite selecting every room's text and
//               joining them into one JSON array
//   SaveAndGet  the two in a row
//   FirstCommand  a dispatcher opened on a store of those rooms and its first get_rooms  vs  SQLite
//               opening its file and reading the same
//   StoreOpen   the same with get_devices (an empty table) first: the store's open, nearly alone
// Both sides start from the same JSON text and answer JSON text: the app is handed it as the web
// view hands the bridge a call's argument (text, read by the command itself), SQLite parses it. After the run it prints
// the ratio of the app's time to SQLite's for each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/ratio_reporter.h"
#include "desktop/commands/invoke.h"
#include "testing/temp_dir.h"

namespace {

namespace commands = tolvane::desktop::commands;
using commands::Json;

constexpr std::size_t kRooms = 500;
constexpr std::size_t kCamerasPerRoom = 10;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "rooms_bench set-up failed: %s\n", what.c_str());
  std::exit(1);
}

Json camera(const std::string& room_id, std::size_t i) {
  return {{"id", room_id + "_cam_" + std::to_string(i)},
          {"name", "cam_" + std::to_string(i)},
          {"protocol", "rtsp"},
          {"login_password", Json::array({"operator", "secret_" + std::to_string(i)})},
          {"ip_address", "10.0." + std::to_string(i) + ".2"},
          {"port", 554},
          {"url", "/stream/main"},
          {"is_ptz", i % 3 == 0},
          {"channel", i + 1},
          {"organization_id", "org_one"},
          {"branch_id", "branch_one"},
          {"room_id", room_id},
          {"device_id", "dev_" + std::to_string(i % 4)},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"updated_at", nullptr},
          {"rec_settings",
           {{"input_width", 640},
            {"input_height", 480},
            {"nms_threshold", 0.5},
            {"score_threshold", 0.25},
            {"confidence_threshold", 0.75},
            {"classes", Json::array({{{"class_type", "fire"}, {"threshold", 0.5}},
                                     {{"class_type", "smoke"}, {"threshold", 0.625}}})}}}};
}

// The argument text of save_rooms, as the page sends it.
std::string rooms_argument() {
  Json rooms = Json::array();
  for (std::size_t r = 0; r < kRooms; ++r) {
    const std::string id = "room_" + std::to_string(r);
    Json cameras = Json::array();
    for (std::size_t c = 0; c < kCamerasPerRoom; ++c) cameras.push_back(camera(id, c));
    rooms.push_back({{"id", id},
                     {"name", "room_north_" + std::to_string(r)},
                     {"room_type", "hall"},
                     {"organization_id", "org_one"},
                     {"branch_id", "branch_one"},
                     {"cameras", std::move(cameras)},
                     {"created_at", "2024-01-01T00:00:00Z"},
                     {"updated_at", "2024-02-01T00:00:00Z"}});
  }
  return Json{{"data", std::move(rooms)}}.dump();
}

commands::InvokeAnswer call(commands::Dispatcher& app, std::string name, commands::InvokePayload args) {
  std::promise<commands::InvokeAnswer> p;
  auto f = p.get_future();
  app.dispatch_or_reject({std::move(name), std::move(args), [&p](commands::InvokeAnswer a) { p.set_value(std::move(a)); }});
  return f.get();
}

struct Fixture {
  tolvane::test::TempDir dir;
  std::string argument = rooms_argument();
  std::string store = dir.sub("tolvanedb.db");
  std::string lite_path = dir.sub("lite.db");
  std::unique_ptr<commands::Dispatcher> app = std::make_unique<commands::Dispatcher>(
      tolvane::desktop::datasource::DatasourceConfig{store});
  sqlite3* lite = nullptr;

  Fixture() {
    if (sqlite3_open(lite_path.c_str(), &lite) != SQLITE_OK) die("sqlite open");
    if (sqlite3_exec(lite, "CREATE TABLE room (id TEXT PRIMARY KEY, doc TEXT NOT NULL)", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      die(sqlite3_errmsg(lite));
  }
  ~Fixture() { sqlite3_close(lite); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

bool app_save(Fixture& f) {
  const auto saved = call(*f.app, "save_rooms", commands::InvokeText{f.argument});
  return saved.ok && saved.json == "null";
}

bool app_get(Fixture& f, std::string& out) {
  auto rooms = call(*f.app, "get_rooms", Json::object());
  out = std::move(rooms.json);
  return rooms.ok;
}

bool lite_save(Fixture& f) {
  const Json argument = Json::parse(f.argument);
  if (sqlite3_exec(f.lite, "BEGIN; DELETE FROM room", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(f.lite, "INSERT INTO room VALUES (?1, ?2)", -1, &ins, nullptr) != SQLITE_OK) return false;
  bool ok = true;
  for (const Json& room : argument.at("data")) {
    const std::string id = room.at("id").get<std::string>();
    const std::string doc = room.dump();
    sqlite3_bind_text(ins, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  return sqlite3_exec(f.lite, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

bool lite_get(sqlite3* lite, std::string& out) {
  sqlite3_stmt* sel = nullptr;
  if (sqlite3_prepare_v2(lite, "SELECT doc FROM room", -1, &sel, nullptr) != SQLITE_OK) return false;
  out = "[";
  while (sqlite3_step(sel) == SQLITE_ROW) {
    if (out.size() > 1) out.push_back(',');
    out.append(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)),
               static_cast<std::size_t>(sqlite3_column_bytes(sel, 0)));
  }
  out.push_back(']');
  sqlite3_finalize(sel);
  return true;
}

void SaveRooms_App(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (!app_save(f)) state.SkipWithError("save_rooms failed");
  }
}

void SaveRooms_Sqlite(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (!lite_save(f)) state.SkipWithError(sqlite3_errmsg(f.lite));
  }
}

void GetRooms_App(benchmark::State& state) {
  Fixture& f = fixture();
  if (!app_save(f)) state.SkipWithError("save_rooms failed");
  std::string out;
  for (auto _ : state) {
    if (!app_get(f, out)) state.SkipWithError("get_rooms failed");
    benchmark::DoNotOptimize(out);
  }
  state.counters["reply_bytes"] = static_cast<double>(out.size());
}

void GetRooms_Sqlite(benchmark::State& state) {
  Fixture& f = fixture();
  if (!lite_save(f)) state.SkipWithError(sqlite3_errmsg(f.lite));
  std::string out;
  for (auto _ : state) {
    if (!lite_get(f.lite, out)) state.SkipWithError(sqlite3_errmsg(f.lite));
    benchmark::DoNotOptimize(out);
  }
  state.counters["reply_bytes"] = static_cast<double>(out.size());
}

void SaveAndGet_App(benchmark::State& state) {
  Fixture& f = fixture();
  std::string out;
  for (auto _ : state) {
    if (!app_save(f) || !app_get(f, out)) state.SkipWithError("save_rooms or get_rooms failed");
    benchmark::DoNotOptimize(out);
  }
}

void SaveAndGet_Sqlite(benchmark::State& state) {
  Fixture& f = fixture();
  std::string out;
  for (auto _ : state) {
    if (!lite_save(f) || !lite_get(f.lite, out)) state.SkipWithError(sqlite3_errmsg(f.lite));
    benchmark::DoNotOptimize(out);
  }
}

// A new dispatcher on the filled store: its first command (`command`) opens the store.
void first_command(benchmark::State& state, const char* command) {
  Fixture& f = fixture();
  if (!app_save(f)) state.SkipWithError("save_rooms failed");
  f.app.reset();  // waits until the store is closed
  std::string out;
  for (auto _ : state) {
    std::optional<commands::Dispatcher> app(std::in_place, tolvane::desktop::datasource::DatasourceConfig{f.store});
    auto rooms = call(*app, command, Json::object());
    if (!rooms.ok) state.SkipWithError("the first command failed");
    state.PauseTiming();
    out = std::move(rooms.json);
    app.reset();  // the store's closing is not the operator's wait
    state.ResumeTiming();
  }
  f.app = std::make_unique<commands::Dispatcher>(tolvane::desktop::datasource::DatasourceConfig{f.store});
}

void FirstCommand_App(benchmark::State& state) { first_command(state, "get_rooms"); }
// The store's open alone, nearly: the first command reads a table that holds nothing.
void StoreOpen_App(benchmark::State& state) { first_command(state, "get_devices"); }

void FirstCommand_Sqlite(benchmark::State& state) {
  Fixture& f = fixture();
  if (!lite_save(f)) state.SkipWithError(sqlite3_errmsg(f.lite));
  std::string out;
  for (auto _ : state) {
    sqlite3* lite = nullptr;
    if (sqlite3_open(f.lite_path.c_str(), &lite) != SQLITE_OK || !lite_get(lite, out))
      state.SkipWithError("sqlite open or read failed");
    sqlite3_close(lite);
    benchmark::DoNotOptimize(out);
  }
}

// Timed by the wall clock, which is what the operator waits: the app's work runs on its command
// and router threads, not on the calling one.
BENCHMARK(SaveRooms_App)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveRooms_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GetRooms_App)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GetRooms_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveAndGet_App)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveAndGet_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstCommand_App)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstCommand_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoreOpen_App)->Unit(benchmark::kMillisecond)->UseRealTime();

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
