// Parse throughput in bytes of query text per second over a fixed corpus of statements.
//   ParseQuery    the query entry (parse_query) over the whole corpus, one text per statement
//   LexicalScan   the frame's primitives alone: white space and comments, keywords, words,
//                 separators and delimiters, the floor under every grammar rule
//   RenderError   rendering a parse error against a long multi-line text
//   PrepareSqlite SQLite's prepare (parse, name resolution and code generation) of statements of
//                 the same shapes in its own language, over tables made for them
// It ends with the query entry's bytes per second over SQLite's prepare.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/character.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/lex/ident_chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/frame/render.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"

namespace {

// Built once, on the first call, and handed out by reference, so ParseQuery, LexicalScan and
// RenderError all work from the same texts. Adding or changing a text shifts the figures of all
// three rows.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> statements = {
      "SELECT * FROM person WHERE age > 18 AND name != 'Oaken' ORDER BY name LIMIT 10 START 20;",
      "SELECT count() AS total, math::sum(amount) FROM order GROUP BY customer;",
      "CREATE person:oaken SET name = 'Oaken', company = 'Tolvane', skills = ['wiring', 'optics'];",
      "UPDATE person SET age += 1 WHERE birthday = time::now() RETURN AFTER;",
      "DELETE camera WHERE room = room:kitchen /* stale */ RETURN NONE;",
      "INSERT INTO product (name, price) VALUES ('apple', 1.2), ('pear', 0.8);",
      "RELATE person:one->likes->person:two SET at = d'2024-01-01T00:00:00Z';",
      "DEFINE TABLE room SCHEMAFULL PERMISSIONS FOR select FULL, FOR create NONE;",
      "DEFINE FIELD name ON room TYPE string ASSERT string::len($value) > 0;",
      "DEFINE INDEX room_name ON room FIELDS name UNIQUE;",
      "LET $rooms = (SELECT id, cameras FROM room WHERE active = true);",
      "IF $rooms THEN (RETURN $rooms) ELSE (THROW 'no rooms') END;",
      "FOR $r IN $rooms { UPDATE $r SET seen = true; };",
      "BEGIN TRANSACTION; CREATE counter:one SET n = 0; COMMIT TRANSACTION;",
      "-- a line comment\n# another\nSELECT { a: 1, b: [1, 2, { c: 3 }] } FROM ONLY thing:1;",
      "INFO FOR DB; USE NS tolvane_ns DB tolvane_db; SLEEP 100ms;",
  };
  return statements;
}

// The bytes one pass over the corpus reads, counted without any separators, since ParseQuery hands
// over each text by itself.
std::size_t corpus_bytes() {
  std::size_t n = 0;
  for (const auto& s : corpus()) n += s.size();
  return n;
}

void ParseQuery(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& text : corpus()) {
      auto r = tolvane::syn::parse_query(text);
      benchmark::DoNotOptimize(r);
    }
  }
  // One iteration parses the whole corpus, so the total is iterations times the corpus size. This
  // call is also what gives the row its bytes_per_second counter, which RateReporter looks up for
  // the closing ratio.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(ParseQuery);

// Splits a text into the frame's tokens; returns their number.
std::size_t scan(std::string_view in) {
  using namespace tolvane::syn;
  std::size_t tokens = 0;
  for (;;) {
    in = optional_space(in);
    // Tested after the white space is skipped, so trailing blanks and comments add no token, and
    // the any_char fallback below has at least one character to take before its result is
    // dereferenced.
    if (in.empty()) return tokens;
    // Counted before the branches because whichever one matches takes exactly one token: "LIMIT
    // 10" adds two, one for each pass of the loop.
    ++tokens;
    if (auto k = tag_no_case(in, "SELECT")) {
      in = k->rest;
    } else if (auto w = word_chars(in)) {
      in = w->rest;
    } else if (auto s = statement_separator(in)) {
      in = s->rest;
    } else if (auto c = comma_sep(in)) {
      in = c->rest;
    } else {
      in = any_char(in)->rest;
    }
  }
}

