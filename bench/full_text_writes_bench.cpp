// Writes into a table with a SEARCH index against the same writes into a table without one, in one
// run. Each record `note:i` holds ten words (seeded) from a vocabulary of 2 000. Per record count
// (the argument), `_Search` with `DEFINE INDEX … SEARCH ANALYZER … BM25`, `_Plain`
// without:
//
//   Statement_*  one FOR statement creating every record (one transaction)
//   Single_*     one CREATE statement per record, in query texts of 1 000 statements; beside the time
//                `first_ms` and `last_ms`, the first and the last 1 000 statements
//   Transaction_* one BEGIN … COMMIT of one CREATE statement per record, in one query text
//   Update_*     one UPDATE of every record's text (its words with "ka" changed), the table filled untimed
//   UpdateWhere_* the same UPDATE … WHERE n >= 0 (each record holds n), under the process's budget
//                (second argument 0) or one of that many MiB
//   Delete_*     one DELETE … WHERE true of every record, the table filled untimed
//   SingleUpdate_* 200 UPDATE statements of one record's text each (new seeded words), records
//                spread over the table, the table filled untimed
//   SingleDelete_* 200 DELETE statements of one record each, spread the same way
//   OwnWords_*   one FOR of CREATEs whose records each hold a word of their own (their number)
//                beside seven shared ones, 200 000 and 400 000 under the process's budget, 50 000
//                and 100 000 under 64 MiB (second argument)
//   OwnWordsRebuild_* DEFINE INDEX over such records, 125 000 to 1 000 000 (the plain row counts
//                the records instead)
//
// Each iteration starts on a store of its own. Beside the time each row reports `peak_MiB`, the
// process's resident high-water mark during the timed work (reset before it through
// /proc/self/clear_refs, after the freed heap went back), and `before_MiB`. It ends with the ratios
// "Search / Plain" and the growth in time and in peak memory: of the one statement 20 000 over
// 10 000, 100 000 over 50 000 and 400 000 over 200 000; of UpdateWhere 32 000 over 16 000 and
// 40 000 over 20 000 under each budget; of the single statements the last 1 000 over the first.
// A statement costs what it writes when each growth stays within 2.2x (twice the records, and
// some slack for the trees' depth). The single statements' 20 000 over 10 000, and the 200 single
// UPDATEs' and DELETEs' 80 000 over 10 000, stand each beside its bound and the plain table's own.
//
// With --benchmark_repetitions=N every ratio is taken between the rows' medians. Under callgrind
// with --instr-atstart=no only the timed work is counted (the fill and the count are not).
//
//   taskset -c 13,14 ./build/bench/full_text_writes_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "bench/bench_query_store.h"
#include "bench/process_memory.h"
#include "bench/ratio_reporter.h"
#include "engine/err/within_memory.h"
#include "engine/sql/text/display.h"

namespace tolvane::bench_full_text_writes {
namespace {

using bench::mib;
using bench::reset_peak;
using bench::status_kib;

constexpr std::size_t kVocabulary = 2000;
constexpr std::size_t kWords = 10;
constexpr std::int64_t kPerRun = 1000;  // statements per query text of the single statements

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    static constexpr const char* kSyllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "si", "to", "vu", "ze",
                                                 "bar", "den", "fol", "gim", "hus", "jor"};
    std::vector<std::string> out;
    std::mt19937 draw(17);
    std::uniform_int_distribution<std::size_t> syllable(0, std::size(kSyllables) - 1);
    while (out.size() < kVocabulary) {
      std::string word;
      for (int n = 0; n < 3; ++n) word += kSyllables[syllable(draw)];
      out.push_back(word + std::to_string(out.size() % 89));
    }
    return out;
  }();
  return words;
}

std::string note_text(std::mt19937& draw) {
  std::uniform_int_distribution<std::size_t> pick(0, kVocabulary - 1);
  std::string text;
  for (std::size_t i = 0; i < kWords; ++i) {
    if (i > 0) text += ' ';
    text += vocabulary()[pick(draw)];
  }
  return text;
}

