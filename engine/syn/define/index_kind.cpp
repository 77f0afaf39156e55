/*
 * Turns the kind part of an index definition into an sql::Index, trying UNIQUE, then SEARCH, then
 * MTREE. The SEARCH and MTREE rules walk their options in a fixed order, handing the position left
 * by one option to the next; an absent option leaves the position alone and stores a default.
 * Required parts are wrapped in a cut so that their misses are final, while optional ones go
 * through opt. BM25 parameters take a path of their own: float32_number finds where the number
 * ends, and nearest_float converts exactly that text.
 */
#include "engine/syn/define/index_kind.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/sql/ast/distance.h"
#include "engine/sql/ast/idioms.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/number.h"
#include "engine/syn/expr/knn_operator.h"
#include "engine/syn/frame/choice.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/number_literal.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace index_kind_parts {

constexpr std::uint32_t kDefaultOrder = 100;
constexpr std::uint32_t kDefaultCache = 100;
constexpr std::uint16_t kDefaultCapacity = 40;
constexpr float kDefaultK1 = 1.2f;
constexpr float kDefaultB = 0.75f;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the digit run that starts at `at`. The bound is tested before the character, so a
// start at the end of the input gives 0, which float32_number relies on for a text such as "1.".
std::size_t digits_at(Input in, std::size_t at) {
  std::size_t n = 0;
  while (at + n < in.size() && is_digit(in[at + n])) ++n;
  return n;
}

// The nearest float to a text the number grammar accepted. Out of the float range: infinity or
// zero with the text's sign, never an error (and never an out-of-range conversion).
float nearest_float(std::string_view text) {
  const bool negative = text.starts_with('-');
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);  // from_chars takes no "+"
  float f = 0;
  const auto fr = std::from_chars(digits.data(), digits.data() + digits.size(), f);
  // from_chars reports too large and too small with the same error and leaves f unset, so the
  // double below is needed to tell them apart. "1e40" fits a double, exceeds the float maximum of
  // about 3.4e38 and becomes infinity.
  if (fr.ec == std::errc{}) return f;
  double d = 0;
  const auto dr = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (dr.ec == std::errc{}) {
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
      return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    // Within the float's upper limit the cast is defined, and values too small for a float round
    // to zero with their sign: "1e-50" ends as 0.
    return static_cast<float>(d);
  }
  // Beyond even the double range: the exponent's sign tells overflow from underflow.
  const auto e = digits.find_first_of("eE");
  // "1e-400" has a minus after the exponent mark and becomes 0; "-1e400" has none and becomes
  // negative infinity.
  const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
  if (tiny) return negative ? -0.0f : 0.0f;
  return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
}

// After "SEARCH" / "MTREE" and their space, a recoverable miss is final.
template <class T>
Outcome<T> committed(Outcome<T> r) {
  return cut(std::move(r));
}

// Both misses are recoverable. Callers choose the severity: search_kind and mtree_kind use it bare
// to see whether they apply at all, and spaced_part leaves the choice to its own caller.
Outcome<Unit> keyword_then_space(Input in, std::string_view keyword) {
  auto [after, kw] = PARSE(word_no_case(in, keyword));
  (void)kw;
  return required_space(after);
}

// An optional part: a recoverable miss anywhere leaves nothing read.
template <class F>
auto optional_part(Input in, F&& rule) -> Outcome<std::optional<rule_value_t<F>>> {
  return opt(in, std::forward<F>(rule));
}

Outcome<sql::Index> unique_kind(Input in) {
  auto [rest, kw] = PARSE(word_no_case(in, "UNIQUE"));
  (void)kw;
  return success_assigned(rest, sql::Index{sql::Index::Uniq{}});
}