// Joins the corpus into one text before the timing starts, a newline after each statement. The
// byte count is therefore that of the joined text, 16 more than corpus_bytes() for the 16
// statements.
void LexicalScan(benchmark::State& state) {
  std::string all;
  for (const auto& s : corpus()) all += s + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(scan(all));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(LexicalScan);

void RenderError(benchmark::State& state) {
  std::string all;
  // Twenty rounds of 16 texts make 320 texts. One text holds two bare newlines of its own, so a
  // round has 18 line breaks and the whole 360, with "\r\n" and "\n" mixed.
  for (int i = 0; i < 20; ++i)
    for (const auto& s : corpus()) all += s + "\r\n";
  // A view into `all` itself, not a copy, so `all` must stay unchanged while it is in use. The
  // last ten bytes are "P 100ms;" and the "\r\n", which puts the error inside SLEEP on the last
  // line of text.
  const tolvane::syn::Input at = std::string_view(all).substr(all.size() - 10);
  for (auto _ : state) {
    auto r = tolvane::syn::parse_error_render(tolvane::syn::ParseError::Plain{at}, all);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(RenderError);

// The same shapes in SQLite's language, each one text to prepare.
const std::vector<std::string>& sqlite_corpus() {
  // These are compiled against the schema in PrepareSqlite, so a table or column used here must
  // exist there. The reverse holds for room_new, room_named and the index room_name: preparing a
  // CREATE of a name already taken fails.
  static const std::vector<std::string> statements = {
      "SELECT * FROM person WHERE age > 18 AND name != 'Oaken' ORDER BY name LIMIT 10 OFFSET 20;",
      "SELECT count(*) AS total, sum(amount) FROM orders GROUP BY customer;",
      "INSERT INTO person (id, name, company, skills) VALUES ('oaken', 'Oaken', 'Tolvane', json_array('knots', 'ropes'));",
      "UPDATE person SET age = age + 1 WHERE birthday = datetime('now') RETURNING *;",
      "DELETE FROM camera WHERE room = 'room:kitchen' /* stale */;",
      "INSERT INTO product (name, price) VALUES ('apple', 1.2), ('pear', 0.8);",
      "INSERT INTO likes (src, dst, at) VALUES ('person:one', 'person:two', '2024-01-01T00:00:00Z');",
      "CREATE TABLE room_new (id TEXT PRIMARY KEY, name TEXT NOT NULL, active INTEGER DEFAULT 0);",
      "CREATE TABLE room_named (name TEXT CHECK (length(name) > 0));",
      "CREATE UNIQUE INDEX room_name ON room (name);",
      "SELECT id, cameras FROM room WHERE active = 1;",
      "SELECT CASE WHEN count(*) > 0 THEN 'rooms' ELSE 'no rooms' END FROM room;",
      "UPDATE room SET seen = 1 WHERE id IN (SELECT id FROM room WHERE active = 1);",
      "BEGIN TRANSACTION; INSERT INTO counter (id, n) VALUES ('one', 0); COMMIT TRANSACTION;",
      "-- a line comment\nSELECT json_object('a', 1, 'b', json_array(1, 2, json_object('c', 3))) FROM thing WHERE id = 1;",
      "PRAGMA table_info(room); SELECT name FROM sqlite_schema;",
  };
  return statements;
}

// Kept apart from corpus_bytes() because the two corpora differ in length, and each rate must
// count the text its own parser read.
std::size_t sqlite_corpus_bytes() {
  std::size_t n = 0;
  for (const auto& s : sqlite_corpus()) n += s.size();
  return n;
}

void PrepareSqlite(benchmark::State& state) {
  sqlite3* lite = nullptr;
  sqlite3_open(":memory:", &lite);
  const char* schema =
      "CREATE TABLE person (id TEXT PRIMARY KEY, name TEXT, age INTEGER, company TEXT, skills TEXT, birthday TEXT);"
      "CREATE TABLE orders (customer TEXT, amount REAL);"
      "CREATE TABLE camera (id TEXT PRIMARY KEY, room TEXT);"
      "CREATE TABLE product (name TEXT, price REAL);"
      "CREATE TABLE likes (src TEXT, dst TEXT, at TEXT);"
      "CREATE TABLE room (id TEXT PRIMARY KEY, name TEXT, cameras TEXT, active INTEGER, seen INTEGER);"
      "CREATE TABLE counter (id TEXT PRIMARY KEY, n INTEGER);"
      "CREATE TABLE thing (id INTEGER PRIMARY KEY);";
  if (sqlite3_exec(lite, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is handed over before the close.
    state.SkipWithError(sqlite3_errmsg(lite));
    sqlite3_close(lite);
    return;
  }
  for (auto _ : state) {
    for (const auto& text : sqlite_corpus()) {
      const char* at = text.c_str();
      const char* end = at + text.size();
      // One prepare compiles only the first statement and sets `tail` just past it. The text with
      // BEGIN, INSERT and COMMIT thus takes three rounds, and the loop ends when `at` reaches the
      // closing end.
      while (at < end) {  // every statement of the text, as the query entry parses them all
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(lite, at, static_cast<int>(end - at), &st, &tail) != SQLITE_OK) {
          state.SkipWithError(sqlite3_errmsg(lite));
          break;
        }
        benchmark::DoNotOptimize(st);
        // The statement is never stepped, so BEGIN opens no transaction and CREATE TABLE makes no
        // table, which lets the next iteration prepare the same texts against an unchanged schema.
        sqlite3_finalize(st);
        at = tail;
      }
    }
  }
  sqlite3_close(lite);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sqlite_corpus_bytes()));
}
BENCHMARK(PrepareSqlite);

// The console's report, keeping each run's bytes per second for the ratio at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const auto rate = r.counters.find("bytes_per_second");
      // Skips aggregate rows and failed runs. Under repetitions a later run overwrites the earlier
      // one of the same name, so the last rate stays.
      if (r.run_type == Run::RT_Iteration && !r.error_occurred && rate != r.counters.end())
        rates_[r.benchmark_name()] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio() const {
    const auto ours = rates_.find("ParseQuery");
    const auto lite = rates_.find("PrepareSqlite");
    // Prints nothing when a filter or an error left either row out, and avoids dividing by zero.
    // Rates of 150 and 50 million would print 3.00x.
    if (ours == rates_.end() || lite == rates_.end() || lite->second <= 0) return;
    std::printf("\nParseQuery / PrepareSqlite (bytes per second): %.2fx\n", ours->second / lite->second);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, which fills the reporter's rates through ReportRuns.
  reporter.print_ratio();
  benchmark::Shutdown();
  return 0;
}
