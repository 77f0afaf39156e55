// What a freshly started app costs the operator, each iteration in a new process, beside SQLite
// doing the same from a new process:
//   ColdStart  the store's open, the first save_rooms (500 rooms × 10 cameras) and the first
//              get_rooms  vs  SQLite opening its file, parsing the same JSON text, inserting each
//              room's text in one transaction and reading them back joined
// The process itself (its start, the argument file's read, the store's close) is not timed; each
// child times its own phases and then does the same save and read again three times, warm, so
// that the first call is set beside the same call warm in the same process. Both stores already
// hold the rooms (the app restarted on yesterday's data). After the run it prints the ratios.
//
//   taskset -c 6,7 ./build/bench/cold_start_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/rooms_argument.h"
#include "bench/rooms_sqlite.h"
#include "desktop/commands/invoke.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace {

namespace commands = tolvane::desktop::commands;
using Clock = std::chrono::steady_clock;

constexpr int kWarmRounds = 3;

// One child's figures, in milliseconds.
struct Phases {
  double open = 0;
  double first_save = 0;
  double first_get = 0;
  double warm_save = 0;  // the fastest of the warm rounds
  double warm_get = 0;
};

double ms_since(Clock::time_point& t) {
  const auto now = Clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - t).count();
  t = now;
  return ms;
}

commands::InvokeAnswer call(commands::Dispatcher& app, std::string name, std::string text) {
  std::promise<commands::InvokeAnswer> p;
  auto f = p.get_future();
  app.dispatch_or_reject(
      {std::move(name), commands::InvokeText{std::move(text)}, [&p](commands::InvokeAnswer a) { p.set_value(std::move(a)); }});
  return f.get();
}

// --- the child: one cold start, its figures on one line ---

int child_app(const std::string& store, const std::string& argument) {
  Phases p;
  auto t = Clock::now();
  {
    commands::Dispatcher app(tolvane::desktop::datasource::DatasourceConfig{store});
    // The page's first command reads a small table: the store opens under it.
    if (!call(app, "get_devices", "{}").ok) return 2;
    p.open = ms_since(t);
    if (call(app, "save_rooms", argument).json != "null") return 3;
    p.first_save = ms_since(t);
    auto rooms = call(app, "get_rooms", "{}");
    if (!rooms.ok || rooms.json.size() < argument.size() / 2) return 4;
    p.first_get = ms_since(t);
    p.warm_save = p.warm_get = 1e300;
    for (int i = 0; i < kWarmRounds; ++i) {
      t = Clock::now();
      if (call(app, "save_rooms", argument).json != "null") return 3;
      p.warm_save = std::min(p.warm_save, ms_since(t));
      if (!call(app, "get_rooms", "{}").ok) return 4;
      p.warm_get = std::min(p.warm_get, ms_since(t));
    }
  }
  std::printf("%.4f %.4f %.4f %.4f %.4f\n", p.open, p.first_save, p.first_get, p.warm_save, p.warm_get);
  return 0;
}

