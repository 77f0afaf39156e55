// The value budget's cost on the road every statement takes: collecting its answers. A room of ten
// cameras (about 260 values) is copied 2 000 times into a list, as a statement copies the records it
// answers, three ways in one run:
//
//   Collect_Bare     the copies alone, no budget at all: the floor;
//   Collect_Walk     each copy then measured by the walk the budget made before (engine/sql/value_ops/built_size.h);
//   Collect_Account  the copies made under an open memory account (engine/rt/memory_account.h),
//                    which charges every allocation and credits every release as it happens.
//
// It ends with "Account / floor": the account against the bare copies and against the walk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/rt/heap_policy.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/built_size.h"

namespace {

using namespace tolvane;

constexpr int kCopies = 2000;
constexpr std::uint64_t kBudget = std::uint64_t{256} << 20;

sql::Value text(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }
sql::Value integer(std::int64_t n) { return sql::Value(sql::Number(n)); }
sql::Value real(double d) { return sql::Value(sql::Number(d)); }

sql::Value object(std::vector<std::pair<std::string, sql::Value>> entries) {
  sql::Object o;
  for (auto& [k, v] : entries) o.entries.emplace(std::move(k), std::move(v));
  return sql::Value(std::move(o));
}

sql::Value camera(std::int64_t i) {
  const std::string n = std::to_string(i);
  std::vector<sql::Value> classes;
  classes.push_back(object({{"class_type", text("fire")}, {"threshold", real(0.5)}}));
  classes.push_back(object({{"class_type", text("smoke")}, {"threshold", real(0.625)}}));
  return object({{"name", text("cam_" + n)},
                 {"protocol", text("rtsp")},
                 {"ip_address", text("10.0." + n + ".2")},
                 {"port", integer(554)},
                 {"url", text("/stream/main")},
                 {"is_ptz", sql::Value(i % 3 == 0)},
                 {"channel", integer(i + 1)},
                 {"organization_id", text("org_one")},
                 {"branch_id", text("branch_one")},
                 {"room_id", text("room_one")},
                 {"device_id", text("dev_" + std::to_string(i % 4))},
                 {"created_at", text("2024-01-01T00:00:00Z")},
                 {"rec_settings", object({{"input_width", integer(640)},
                                          {"input_height", integer(480)},
                                          {"nms_threshold", real(0.5)},
                                          {"score_threshold", real(0.25)}})},
                 {"classes", sql::Value(sql::Array{std::move(classes)})}});
}

const sql::Value& room() {
  static const sql::Value r = [] {
    std::vector<sql::Value> cameras;
    for (int i = 0; i < 10; ++i) cameras.push_back(camera(i));
    return object({{"name", text("Room one")}, {"cameras", sql::Value(sql::Array{std::move(cameras)})}});
  }();
  return r;
}

void collect(benchmark::State& state, bool walk) {
  const sql::Value& record = room();
  for (auto _ : state) {
    std::vector<sql::Value> results;
    std::uint64_t used = 0;
    for (int i = 0; i < kCopies; ++i) {
      sql::Value answer = record;
      if (walk && !sql::built_size_add(used, answer, 0, kBudget)) state.SkipWithError("past the budget");
      results.push_back(std::move(answer));
    }
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * kCopies);
}

void Collect_Bare(benchmark::State& state) { collect(state, false); }
void Collect_Walk(benchmark::State& state) { collect(state, true); }
void Collect_Account(benchmark::State& state) {
  const rt::MemoryAccount account(kBudget);
  collect(state, false);
}

BENCHMARK(Collect_Bare);
BENCHMARK(Collect_Walk);
BENCHMARK(Collect_Account);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The engine's heap policy (the router chooses it when it opens its store), so that no
  // benchmark pays page faults the others do not.
  tolvane::rt::retain_freed_memory();
  {
    // The heap grows to the copies' size once, here: the first benchmark would pay its page faults.
    std::vector<tolvane::sql::Value> warm(kCopies, room());
  }
  RatioReporter reporter("Account / floor", "_Account", {"_Bare", "_Walk"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  return 0;
}
