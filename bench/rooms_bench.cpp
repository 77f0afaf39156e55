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
#include "bench/rooms_argument.h"
#include "bench/rooms_sqlite.h"
#include "desktop/commands/invoke.h"
#include "testing/temp_dir.h"

namespace {

namespace commands = tolvane::desktop::commands;
using commands::Json;
using namespace rooms_bench_data;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "rooms_bench set-up failed: %s\n", what.c_str());
  std::exit(1);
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

bool lite_save(Fixture& f) { return lite_save_rooms(f.lite, f.argument); }

bool lite_get(sqlite3* lite, std::string& out) { return lite_get_rooms(lite, out); }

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
