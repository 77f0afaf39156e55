// DEFINE ANALYZER: a name, then COMMENT, FILTERS and TOKENIZERS in any order.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/sql/ast/language_names.h"
#include "engine/sql/ast/statements/define/analyzer.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/define/index_kind.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/word_choices.h"

namespace tolvane::syn {
namespace {

// "(" min "," max ")" directly after an n-gram keyword, all under cut.
Outcome<std::pair<std::uint16_t, std::uint16_t>> gram_bounds(Input in) {
  // The n-gram keyword has already matched, so no other filter can fit and a missing parenthesis
  // is final.
  auto [a, open] = PARSE(cut(open_paren(in)));
  (void)open;
  // The bounds are held as 16-bit unsigned numbers, so neither can exceed 65535.
  auto [b, min] = PARSE(cut(unsigned_integer16(a)));
  auto [c, sep] = PARSE(cut(comma_sep(b)));
  (void)sep;
  auto [d, max] = PARSE(cut(unsigned_integer16(c)));
  auto [rest, close] = PARSE(cut(close_paren(d)));
  (void)close;
  return success(rest, std::pair{min, max});
}

// "(" language ")" directly after SNOWBALL, all under cut.
Outcome<sql::Language> snowball_argument(Input in) {
  auto [a, open] = PARSE(cut(open_paren(in)));
  (void)open;
  // snowball_language itself reports a plain miss for an unknown name; the cut here is what makes
  // it final inside the parentheses.
  auto [b, language] = PARSE(cut(snowball_language(a)));
  auto [rest, close] = PARSE(cut(close_paren(b)));
  (void)close;
  return success(rest, language);
}

}  // namespace

// Tries the languages in enum order, each by its full name and its two codes, and the first match
// wins. The loop index is cast straight to Language, so the enum values must run from 0 to
// kLanguageCount - 1 without gaps.
Outcome<sql::Language> snowball_language(Input in) {
  for (std::size_t i = 0; i < sql::kLanguageCount; ++i) {
    const sql::LanguageNames& l = sql::language_names(static_cast<sql::Language>(i));
    auto r = word_alt3(in, l.name, l.code3, l.code2);
    if (r.has_value()) return success(r->rest, static_cast<sql::Language>(i));
  }
  return plain(in);
}

// Every attempt starts again at the same input, so a keyword that does not match costs nothing and
// the next is tried. UPPERCASE comes last and goes through PARSE, so its miss is the one the
// caller sees when no filter fits.
Outcome<sql::Filter> analyzer_filter(Input in) {
  if (auto r = word_no_case(in, "ASCII"); r.has_value()) return success(r->rest, sql::Filter{sql::Filter::Ascii{}});
  if (auto r = word_no_case(in, "EDGENGRAM"); r.has_value()) {
    // An error in the bounds leaves the function here instead of falling through to the next
    // keyword. EDGENGRAM(2,10) gives EdgeNgram{2, 10}.
    auto [rest, b] = PARSE(gram_bounds(r->rest));
    return success(rest, sql::Filter{sql::Filter::EdgeNgram{b.first, b.second}});
  }
  if (auto r = word_no_case(in, "LOWERCASE"); r.has_value()) {
    return success(r->rest, sql::Filter{sql::Filter::Lowercase{}});
  }
  if (auto r = word_no_case(in, "NGRAM"); r.has_value()) {
    auto [rest, b] = PARSE(gram_bounds(r->rest));
    return success(rest, sql::Filter{sql::Filter::Ngram{b.first, b.second}});
  }
  if (auto r = word_no_case(in, "SNOWBALL"); r.has_value()) {
    auto [rest, language] = PARSE(snowball_argument(r->rest));
    return success(rest, sql::Filter{sql::Filter::Snowball{language}});
  }
  auto [rest, kw] = PARSE(word_no_case(in, "UPPERCASE"));
  (void)kw;
  return success(rest, sql::Filter{sql::Filter::Uppercase{}});
}


Outcome<sql::DefineAnalyzerStatement> define_analyzer(Input in) {
  // No cut on the keyword or the space after it, so input that is another kind of definition can
  // still be tried elsewhere. From the name onwards a miss is final.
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
    // After each comma only a filter may stand: a word that is none is pointed at.
    return separated_list1(at2, [](Input f) { return cut(analyzer_filter(f)); }, comma_sep);
  };
  auto tokenizers = [](Input i) -> Outcome<std::vector<sql::Tokenizer>> {
    auto [at2, head] = PARSE(clause_keyword(i, "TOKENIZERS"));
    (void)head;
    // The cut wraps the whole list, whereas FILTERS puts it on each item. A miss on FILTERS or
    // TOKENIZERS itself stays outside any cut, which lets the loop go on to another clause.
    return cut(separated_list1(at2, tokenizer_keyword, comma_sep));
  };
  ClauseLoop loop{pos, std::nullopt};
  // The work is in the condition: once a take succeeds, the test starts over from COMMENT, which
  // is what allows any order. The setters assign and do not append, so a list is stored as a
  // whole.
  while (loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); }) ||
         loop.take(filters, [&](std::vector<sql::Filter> f) { out.filters = std::move(f); }) ||
         loop.take(tokenizers, [&](std::vector<sql::Tokenizer> t) { out.tokenizers = std::move(t); })) {
  }
  // Has to come before the end check; otherwise an error inside a clause would be replaced by the
  // general message about what may follow.
  if (loop.fault) return pass(std::move(*loop.fault));
  // loop.pos is where the last accepted clause stopped, so leftover text is reported from there.
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, "one of FUNCTION, FILTERS, TOKENIZERS, or COMMENT")));
  (void)end;
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
