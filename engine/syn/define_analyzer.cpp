// DEFINE ANALYZER: a name, then COMMENT, FILTERS and TOKENIZERS in any order.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/sql/statements/define/analyzer.h"
#include "engine/syn/combinators.h"
#include "engine/syn/definition_clause.h"
#include "engine/syn/define_kinds.h"
#include "engine/syn/delimiter.h"
#include "engine/syn/grammar.h"
#include "engine/syn/ident.h"
#include "engine/syn/keyword.h"
#include "engine/syn/separator.h"
#include "engine/syn/space.h"

namespace tolvane::syn {
namespace {

// Hint text returned as a failure once SNOWBALL is matched, so the statement ends there instead of
// the keyword being reported as an unknown filter.
constexpr std::string_view kSnowballPending = "SNOWBALL filters are not parsed yet";

// The position in kNames is cast straight to sql::Tokenizer, so the array order and the enumerator
// values must stay in step: "CLASS" is found at i = 2 and becomes the enumerator with value 2. No
// name begins another, so the order does not affect which one matches.
Outcome<sql::Tokenizer> tokenizer_name(Input in) {
  constexpr std::array<std::string_view, 4> kNames = {"BLANK", "CAMEL", "CLASS", "PUNCT"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (auto r = tag_no_case(in, kNames[i]); r.has_value()) return success(r->rest, static_cast<sql::Tokenizer>(i));
  }
  // A recoverable miss here; the cut around the TOKENIZERS list turns it into a failure.
  return plain(in);
}

// One or more ASCII digits as an unsigned 16-bit number; none, or above 65535: a recoverable
// Plain at the start.
Outcome<std::uint16_t> unsigned_integer_16(Input in) {
  std::uint32_t v = 0;
  std::size_t n = 0;
  while (n < in.size() && in[n] >= '0' && in[n] <= '9') {
    v = v * 10 + static_cast<std::uint32_t>(in[n] - '0');
    // Tested after each digit, so v is at most 65535 before the next step and v * 10 + 9 stays far
    // inside 32 bits however long the digit run is. "65536" is refused at its last digit, where
    // 6553 becomes 65536; leading zeros are harmless, "007" gives 7.
    if (v > 65535) return plain(in);
    ++n;
  }
  if (n == 0) return plain(in);
  return success(in.substr(n), static_cast<std::uint16_t>(v));
}

// "(" min "," max ")" directly after an n-gram keyword, all under cut.
Outcome<std::pair<std::uint16_t, std::uint16_t>> gram_bounds(Input in) {
  // The keyword has already settled which filter this is, so a missing parenthesis, number or
  // comma ends the parse rather than letting another alternative be tried.
  auto [a, open] = PARSE(cut(open_paren(in)));
  (void)open;
  auto [b, min] = PARSE(cut(unsigned_integer_16(a)));
  auto [c, sep] = PARSE(cut(comma_sep(b)));
  (void)sep;
  auto [d, max] = PARSE(cut(unsigned_integer_16(c)));
  auto [rest, close] = PARSE(cut(close_paren(d)));
  (void)close;
  return success(rest, std::pair{min, max});
}

// The six keywords start with different letters, so at most one branch can match and their order
// is free. A miss on UPPERCASE, the last one tried, is the error for an unknown filter.
Outcome<sql::Filter> analyzer_filter(Input in) {
  if (auto r = tag_no_case(in, "ASCII"); r.has_value()) return success(r->rest, sql::Filter{sql::Filter::Ascii{}});
  if (auto r = tag_no_case(in, "EDGENGRAM"); r.has_value()) {
    auto [rest, b] = PARSE(gram_bounds(r->rest));
    return success(rest, sql::Filter{sql::Filter::EdgeNgram{b.first, b.second}});
  }
  if (auto r = tag_no_case(in, "LOWERCASE"); r.has_value()) {
    return success(r->rest, sql::Filter{sql::Filter::Lowercase{}});
  }
  if (auto r = tag_no_case(in, "NGRAM"); r.has_value()) {
    auto [rest, b] = PARSE(gram_bounds(r->rest));
    return success(rest, sql::Filter{sql::Filter::Ngram{b.first, b.second}});
  }
  // The stemming languages' names and codes are not read yet: a clear failure, never a guess.
  if (auto r = tag_no_case(in, "SNOWBALL"); r.has_value()) return failure(ParseError::Hint{r->rest, kSnowballPending});
  auto [rest, kw] = PARSE(tag_no_case(in, "UPPERCASE"));
  (void)kw;
  return success(rest, sql::Filter{sql::Filter::Uppercase{}});
}

}  // namespace

// Until ANALYZER and its space are read a miss is recoverable, which lets define_statement treat
// this kind as not matching; from the name on, errors end the parse.
Outcome<sql::DefineAnalyzerStatement> define_analyzer(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "ANALYZER"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [pos, name] = PARSE(cut(ident(at)));
  sql::DefineAnalyzerStatement out;
  out.name = std::move(name);
  auto comment = [](Input i) { return comment_clause(i, true); };
  auto filters = [](Input i) -> Outcome<std::vector<sql::Filter>> {
    auto [at2, head] = PARSE(clause_keyword(i, "FILTERS"));
    (void)head;
    // The cut covers the whole list: after FILTERS an empty list or an unknown filter is a
    // failure, not a clause that is absent.
    return cut(separated_list1(at2, analyzer_filter, comma_sep));
  };
  auto tokenizers = [](Input i) -> Outcome<std::vector<sql::Tokenizer>> {
    auto [at2, head] = PARSE(clause_keyword(i, "TOKENIZERS"));
    (void)head;
    return cut(separated_list1(at2, tokenizer_name, comma_sep));
  };
  // Each successful take short-circuits the condition, and the empty body starts again from the
  // comment clause; that is what allows the clauses in any order. The loop stops when none of the
  // three is taken.
  ClauseLoop loop{pos, std::nullopt};
  while (loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); }) ||
         loop.take(filters, [&](std::vector<sql::Filter> f) { out.filters = std::move(f); }) ||
         loop.take(tokenizers, [&](std::vector<sql::Tokenizer> t) { out.tokenizers = std::move(t); })) {
  }
  // Must come before the end check, or a broken clause would be reported as a bad statement ending
  // instead of by its own error.
  if (loop.fault) return pass(std::move(*loop.fault));
  auto [rest, end] = PARSE(definition_end(loop.pos, "one of FUNCTION, FILTERS, TOKENIZERS, or COMMENT"));
  (void)end;
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