bool answered(const Result<sql::Value>& r, benchmark::State& state, const char* what) {
  if (r) return true;
  state.SkipWithError(fmt::format("{}: {}", what, r.error().to_string()).c_str());
  return false;
}

constexpr const char* kAnalyzer = "DEFINE ANALYZER simple TOKENIZERS blank,class FILTERS lowercase;";
constexpr const char* kSearchIndex = "DEFINE INDEX note_text ON note FIELDS text SEARCH ANALYZER simple BM25;";
constexpr const char* kPlainTable = "DEFINE TABLE note;";

// The records as one FOR statement, `seed` choosing their texts; with `numbered` each holds n: its id.
std::string notes_statement(std::int64_t records, unsigned seed, bool numbered = false) {
  std::mt19937 draw(seed);
  std::string text = "FOR $r IN [";
  for (std::int64_t i = 0; i < records; ++i) {
    const std::string n = numbered ? fmt::format(", n: {}", i) : std::string();
    text += fmt::format("{}{{ id: {}{}, text: '{}' }}", i == 0 ? "" : ", ", i, n, note_text(draw));
  }
  text += "] { CREATE note CONTENT $r RETURN NONE; };";
  return text;
}

// The same records as FOR statements of at most 10 000 records each (one statement over a larger
// table would pass the value budget), in one query text.
std::string notes_fill(std::int64_t records) {
  constexpr std::int64_t kChunk = 10'000;
  std::mt19937 draw(29);
  std::string text;
  for (std::int64_t from = 0; from < records; from += kChunk) {
    text += "FOR $r IN [";
    for (std::int64_t i = from; i < std::min(records, from + kChunk); ++i) {
      text += fmt::format("{}{{ id: {}, text: '{}' }}", i == from ? "" : ", ", i, note_text(draw));
    }
    text += "] { CREATE note CONTENT $r RETURN NONE; };\n";
  }
  return text;
}

// The same records as query texts of kPerRun CREATE statements each.
std::vector<std::string> notes_singles(std::int64_t records) {
  std::mt19937 draw(29);
  std::vector<std::string> out;
  for (std::int64_t from = 0; from < records; from += kPerRun) {
    std::string text;
    for (std::int64_t i = from; i < std::min(records, from + kPerRun); ++i) {
      text += fmt::format("CREATE note:{} SET text = '{}' RETURN NONE;\n", i, note_text(draw));
    }
    out.push_back(std::move(text));
  }
  return out;
}

// The same records as one query text: BEGIN, a CREATE statement each, COMMIT.
std::string notes_transaction(std::int64_t records) {
  std::string text = "BEGIN;\n";
  for (const std::string& run : notes_singles(records)) text += run;
  return text + "COMMIT;\n";
}

// What the ratios after the run read: real seconds and peak MiB per benchmark and argument, one
// entry a repetition (--benchmark_repetitions).
struct Figures {
  double seconds = 0;
  double peak_mib = 0;
  double first_seconds = 0;
  double last_seconds = 0;
};
std::map<std::string, std::vector<Figures>>& figures() {
  static std::map<std::string, std::vector<Figures>> all;
  return all;
}

// The median of one figure over a row's repetitions, so one slow run sways no ratio.
double median_of(const std::vector<Figures>& runs, double Figures::*figure) {
  std::vector<double> values;
  for (const Figures& f : runs) values.push_back(f.*figure);
  return RatioReporter::median(std::move(values));
}