Outcome<sql::Index> search_kind(Input in) {
  auto [head, h] = PARSE(keyword_then_space(in, "SEARCH"));
  (void)h;
  sql::SearchParams p;
  // The analyzer used when the ANALYZER part is absent.
  p.az = sql::Ident{"like"};
  Input pos = head;
  // If ANALYZER does not match, its error is dropped and pos stays at the start of the options, so
  // the scoring clause reports whatever stands there.
  if (auto az = keyword_then_space(pos, "ANALYZER"); az.has_value()) {
    auto [after_name, name] = PARSE(committed(ident(az->rest)));
    // Consumed here because scoring_clause expects VS or BM25 right at its start, with no leading
    // space.
    auto [after_space, s] = PARSE(committed(required_space(after_name)));
    (void)s;
    p.az = std::move(name);
    pos = after_space;
  }
  // Scoring has no default: SEARCH without VS or BM25 is a final error.
  auto [after_sc, sc] = PARSE(committed(scoring_clause(pos)));
  p.sc = std::move(sc);
  pos = after_sc;
  // The eight options in their one order; each absent one is the default.
  struct Option {
    std::string_view keyword;
    // A pointer to member, so that one loop can fill the eight fields from the table.
    std::uint32_t sql::SearchParams::*field;
  };
  static constexpr std::array<Option, 8> kOptions = {{
      {"DOC_IDS_ORDER", &sql::SearchParams::doc_ids_order},
      {"DOC_LENGTHS_ORDER", &sql::SearchParams::doc_lengths_order},
      {"POSTINGS_ORDER", &sql::SearchParams::postings_order},
      {"TERMS_ORDER", &sql::SearchParams::terms_order},
      {"DOC_IDS_CACHE", &sql::SearchParams::doc_ids_cache},
      {"DOC_LENGTHS_CACHE", &sql::SearchParams::doc_lengths_cache},
      {"POSTINGS_CACHE", &sql::SearchParams::postings_cache},
      {"TERMS_CACHE", &sql::SearchParams::terms_cache},
  }};
  // The table is walked once and never backwards. For "TERMS_ORDER 5 POSTINGS_ORDER 7" the
  // postings step finds nothing and stores 100, the terms step stores 5, and " POSTINGS_ORDER 7"
  // stays unread for the caller.
  for (const Option& o : kOptions) {
    auto [after, value] = PARSE(optional_keyword_number(pos, o.keyword));
    // The keyword's ending picks the default, so a new row whose name does not end in ORDER gets
    // the cache default.
    p.*o.field = value.value_or(o.keyword.ends_with("ORDER") ? kDefaultOrder : kDefaultCache);
    pos = after;
  }
  const auto hl = highlights_flag(pos);
  p.hl = hl.value;
  return success_assigned(hl.rest, sql::Index{std::move(p)});
}

// optional_space, `keyword`, required_space, then `rule`; used for the optional MTREE parts.
template <class F>
auto spaced_part(Input in, std::string_view keyword, F&& rule) -> rule_outcome_t<F> {
  auto [at, h] = PARSE(keyword_then_space(optional_space(in), keyword));
  (void)h;
  // The rule's result goes back as it is, without a cut: mtree_kind makes DIMENSION final with
  // committed and lets DIST and TYPE be absent through optional_part.
  return rule(at);
}

