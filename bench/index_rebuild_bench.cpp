// DEFINE INDEX over a filled table against the writes of its records, in one run. Each record
// `note:i` holds about 30 bytes of text: words drawn (seeded) from a vocabulary of 4 096. Per
// record count (the argument):
//
//   Search_Writes   one FOR statement writing every record (one transaction), no index yet: the floor
//   Search_Rebuild  DEFINE INDEX ... SEARCH ANALYZER ... BM25 HIGHLIGHTS over those records
//   Mtree_Writes    one CREATE per record holding a vector of 8 numbers as well
//   Mtree_Rebuild   DEFINE INDEX ... MTREE DIMENSION 8 over those records
//
// Each iteration starts on a store of its own, filled untimed for the rebuilds. Beside the time
// each row reports `peak_MiB`, the process's resident high-water mark during the timed work (reset
// before it through /proc/self/clear_refs), and `before_MiB`, what was resident when it began. It
// ends with "Rebuild / writes", the rebuild's real time over the writes'.
//
//   ./build/bench/index_rebuild_bench --benchmark_filter=/60000
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_query_store.h"
#include "bench/process_memory.h"
#include "bench/ratio_reporter.h"
#include "engine/sql/text/display.h"

namespace tolvane::bench_index_rebuild {
namespace {

using bench::mib;
using bench::reset_peak;
using bench::status_kib;

constexpr std::size_t kVocabulary = 4096;
constexpr std::size_t kTextBytes = 30;
constexpr std::int64_t kPerRun = 1000;  // CREATE statements per query text

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    static constexpr const char* kSyllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "si", "to", "vu", "ze",
                                                 "bar", "den", "fol", "gim", "hus", "jor"};
    std::vector<std::string> out;
    std::mt19937 draw(17);
    std::uniform_int_distribution<std::size_t> syllable(0, std::size(kSyllables) - 1);
    std::uniform_int_distribution<int> count(2, 3);
    while (out.size() < kVocabulary) {
      std::string word;
      for (int n = count(draw); n > 0; --n) word += kSyllables[syllable(draw)];
      out.push_back(word + std::to_string(out.size() % 97));
    }
    return out;
  }();
  return words;
}

// About kTextBytes of words, the same for the same seed.
std::string note_text(std::mt19937& draw) {
  std::uniform_int_distribution<std::size_t> pick(0, kVocabulary - 1);
  std::string text;
  while (true) {
    const std::string& word = vocabulary()[pick(draw)];
    if (!text.empty() && text.size() + 1 + word.size() > kTextBytes) return text;
    if (!text.empty()) text += ' ';
    text += word;
  }
}

bool answered(const Result<sql::Value>& r, benchmark::State& state, const char* what) {
  if (r) return true;
  state.SkipWithError(fmt::format("{}: {}", what, r.error().to_string()).c_str());
  return false;
}

// The records, CREATE by CREATE; `vectors` adds each record's vector.
bool write_notes(bench::BenchQueryStore& store, std::int64_t records, bool vectors, benchmark::State& state) {
  std::mt19937 draw(29);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  for (std::int64_t from = 0; from < records; from += kPerRun) {
    std::string text;
    for (std::int64_t i = from; i < std::min(records, from + kPerRun); ++i) {
      std::string point;
      if (vectors) {
        for (int d = 0; d < 8; ++d) point += fmt::format("{}{:.4f}", d == 0 ? "" : ", ", coordinate(draw));
        point = fmt::format(", point = [{}]", point);
      }
      text += fmt::format("CREATE note:{} SET text = '{}'{} RETURN NONE;\n", i, note_text(draw), point);
    }
    if (!answered(store.run(text), state, "create")) return false;
  }
  return true;
}

// The records' text as one FOR statement over their fields (the same records write_notes makes):
// the whole table written by one statement in one transaction, as the rebuild writes its index.
std::string notes_statement(std::int64_t records) {
  std::mt19937 draw(29);
  std::string text = "FOR $r IN [";
  for (std::int64_t i = 0; i < records; ++i) text += fmt::format("{}{{ id: {}, text: '{}' }}", i == 0 ? "" : ", ", i, note_text(draw));
  text += "] { CREATE note CONTENT $r RETURN NONE; };";
  return text;
}