// Each run on a store of its own with the analyzer and the index (or the plain table) defined:
// `prepare` untimed, then `timed` timed with the memory it peaks at, then the count checked.
// `budget_mib`, when above 0, names the row after its budget too.
template <class Prepare, class Work>
void runs(benchmark::State& state, const char* name, bool indexed, std::int64_t expected, Prepare prepare,
          Work timed, std::int64_t budget_mib = 0) {
  Figures f;
  std::uint64_t before_kib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<bench::BenchQueryStore>();
    if (!answered(store->run(std::string(kAnalyzer) + (indexed ? kSearchIndex : kPlainTable)), state, "schema")) return;
    if (!prepare(*store)) return;
    malloc_trim(0);
    before_kib = status_kib("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    CALLGRIND_START_INSTRUMENTATION;
    const bool done = timed(*store, f);
    CALLGRIND_STOP_INSTRUMENTATION;
    if (!done) return;
    state.PauseTiming();
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peak_mib = mib(status_kib("VmHWM"));
    auto counted = store->run("SELECT VALUE count() FROM note GROUP ALL");
    if (!answered(counted, state, "count")) return;
    const std::string want = expected == 0 ? "[]" : fmt::format("[{}]", expected);
    if (sql::display(*counted) != want) state.SkipWithError("the writes left another count");
    store.reset();
    state.ResumeTiming();
  }
  state.counters["before_MiB"] = mib(before_kib);
  state.counters["peak_MiB"] = f.peak_mib;
  if (f.first_seconds > 0) {
    state.counters["first_ms"] = f.first_seconds * 1000;
    state.counters["last_ms"] = f.last_seconds * 1000;
  }
  const std::string budget = budget_mib > 0 ? fmt::format("/{}", budget_mib) : std::string();
  figures()[fmt::format("{}/{}{}", name, state.range(0), budget)].push_back(f);
}

const auto kNothing = [](bench::BenchQueryStore&) { return true; };

void statement(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::string text = notes_statement(records, 29);
  runs(state, name, indexed, records, kNothing, [&](bench::BenchQueryStore& store, Figures&) {
    return answered(store.run(text), state, "for");
  });
}

void singles(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::vector<std::string> texts = notes_singles(records);
  runs(state, name, indexed, records, kNothing, [&](bench::BenchQueryStore& store, Figures& f) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!answered(store.run(texts[i]), state, "create")) return false;
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (i == 0) f.first_seconds = took;
      if (i + 1 == texts.size()) f.last_seconds = took;
    }
    return true;
  });
}

void transaction(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::string text = notes_transaction(records);
  runs(state, name, indexed, records, kNothing, [&](bench::BenchQueryStore& store, Figures&) {
    return answered(store.run(text), state, "transaction");
  });
}

void update(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::string fill = notes_statement(records, 29);
  // Every word holding the syllable "ka" becomes a word of no other record's: terms leave and come.
  const std::string text = "UPDATE note SET text = string::replace(text, 'ka', 'zu') RETURN NONE;";
  runs(
      state, name, indexed, records,
      [&](bench::BenchQueryStore& store) { return answered(store.run(fill), state, "fill"); },
      [&](bench::BenchQueryStore& store, Figures&) { return answered(store.run(text), state, "update"); });
}

// The UPDATE of every record through a WHERE over the table, under the process's budget or one of
// state.range(1) MiB (the statement's account is then that one).
void update_where(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::uint64_t budget = static_cast<std::uint64_t>(state.range(1)) << 20;
  const std::string fill = notes_statement(records, 29, true);
  const std::string text = "UPDATE note SET text = string::replace(text, 'ka', 'zu') WHERE n >= 0 RETURN NONE;";
  runs(
      state, name, indexed, records,
      [&](bench::BenchQueryStore& store) { return answered(store.run(fill), state, "fill"); },
      [&](bench::BenchQueryStore& store, Figures&) {
        if (budget == 0) return answered(store.run(text), state, "update");
        return answered(err::within_budget(budget, [&] { return store.run(text); }), state, "update");
      },
      state.range(1));
}

// One FOR statement of CREATEs whose records each hold a word of their own (their number) among
// shared ones, under the process's budget or one of state.range(1) MiB.
std::string own_words_statement(std::int64_t records) {
  std::string text = "FOR $i IN [";
  for (std::int64_t i = 0; i < records; ++i) text += fmt::format("{}{}", i == 0 ? "" : ",", i);
  return text + "] { CREATE type::thing('note', $i) SET text = 'camera ' + <string> $i + ' room hall north smoke fire alarm' "
                "RETURN NONE; };";
}