Outcome<sql::Index> mtree_kind(Input in) {
  auto [head, h] = PARSE(keyword_then_space(in, "MTREE"));
  (void)h;
  sql::MTreeParams p;
  // Fixed here; a DIST part is stored in `distance` below and does not change this field.
  p._distance = sql::Distance1::Euclidean{};
  // The one required part. A missing keyword, a missing number and a number above 65535 are all
  // final, because committed covers the whole of spaced_part.
  auto [after_dim, dim] = PARSE(committed(spaced_part(head, "DIMENSION", unsigned_integer16)));
  p.dimension = dim;
  Input pos = after_dim;

  auto [after_dist, dist] =
      PARSE(optional_part(pos, [](Input i) { return spaced_part(i, "DIST", mtree_distance); }));
  p.distance = dist ? std::move(*dist) : sql::Distance(sql::Distance::Euclidean{});
  pos = after_dist;

  auto [after_type, type] =
      PARSE(optional_part(pos, [](Input i) { return spaced_part(i, "TYPE", vector_type_keyword); }));
  p.vector_type = type.value_or(sql::VectorType::F64);
  pos = after_type;

  // Unlike DIST and TYPE, CAPACITY needs a space before it.
  auto capacity = [](Input i) -> Outcome<std::uint16_t> {
    auto [at, s] = PARSE(required_space(i));
    (void)s;
    auto [num_at, h2] = PARSE(keyword_then_space(at, "CAPACITY"));
    (void)h2;
    return unsigned_integer16(num_at);
  };
  // A number that does not fit counts as no CAPACITY at all: "CAPACITY 70000" stores 40 and leaves
  // the text unread, so it is the caller that meets it.
  auto [after_cap, cap] = PARSE(optional_part(pos, capacity));
  p.capacity = cap.value_or(kDefaultCapacity);
  pos = after_cap;

  // The three options chain through a1, a2 and a3, so their order is fixed. Unlike CAPACITY, a
  // keyword followed by no valid number is a final error here.
  auto [a1, doc_ids_order] = PARSE(optional_keyword_number(pos, "DOC_IDS_ORDER"));
  auto [a2, doc_ids_cache] = PARSE(optional_keyword_number(a1, "DOC_IDS_CACHE"));
  auto [a3, mtree_cache] = PARSE(optional_keyword_number(a2, "MTREE_CACHE"));
  p.doc_ids_order = doc_ids_order.value_or(kDefaultOrder);
  p.doc_ids_cache = doc_ids_cache.value_or(kDefaultCache);
  p.mtree_cache = mtree_cache.value_or(kDefaultCache);
  return success_assigned(a3, sql::Index{std::move(p)});
}

Outcome<sql::Scoring> bm25_with_parameters(Input in) {
  auto [after_kw, kw] = PARSE(word_no_case(in, "BM25"));
  (void)kw;
  // Still recoverable, so that BM25 without a parenthesis falls through to the bare form in
  // scoring_clause. From the next line on cut prevents that, since the bare form would accept
  // "BM25" and hide the real error inside the parentheses.
  auto [a, opened] = PARSE(open_paren(after_kw));
  auto [b, k1] = PARSE(cut(float32_number(a)));
  auto [c, sep] = PARSE(cut(comma_sep(b)));
  (void)sep;
  auto [d, bv] = PARSE(cut(float32_number(c)));
  auto close = close_paren(d);
  if (!close.has_value()) return failure(ParseError::UnclosedDelimiter{opened, close.error().error.position()});
  return success_assigned(close->rest, sql::Scoring{sql::Scoring::Bm{k1, bv}});
}

}  // namespace index_kind_parts
}  // namespace

Outcome<sql::Index> index_kind(Input in) {
  return alt(in, index_kind_parts::unique_kind, index_kind_parts::search_kind, index_kind_parts::mtree_kind);
}

Outcome<sql::Idioms> index_columns(Input in) {
  auto [rest, idioms] = PARSE(separated_list1(in, local_idiom, comma_sep));
  return success(rest, sql::Idioms{std::move(idioms)});
}

Outcome<sql::Scoring> scoring_clause(Input in) {
  auto vs = [](Input i) -> Outcome<sql::Scoring> {
    auto [rest, kw] = PARSE(word_no_case(i, "VS"));
    (void)kw;
    return success_assigned(rest, sql::Scoring{sql::Scoring::Vs{}});
  };
  auto bm25 = [](Input i) -> Outcome<sql::Scoring> {
    auto [rest, kw] = PARSE(word_no_case(i, "BM25"));
    (void)kw;
    return success_assigned(rest,
                            sql::Scoring{sql::Scoring::Bm{index_kind_parts::kDefaultK1, index_kind_parts::kDefaultB}});
  };
  // The form with parameters must come before the bare one: tried first, bare BM25 would match
  // "BM25(1.2,0.75)", store the defaults and leave the parenthesis unread.
  return alt(in, vs, index_kind_parts::bm25_with_parameters, bm25);
}