int child_sqlite(const std::string& file, const std::string& argument) {
  Phases p;
  std::string out;
  auto t = Clock::now();
  sqlite3* lite = nullptr;
  if (sqlite3_open(file.c_str(), &lite) != SQLITE_OK) return 2;
  // As the app's first command does, a first statement reads the schema.
  if (sqlite3_exec(lite, "SELECT count(*) FROM room WHERE id = ''", nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
  p.open = ms_since(t);
  if (!rooms_bench_data::lite_save_rooms(lite, argument)) return 3;
  p.first_save = ms_since(t);
  if (!rooms_bench_data::lite_get_rooms(lite, out)) return 4;
  p.first_get = ms_since(t);
  p.warm_save = p.warm_get = 1e300;
  for (int i = 0; i < kWarmRounds; ++i) {
    t = Clock::now();
    if (!rooms_bench_data::lite_save_rooms(lite, argument)) return 3;
    p.warm_save = std::min(p.warm_save, ms_since(t));
    if (!rooms_bench_data::lite_get_rooms(lite, out)) return 4;
    p.warm_get = std::min(p.warm_get, ms_since(t));
  }
  sqlite3_close(lite);
  std::printf("%.4f %.4f %.4f %.4f %.4f\n", p.open, p.first_save, p.first_get, p.warm_save, p.warm_get);
  return 0;
}

int run_child(const std::string& side, const std::string& target, const std::string& argument_file) {
  std::ifstream in(argument_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string argument = text.str();
  if (argument.empty()) return 5;
  return side == "app" ? child_app(target, argument) : child_sqlite(target, argument);
}

// --- the parent: spawns the children and collects their figures ---

struct Setup {
  tolvane::test::TempDir dir;
  std::string argument_file = dir.sub("rooms.json");
  std::string store = dir.sub("tolvanedb.db");
  std::string lite = dir.sub("lite.db");
};

Setup& setup() {
  static Setup s;
  return s;
}

std::string self_path() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

// Runs one child; false when it failed or printed no figures.
bool spawn_child(const std::string& side, const std::string& target, Phases& p) {
  int pipe_fd[2];
  if (::pipe(pipe_fd) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
  const std::string self = self_path();
  std::vector<std::string> args{self, "--child", side, target, setup().argument_file};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fd[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; rc == 0 && (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fd[0]);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf", &p.open, &p.first_save, &p.first_get, &p.warm_save,
                     &p.warm_get) == 5;
}

// Sums of every child's figures, by side, for the closing table.
std::map<std::string, std::pair<Phases, int>>& totals() {
  static std::map<std::string, std::pair<Phases, int>> t;
  return t;
}

void cold_start(benchmark::State& state, const std::string& side, const std::string& target) {
  Phases sum;
  int n = 0;
  for (auto _ : state) {
    Phases p;
    if (!spawn_child(side, target, p)) {
      state.SkipWithError("the child failed");
      break;
    }
    state.SetIterationTime((p.open + p.first_save + p.first_get) / 1000.0);
    sum.open += p.open;
    sum.first_save += p.first_save;
    sum.first_get += p.first_get;
    sum.warm_save += p.warm_save;
    sum.warm_get += p.warm_get;
    ++n;
  }
  if (n == 0) return;
  auto avg = [](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
  state.counters["open_ms"] = avg(sum.open);
  state.counters["save1_ms"] = avg(sum.first_save);
  state.counters["get1_ms"] = avg(sum.first_get);
  state.counters["save_warm_ms"] = avg(sum.warm_save);
  state.counters["get_warm_ms"] = avg(sum.warm_get);
  auto& total = totals()[side];
  total.first.open += sum.open;
  total.first.first_save += sum.first_save;
  total.first.first_get += sum.first_get;
  total.first.warm_save += sum.warm_save;
  total.first.warm_get += sum.warm_get;
  total.second += n;
}

void ColdStart_App(benchmark::State& state) { cold_start(state, "app", setup().store); }
void ColdStart_Sqlite(benchmark::State& state) { cold_start(state, "sqlite", setup().lite); }

BENCHMARK(ColdStart_App)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ColdStart_Sqlite)->Unit(benchmark::kMillisecond)->UseManualTime();

void print_summary() {
  std::printf("\nMeans over the children (ms):\n");
  std::printf("  %-7s %8s %8s %8s %8s %8s %8s %9s %9s\n", "side", "open", "save1", "get1", "cold", "save", "get",
              "save1/w", "get1/w");
  for (const auto& [side, entry] : totals()) {
    const Phases& s = entry.first;
    const double n = entry.second;
    std::printf("  %-7s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2fx %8.2fx\n", side.c_str(), s.open / n,
                s.first_save / n, s.first_get / n, (s.open + s.first_save + s.first_get) / n, s.warm_save / n,
                s.warm_get / n, s.first_save / s.warm_save, s.first_get / s.warm_get);
  }
  const auto app = totals().find("app");
  const auto lite = totals().find("sqlite");
  if (app != totals().end() && lite != totals().end()) {
    const auto cold = [](const std::pair<Phases, int>& e) {
      return (e.first.open + e.first.first_save + e.first.first_get) / e.second;
    };
    std::printf("\nApp / SQLite (open + first save + first get): %.2fx\n", cold(app->second) / cold(lite->second));
    std::printf("App first (save1 + get1) / warm (save + get): %.2fx\n",
                (app->second.first.first_save + app->second.first.first_get) /
                    (app->second.first.warm_save + app->second.first.warm_get));
  }
}

// Both stores get the rooms once before any timing, as from an earlier run of the app.
void prepare() {
  Setup& s = setup();
  {
    std::ofstream out(s.argument_file, std::ios::binary);
    out << rooms_bench_data::rooms_argument();
  }
  sqlite3* lite = nullptr;
  if (sqlite3_open(s.lite.c_str(), &lite) != SQLITE_OK ||
      sqlite3_exec(lite, "CREATE TABLE room (id TEXT PRIMARY KEY, doc TEXT NOT NULL)", nullptr, nullptr, nullptr) !=
          SQLITE_OK) {
    std::fprintf(stderr, "cold_start_bench set-up failed: sqlite\n");
    std::exit(1);
  }
  sqlite3_close(lite);
  Phases p;
  if (!spawn_child("app", s.store, p) || !spawn_child("sqlite", s.lite, p)) {
    std::fprintf(stderr, "cold_start_bench set-up failed: a first child failed\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return run_child(argv[2], argv[3], argv[4]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  print_summary();
  benchmark::Shutdown();
  return 0;
}