void own_words(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::uint64_t budget = static_cast<std::uint64_t>(state.range(1)) << 20;
  const std::string text = own_words_statement(records);
  runs(
      state, name, indexed, records, kNothing,
      [&](bench::BenchQueryStore& store, Figures&) {
        if (budget == 0) return answered(store.run(text), state, "for");
        return answered(err::within_budget(budget, [&] { return store.run(text); }), state, "for");
      },
      state.range(1));
}

// The index's rebuild (DEFINE INDEX) over records each holding a word of their own, filled untimed
// without the index; the plain row times the same records' count instead.
void own_words_rebuild(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  std::string fill;
  for (std::int64_t from = 0; from < records; from += 100'000) {
    std::string list;
    for (std::int64_t i = from; i < std::min(records, from + 100'000); ++i) list += fmt::format("{}{}", i == from ? "" : ",", i);
    fill += "FOR $i IN [" + list +
            "] { CREATE type::thing('note', $i) SET text = 'camera ' + <string> $i + ' room hall north smoke fire alarm' "
            "RETURN NONE; };\n";
  }
  runs(
      state, name, false, records, [&](bench::BenchQueryStore& store) { return answered(store.run(fill), state, "fill"); },
      [&](bench::BenchQueryStore& store, Figures&) {
        if (!indexed) return answered(store.run("SELECT VALUE count() FROM note GROUP ALL"), state, "count");
        return answered(store.run(kSearchIndex), state, "rebuild");
      });
}

void erase(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::string fill = notes_statement(records, 29);
  runs(
      state, name, indexed, 0, [&](bench::BenchQueryStore& store) { return answered(store.run(fill), state, "fill"); },
      [&](bench::BenchQueryStore& store, Figures&) {
        return answered(store.run("DELETE note WHERE true RETURN NONE;"), state, "delete");
      });
}

constexpr std::int64_t kSingleWrites = 200;

// The records the single writes touch: kSingleWrites of them, evenly spread over the table.
std::vector<std::int64_t> spread_records(std::int64_t records) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = 0; i < kSingleWrites; ++i) {
    out.push_back(i * records / kSingleWrites + records / (2 * kSingleWrites));
  }
  return out;
}

void single_updates(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::string fill = notes_fill(records);
  std::mt19937 draw(31);
  std::string text;
  for (const std::int64_t id : spread_records(records)) {
    text += fmt::format("UPDATE note:{} SET text = '{}' RETURN NONE;\n", id, note_text(draw));
  }
  runs(
      state, name, indexed, records,
      [&](bench::BenchQueryStore& store) { return answered(store.run(fill), state, "fill"); },
      [&](bench::BenchQueryStore& store, Figures&) { return answered(store.run(text), state, "updates"); });
}

void single_deletes(benchmark::State& state, const char* name, bool indexed) {
  const std::int64_t records = state.range(0);
  const std::string fill = notes_fill(records);
  std::string text;
  for (const std::int64_t id : spread_records(records)) text += fmt::format("DELETE note:{} RETURN NONE;\n", id);
  runs(
      state, name, indexed, records - kSingleWrites,
      [&](bench::BenchQueryStore& store) { return answered(store.run(fill), state, "fill"); },
      [&](bench::BenchQueryStore& store, Figures&) { return answered(store.run(text), state, "deletes"); });
}