struct Timed {
  std::uint64_t before_kib = 0;
  std::uint64_t peak_kib = 0;
};

void report(benchmark::State& state, const Timed& t) {
  state.counters["before_MiB"] = mib(t.before_kib);
  state.counters["peak_MiB"] = mib(t.peak_kib);
}

constexpr const char* kAnalyzer = "DEFINE ANALYZER simple TOKENIZERS blank,class FILTERS lowercase;";
constexpr const char* kSearchIndex = "DEFINE INDEX note_text ON note FIELDS text SEARCH ANALYZER simple BM25 HIGHLIGHTS;";
constexpr const char* kMtreeIndex = "DEFINE INDEX note_point ON note FIELDS point MTREE DIMENSION 8 DIST EUCLIDEAN;";

// Each run on a store of its own with the analyzer defined: `prepare` untimed, then `timed` timed
// with the memory it peaks at, then `check` untimed; one that fails ends the bench.
template <class Prepare, class Work, class Check>
void runs(benchmark::State& state, Prepare prepare, Work timed, Check check) {
  Timed t;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<bench::BenchQueryStore>();
    if (!answered(store->run(kAnalyzer), state, "analyzer")) return;
    if (!prepare(*store)) return;
    t.before_kib = status_kib("VmRSS");
    reset_peak();
    state.ResumeTiming();
    if (!timed(*store)) return;
    state.PauseTiming();
    t.peak_kib = status_kib("VmHWM");
    if (!check(*store)) return;
    store.reset();
    state.ResumeTiming();
  }
  report(state, t);
}

void writes(benchmark::State& state, bool vectors) {
  const std::int64_t records = state.range(0);
  const auto nothing = [](bench::BenchQueryStore&) { return true; };
  runs(
      state, nothing,
      [&](bench::BenchQueryStore& store) { return write_notes(store, records, vectors, state); }, nothing);
}

// The statement's text is made untimed; its parse and run are timed. The check counts the records.
void one_statement_writes(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  const std::string statement = notes_statement(records);
  const std::string count = "SELECT VALUE count() FROM note GROUP ALL";
  runs(
      state, [](bench::BenchQueryStore&) { return true; },
      [&](bench::BenchQueryStore& store) { return answered(store.run(statement), state, "for"); },
      [&](bench::BenchQueryStore& store) {
        auto counted = store.run(count);
        if (!answered(counted, state, "count")) return false;
        if (sql::display(*counted) != fmt::format("[{}]", records)) state.SkipWithError("the statement wrote another count");
        return true;
      });
}

void rebuild(benchmark::State& state, bool vectors, const char* index, const char* check) {
  const std::int64_t records = state.range(0);
  runs(
      state, [&](bench::BenchQueryStore& store) { return write_notes(store, records, vectors, state); },
      [&](bench::BenchQueryStore& store) { return answered(store.run(index), state, "define index"); },
      [&](bench::BenchQueryStore& store) {
        // The index answers: not timed, only checked.
        auto found = store.run(check);
        if (!answered(found, state, "check")) return false;
        if (sql::display(*found) == "[]") state.SkipWithError("the index found nothing");
        return true;
      });
}

std::string search_check() { return fmt::format("SELECT VALUE id FROM note WHERE text @@ '{}' LIMIT 1", vocabulary()[0]); }

void Search_Writes(benchmark::State& state) { one_statement_writes(state); }
void Search_Rebuild(benchmark::State& state) {
  static const std::string check = search_check();
  rebuild(state, false, kSearchIndex, check.c_str());
}
void Mtree_Writes(benchmark::State& state) { writes(state, true); }
void Mtree_Rebuild(benchmark::State& state) {
  rebuild(state, true, kMtreeIndex, "SELECT VALUE id FROM note WHERE point <|1|> [0, 0, 0, 0, 0, 0, 0, 0]");
}

BENCHMARK(Search_Writes)->Arg(10'000)->Arg(60'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Search_Rebuild)->Arg(10'000)->Arg(60'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Mtree_Writes)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Mtree_Rebuild)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane::bench_index_rebuild

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter("Rebuild / writes", "_Rebuild", {"_Writes"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