// n counts the characters accepted so far. For "1.5e-3" it goes to 3 after the fraction, to 5
// after the mark and its sign, and to 6 at the end.
Outcome<float> float32_number(Input in) {
  std::size_t n = 0;
  if (n < in.size() && (in[n] == '+' || in[n] == '-')) ++n;
  const std::size_t whole = index_kind_parts::digits_at(in, n);
  // With digits before the point, digits after it are optional, so "1." is read whole. Without
  // them the point needs at least one digit after it: ".5" is a number and "." alone is a
  // recoverable miss.
  if (whole > 0) {
    n += whole;
    if (n < in.size() && in[n] == '.') {
      ++n;
      n += index_kind_parts::digits_at(in, n);
    }
  } else {
    if (n >= in.size() || in[n] != '.') return plain(in.substr(n));
    const std::size_t frac = index_kind_parts::digits_at(in, n + 1);
    if (frac == 0) return plain(in.substr(n + 1));
    n += 1 + frac;
  }
  if (n < in.size() && (in[n] == 'e' || in[n] == 'E')) {
    ++n;
    if (n < in.size() && (in[n] == '+' || in[n] == '-')) ++n;
    const std::size_t exp = index_kind_parts::digits_at(in, n);
    // A failure and not a miss: "1e" is not read as 1 with the "e" left over.
    if (exp == 0) return failure(ParseError::Plain{in.substr(n)});
    n += exp;
  }
  return success(in.substr(n), index_kind_parts::nearest_float(in.substr(0, n)));
}

Outcome<sql::Distance> mtree_distance(Input in) {
  static const std::array<ChoiceRow<sql::Distance>, 3> kRows = {{
      {"EUCLIDEAN", sql::Distance::Euclidean{}},
      {"COSINE", sql::Distance::Cosine{}},
      {"MANHATTAN", sql::Distance::Manhattan{}},
  }};
  auto words = keyword_choice<sql::Distance>(in, kRows);
  if (words.has_value()) return words;
  return minkowski_distance(in);
}

Outcome<sql::VectorType> vector_type_keyword(Input in) {
  static constexpr std::array<ChoiceRow<sql::VectorType>, 5> kRows = {{
      {"F64", sql::VectorType::F64},
      {"F32", sql::VectorType::F32},
      {"I64", sql::VectorType::I64},
      {"I32", sql::VectorType::I32},
      {"I16", sql::VectorType::I16},
  }};
  return keyword_choice<sql::VectorType>(in, kRows);
}

Outcome<std::uint32_t> keyword_number(Input in, std::string_view keyword) {
  // Reads the space before the keyword itself, so options can be chained without the caller
  // skipping spaces between them.
  auto [at, h] = PARSE(index_kind_parts::keyword_then_space(optional_space(in), keyword));
  (void)h;
  return cut(unsigned_integer32(at));
}

Outcome<std::optional<std::uint32_t>> optional_keyword_number(Input in, std::string_view keyword) {
  // opt turns only a recoverable miss into an empty value. The cut in keyword_number therefore
  // still comes through, and "TERMS_ORDER x" is an error instead of the default 100.
  return opt(in, [keyword](Input i) { return keyword_number(i, keyword); });
}

Success<bool> highlights_flag(Input in) {
  const Input at = optional_space(in);
  if (auto r = exact_word(at, "HIGHLIGHTS"); r.has_value()) return Success<bool>{r->rest, true};
  // Returns `in` and not `at`, giving back the space, so that a following rule which requires a
  // leading space can still read it.
  return Success<bool>{in, false};
}

Outcome<std::uint16_t> unsigned_integer16(Input in) {
  auto [rest, v] = PARSE(unsigned_integer(in));
  // 65535 is the largest value taken. The error points to the start of the number, and being
  // recoverable it lets the caller decide: final for DIMENSION, absent for CAPACITY.
  if (v > std::numeric_limits<std::uint16_t>::max()) return plain(in);
  return success(rest, static_cast<std::uint16_t>(v));
}

}  // namespace tolvane::syn