void Statement_Search(benchmark::State& state) { statement(state, "Statement_Search", true); }
void Statement_Plain(benchmark::State& state) { statement(state, "Statement_Plain", false); }
void Single_Search(benchmark::State& state) { singles(state, "Single_Search", true); }
void Single_Plain(benchmark::State& state) { singles(state, "Single_Plain", false); }
void Transaction_Search(benchmark::State& state) { transaction(state, "Transaction_Search", true); }
void Transaction_Plain(benchmark::State& state) { transaction(state, "Transaction_Plain", false); }
void Update_Search(benchmark::State& state) { update(state, "Update_Search", true); }
void Update_Plain(benchmark::State& state) { update(state, "Update_Plain", false); }
void UpdateWhere_Search(benchmark::State& state) { update_where(state, "UpdateWhere_Search", true); }
void UpdateWhere_Plain(benchmark::State& state) { update_where(state, "UpdateWhere_Plain", false); }
void Delete_Search(benchmark::State& state) { erase(state, "Delete_Search", true); }
void Delete_Plain(benchmark::State& state) { erase(state, "Delete_Plain", false); }
void SingleUpdate_Search(benchmark::State& state) { single_updates(state, "SingleUpdate_Search", true); }
void SingleUpdate_Plain(benchmark::State& state) { single_updates(state, "SingleUpdate_Plain", false); }
void SingleDelete_Search(benchmark::State& state) { single_deletes(state, "SingleDelete_Search", true); }
void SingleDelete_Plain(benchmark::State& state) { single_deletes(state, "SingleDelete_Plain", false); }

// The one statement of every size, each twice the one before from 50 000 on.
void OwnWords_Search(benchmark::State& state) { own_words(state, "OwnWords_Search", true); }
void OwnWords_Plain(benchmark::State& state) { own_words(state, "OwnWords_Plain", false); }
void OwnWordsRebuild_Search(benchmark::State& state) { own_words_rebuild(state, "OwnWordsRebuild_Search", true); }
void OwnWordsRebuild_Plain(benchmark::State& state) { own_words_rebuild(state, "OwnWordsRebuild_Plain", false); }

// Records of words of their own: 200 000 and 400 000 under the process's budget, 50 000 and
// 100 000 under 64 MiB.
void own_words_sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : {200'000, 400'000}) b->Args({n, 0});
  for (const std::int64_t n : {50'000, 100'000}) b->Args({n, 64});
}
// The rebuild at each doubling up to 1 000 000.
void own_words_rebuild_sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : {125'000, 250'000, 500'000, 1'000'000}) b->Args({n, 0});
}

void statement_sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : {10'000, 20'000, 50'000, 100'000, 200'000, 400'000}) b->Arg(n);
}
// The UPDATE of every record at 16 000, 32 000, 20 000 and 40 000, under the process's budget and 64 MiB.
void update_where_sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t mib : {0, 64})
    for (const std::int64_t n : {16'000, 32'000, 20'000, 40'000}) b->Args({n, mib});
}

