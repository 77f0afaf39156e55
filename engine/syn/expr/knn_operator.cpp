/*
 * Reads the MATCHES and KNN operators together with the data written inside them. knn_operator
 * tries the angle form and then the bar form from the same input; both share knn_body for the
 * contents and knn_result for the finished operator. They differ in commitment: the angle form can
 * always back out, so that "<" remains usable as a comparison, while the bar form cuts after its
 * opening.
 */
#include "engine/syn/expr/knn_operator.h"

#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "engine/sql/ast/distance.h"
#include "engine/sql/ast/operator.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/number_literal.h"

namespace tolvane::syn {
namespace {

struct DistanceName {
  std::string_view word;
  sql::Distance distance;
};

// MINKOWSKI stands apart: it carries its order.
const std::array<DistanceName, 6> kPlainDistances = {{
    {"CHEBYSHEV", sql::Distance::Chebyshev{}},
    {"COSINE", sql::Distance::Cosine{}},
    {"EUCLIDEAN", sql::Distance::Euclidean{}},
    {"HAMMING", sql::Distance::Hamming{}},
    {"JACCARD", sql::Distance::Jaccard{}},
    {"MANHATTAN", sql::Distance::Manhattan{}},
}};


// k and the optional distance, as they stand inside both forms.
struct KnnBody {
  std::uint32_t k;
  std::optional<sql::Distance> distance;
};

// For "3,COSINE>" this reads 3, then ",COSINE", and leaves ">" to the caller. An unknown name
// after the comma is left unread with its comma, so the caller's closing tag is what misses.
Outcome<KnnBody> knn_body(Input in) {
  auto [after_k, k] = PARSE(unsigned_integer32(in));
  auto [rest, distance] = PARSE(knn_distance_suffix(after_k));
  return success(rest, KnnBody{k, std::move(distance)});
}

Outcome<sql::Operator> knn_result(Input rest, KnnBody body) {
  return success(rest, sql::Operator(sql::Operator::Knn{body.k, std::move(body.distance)}));
}

Outcome<sql::Operator> knn_angle_form(Input in) {
  Input at = in;
  if (auto word = tag_no_case(in, "knn"); word.has_value()) at = word->rest;
  auto [after_open, open] = PARSE(tag(at, "<"));
  (void)open;
  // No cut here: in "<3 AND" the number is read but ">" is missing, and the text must still be
  // open to a comparison. "<|3|>" also misses here, at the "|", which gives the bar form its turn.
  auto [after_body, body] = PARSE(knn_body(after_open));
  auto [rest, close] = PARSE(tag(after_body, ">"));
  (void)close;
  return knn_result(rest, std::move(body));
}

Outcome<sql::Operator> knn_bar_form(Input in) {
  auto [after_open, open] = PARSE(tag(in, "<|"));
  (void)open;
  auto [after_body, body] = PARSE(cut(knn_body(after_open)));
  auto [rest, close] = PARSE(cut(tag(after_body, "|>")));
  (void)close;
  return knn_result(rest, std::move(body));
}

}  // namespace

Outcome<sql::Distance> minkowski_distance(Input in) {
  auto [after_word, word] = PARSE(word_no_case(in, "MINKOWSKI"));
  (void)word;
  auto [after_space, space] = PARSE(required_space(after_word));
  (void)space;
  auto [rest, order] = PARSE(unsigned_integer32(after_space));
  // The order is widened to a signed 64-bit integer, which holds every unsigned 32-bit value
  // exactly.
  return success(rest, sql::Distance(sql::Distance::Minkowski{sql::Number(std::int64_t{order})}));
}

Outcome<std::uint32_t> unsigned_integer32(Input in) {
  auto r = unsigned_integer(in);
  if (!r.has_value()) return pass(std::move(r).error());
  // 4294967295 is accepted and 4294967296 is a miss, reported at the first digit.
  if (r->value > std::numeric_limits<std::uint32_t>::max()) return plain(in);
  return success(r->rest, static_cast<std::uint32_t>(r->value));
}

Outcome<sql::Operator> match_operator(Input in) {
  auto [after_at, at] = PARSE(tag(in, "@"));
  (void)at;
  std::optional<std::uint8_t> reference;
  Input rest = after_at;
  // Digits while the value stays within 0..255; a longer run leaves digits before the closing "@",
  // which then fails below.
  unsigned value = 0;
  std::size_t digits = 0;
  // For "@256@" the loop takes 2 and 25, stops because 256 is over 255, and leaves "6@", so the
  // failure is at the 6. Checking before storing keeps `value` within a byte for the cast below.
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    const unsigned next = value * 10 + static_cast<unsigned>(rest[digits] - '0');
    if (next > 255) break;
    value = next;
    ++digits;
  }
  // Tests the digit count, not the value, so "@0@" carries reference 0 while "@@" carries none.
  if (digits > 0) reference = static_cast<std::uint8_t>(value);
  rest = rest.substr(digits);
  if (!rest.starts_with('@')) return failure(ParseError::Plain{rest});
  return success(rest.substr(1), sql::Operator(sql::Operator::Matches{reference}));
}

Outcome<sql::Operator> knn_operator(Input in) {
  auto angle = knn_angle_form(in);
  if (angle.has_value() || angle.error().is_failure()) return angle;
  auto bar = knn_bar_form(in);
  if (bar.has_value() || bar.error().is_failure()) return bar;
  // Misses from inside either form are dropped for one at the operator's start.
  return plain(in);
}

Outcome<sql::Distance> knn_distance(Input in) {
  for (const DistanceName& d : kPlainDistances) {
    if (auto r = word_no_case(in, d.word); r.has_value()) return success(r->rest, d.distance);
  }
  auto mink = minkowski_distance(in);
  // A MINKOWSKI without its order is a recoverable miss, so PEARSON is still tried and its miss is
  // the one returned.
  if (mink.has_value() || mink.error().is_failure()) return mink;
  auto [rest, word] = PARSE(word_no_case(in, "PEARSON"));
  (void)word;
  return success(rest, sql::Distance(sql::Distance::Pearson{}));
}

Outcome<std::optional<sql::Distance>> knn_distance_suffix(Input in) {
  if (!in.starts_with(',')) return success(in, std::optional<sql::Distance>{});
  auto d = knn_distance(in.substr(1));
  if (d.has_value()) return success(d->rest, std::optional<sql::Distance>(std::move(d->value)));
  if (d.error().is_failure()) return pass(std::move(d).error());
  // Returns `in` with the comma still in front, so a caller does not lose text that it may need to
  // report.
  return success(in, std::optional<sql::Distance>{});
}

}  // namespace tolvane::syn
