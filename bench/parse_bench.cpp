// Parse throughput in bytes of query text per second over a fixed corpus of statements.
//   ParseQuery    the query entry (parse_query) over the whole corpus, one text per statement
//   LexicalScan   the frame's primitives alone: white space and comments, keywords, words,
//                 separators and delimiters, the floor under every grammar rule
//   RenderError   rendering a parse error against a long multi-line text
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> statements = {
      "SELECT * FROM person WHERE age > 18 AND name != 'Oaken' ORDER BY name LIMIT 10 START 20;",
      "SELECT count() AS total, math::sum(amount) FROM order GROUP BY customer;",
      "CREATE person:oaken SET name = 'Oaken', company = 'Tolvane', skills = ['Rust', 'Go'];",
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(ParseQuery);

// Splits a text into the frame's tokens; returns their number.
std::size_t scan(std::string_view in) {
  using namespace tolvane::syn;
  std::size_t tokens = 0;
  for (;;) {
    in = optional_space(in);
    if (in.empty()) return tokens;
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

void LexicalScan(benchmark::State& state) {
  std::string all;
  for (const auto& s : corpus()) all += s + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(scan(all));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(LexicalScan);

void RenderError(benchmark::State& state) {
  std::string all;
  for (int i = 0; i < 20; ++i)
    for (const auto& s : corpus()) all += s + "\r\n";
  const tolvane::syn::Input at = std::string_view(all).substr(all.size() - 10);
  for (auto _ : state) {
    auto r = tolvane::syn::parse_error_render(tolvane::syn::ParseError::Plain{at}, all);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(RenderError);

}  // namespace