BENCHMARK(Statement_Plain)->Apply(statement_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Statement_Search)->Apply(statement_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnWords_Plain)->Apply(own_words_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnWords_Search)->Apply(own_words_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnWordsRebuild_Plain)->Apply(own_words_rebuild_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnWordsRebuild_Search)->Apply(own_words_rebuild_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Single_Plain)->Arg(10'000)->Arg(20'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Single_Search)->Arg(10'000)->Arg(20'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Transaction_Plain)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Transaction_Search)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Update_Plain)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Update_Search)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateWhere_Plain)->Apply(update_where_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateWhere_Search)->Apply(update_where_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Delete_Plain)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Delete_Search)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleUpdate_Plain)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleUpdate_Search)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleDelete_Plain)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleDelete_Search)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void print_growth() {
  const auto& all = figures();
  const auto seconds = [](const std::vector<Figures>& runs) { return median_of(runs, &Figures::seconds); };
  const auto peak = [](const std::vector<Figures>& runs) { return median_of(runs, &Figures::peak_mib); };
  std::printf("\nGrowth (the larger over the smaller, medians of the repetitions):\n");
  // Each pair: the larger row's key after the name, the smaller's, and what the line calls them.
  const auto growth = [&](const char* name, const std::string& large_key, const std::string& small_key,
                          const std::string& label) {
    const auto small = all.find(fmt::format("{}/{}", name, small_key));
    const auto large = all.find(fmt::format("{}/{}", name, large_key));
    if (small == all.end() || large == all.end() || seconds(small->second) <= 0) return;
    std::printf("  %-19s %-24s time %6.2fx   peak %6.2fx\n", name, label.c_str(),
                seconds(large->second) / seconds(small->second), peak(large->second) / peak(small->second));
  };
  for (const char* name : {"Statement_Plain", "Statement_Search"}) {
    growth(name, "20000", "10000", "20000 vs 10000");
    growth(name, "100000", "50000", "100000 vs 50000");
    growth(name, "400000", "200000", "400000 vs 200000");
  }
  for (const char* name : {"UpdateWhere_Plain", "UpdateWhere_Search"}) {
    for (const char* budget : {"", "/64"}) {
      const std::string at = *budget == 0 ? std::string(" (default)") : std::string(" (64 MiB)");
      growth(name, std::string("32000") + budget, std::string("16000") + budget, "32000 vs 16000" + at);
      growth(name, std::string("40000") + budget, std::string("20000") + budget, "40000 vs 20000" + at);
    }
  }
  for (const char* name : {"OwnWords_Plain", "OwnWords_Search"}) {
    growth(name, "400000", "200000", "400000 vs 200000 (default)");
    growth(name, "100000/64", "50000/64", "100000 vs 50000 (64 MiB)");
  }
  for (const char* name : {"OwnWordsRebuild_Plain", "OwnWordsRebuild_Search"}) {
    growth(name, "250000", "125000", "250000 vs 125000");
    growth(name, "500000", "250000", "500000 vs 250000");
    growth(name, "1000000", "500000", "1000000 vs 500000");
  }
  // Each growth beside the bound it must stay within; the plain table's is the floor beside it.
  struct Growth {
    const char* name;
    int small;
    int large;
    double bound;
  };
  const Growth growths[] = {
      {"Single_Plain", 10000, 20000, 0},        {"Single_Search", 10000, 20000, 2.2},
      {"SingleUpdate_Plain", 10000, 80000, 0},  {"SingleUpdate_Search", 10000, 80000, 1.2},
      {"SingleDelete_Plain", 10000, 80000, 0},  {"SingleDelete_Search", 10000, 80000, 1.2},
  };
  for (const Growth& g : growths) {
    const auto small = all.find(fmt::format("{}/{}", g.name, g.small));
    const auto large = all.find(fmt::format("{}/{}", g.name, g.large));
    if (small == all.end() || large == all.end() || seconds(small->second) <= 0) continue;
    const std::string bound = g.bound > 0 ? fmt::format("   bound {:.1f}x", g.bound) : std::string("   (floor)");
    std::printf("  %-19s %d vs %d   time %6.2fx%s\n", g.name, g.large, g.small,
                seconds(large->second) / seconds(small->second), bound.c_str());
  }
  for (const char* name : {"Single_Plain", "Single_Search"}) {
    const auto run = all.find(fmt::format("{}/10000", name));
    if (run == all.end()) continue;
    const double first = median_of(run->second, &Figures::first_seconds);
    if (first <= 0) continue;
    std::printf("  %-17s last 1000 vs first 1000   time %6.2fx\n", name,
                median_of(run->second, &Figures::last_seconds) / first);
  }
  std::printf("\nPeak memory, Search / Plain (medians of the repetitions):\n");
  for (const auto& [key, runs] : all) {
    const auto cut = key.find("_Search");
    if (cut == std::string::npos) continue;
    const auto plain = all.find(key.substr(0, cut) + "_Plain" + key.substr(cut + 7));
    if (plain == all.end() || peak(plain->second) <= 0) continue;
    std::printf("  %-22s %6.2fx\n", key.c_str(), peak(runs) / peak(plain->second));
  }
}

}  // namespace
}  // namespace tolvane::bench_full_text_writes

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter("Search / Plain", "_Search", {"_Plain"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  tolvane::bench_full_text_writes::print_growth();
  benchmark::Shutdown();
  return 0;
}
