/*
 * Turns filter definitions into ready-to-run filters and applies them to tokens. from_definition
 * does the one-time work, such as making a stemmer, and apply_filter then chooses by `kind`. The
 * case, stem and ASCII kinds compute one replacement text and leave it to filter_compare_produced
 * to drop, keep or replace the token; the n-gram kinds cut pieces at character boundaries and
 * return a list. apply_filters chains the filters, so each one works on the output of the one
 * before.
 */
#include "engine/idx/ft/analyzer/analyzer_filter.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <string>
#include <utility>

#include "engine/idx/ft/analyzer/ascii_transliteration.h"
#include "engine/idx/ft/analyzer/unicode_case.h"

namespace tolvane::idx {
namespace {

// Whether `token` is ASCII holding no letter of [first, last]: case filters leave it as it is,
// and nothing needs to be made to see that.
bool filter_ascii_without(std::string_view token, char first, char last) {
  // The cast matters where char is signed: bytes of a multi-byte character would be negative and
  // pass the < 128 test. An empty token passes too, so callers test for that first.
  return std::all_of(token.begin(), token.end(), [&](char c) {
    return static_cast<unsigned char>(c) < 128 && (c < first || c > last);
  });
}

FilterResult filter_compare_produced(std::string_view token, std::string produced) {
  // Tested before equality, so that an empty token is dropped and not reported as unchanged.
  if (produced.empty()) return FilterResult::Ignore{};
  if (produced == token) return FilterResult::Term{Unchanged{}};
  return FilterResult::Term{NewTerm{std::move(produced)}};
}

// The byte offset of every character boundary of `token`, its length last: the grams are cut
// from the token by these.
std::vector<std::size_t> filter_character_bounds(std::string_view token) {
  std::vector<std::size_t> bounds;
  bounds.reserve(token.size() + 1);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(token.data());
  const std::int64_t length = static_cast<std::int64_t>(token.size());
  // U8_FWD_1 moves `at` by one code point and at least one byte, so the loop ends on malformed
  // UTF-8 too. For "hé" the bounds are 0, 1, 3.
  for (std::int64_t at = 0; at < length;) {
    bounds.push_back(static_cast<std::size_t>(at));
    U8_FWD_1(bytes, at, length);
  }
  bounds.push_back(token.size());
  return bounds;
}

FilterResult filter_ngrams(std::string_view token, std::size_t min, std::size_t max) {
  const std::vector<std::size_t> bounds = filter_character_bounds(token);
  // The bounds hold one entry more than there are characters, so n is 0 for an empty token.
  const std::size_t n = bounds.size() - 1;
  if (n < min) return FilterResult::Ignore{};
  FilterResult::Terms out;
  // Every start up to n - min; a gram of no characters is none.
  for (std::size_t s = 0; s + min <= n; ++s) {
    // The cap at n shortens the last starts: for "abcd" with 2 and 3, start 0 gives "ab" and
    // "abc", while start 2 has e = 4 and gives only "cd".
    const std::size_t e = std::min(s + max, n);
    // With min 0, s reaches n, where p starts beyond e and nothing is made. With max below min
    // that holds for every start, so the result is an empty list, not Ignore.
    for (std::size_t p = std::max(s + min, s + 1); p <= e; ++p) {
      if (s == 0 && p == n) {
        out.values.emplace_back(Unchanged{});
      } else {
        out.values.emplace_back(NewTerm{std::string(token.substr(bounds[s], bounds[p] - bounds[s]))});
      }
    }
  }
  return out;
}

FilterResult filter_edge_ngrams(std::string_view token, std::size_t min, std::size_t max) {
  const std::vector<std::size_t> bounds = filter_character_bounds(token);
  const std::size_t n = bounds.size() - 1;
  if (n < min) return FilterResult::Ignore{};
  FilterResult::Terms out;
  // A prefix of no characters is none, unless the token itself is empty.
  for (std::size_t j = (n > 0 ? std::max<std::size_t>(min, 1) : 0); j <= std::min(max, n); ++j) {
    if (j == n) {
      out.values.emplace_back(Unchanged{});
    } else {
      out.values.emplace_back(NewTerm{std::string(token.substr(0, bounds[j]))});
    }
  }
  return out;
}

}  // namespace

Result<AnalyzerFilter> AnalyzerFilter::from_definition(const sql::Filter& filter) {
  // Kinds without bounds keep min and max at 0, so operator== finds two of them equal.
  auto plain = [](Kind kind, std::uint16_t min = 0, std::uint16_t max = 0) {
    AnalyzerFilter out;
    out.kind = kind;
    out.min = min;
    out.max = max;
    return out;
  };
  return std::visit(
      [&plain](const auto& f) -> Result<AnalyzerFilter> {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, sql::Filter::Ascii>) {
          return plain(Kind::Ascii);
        } else if constexpr (std::is_same_v<F, sql::Filter::EdgeNgram>) {
          return plain(Kind::EdgeNgram, f.min, f.max);
        } else if constexpr (std::is_same_v<F, sql::Filter::Lowercase>) {
          return plain(Kind::Lowercase);
        } else if constexpr (std::is_same_v<F, sql::Filter::Ngram>) {
          return plain(Kind::Ngram, f.min, f.max);
        } else if constexpr (std::is_same_v<F, sql::Filter::Snowball>) {
          AnalyzerFilter out = plain(Kind::Stemmer);
          out.stemmer = TRY(SnowballStemmer::make(f.language));
          return out;
        } else {
          // Takes every alternative not named above, so one added to sql::Filter needs its own
          // branch before this.
          return plain(Kind::Uppercase);
        }
      },
      static_cast<const sql::Filter::variant&>(filter));
}

Result<std::optional<std::vector<AnalyzerFilter>>> AnalyzerFilter::from_definition(
    std::optional<std::vector<sql::Filter>> filters) {
  // Absent and empty stay distinct results, though apply_filters changes no token for either.
  if (!filters) return std::optional<std::vector<AnalyzerFilter>>();
  std::vector<AnalyzerFilter> out;
  out.reserve(filters->size());
  for (const sql::Filter& f : *filters) out.push_back(TRY(from_definition(f)));
  return std::optional<std::vector<AnalyzerFilter>>(std::move(out));
}

bool AnalyzerFilter::operator==(const AnalyzerFilter& other) const {
  // Languages are compared, not pointers, so filters holding separate stemmer objects for one
  // language are equal.
  auto language = [](const AnalyzerFilter& f) {
    return f.stemmer ? std::optional<sql::Language>(f.stemmer->language()) : std::nullopt;
  };
  return kind == other.kind && min == other.min && max == other.max && language(*this) == language(other);
}

FilterResult apply_filter(const AnalyzerFilter& filter, std::string_view token) {
  switch (filter.kind) {
    case AnalyzerFilter::Kind::Lowercase:
      // An empty token skips the shortcut, which would keep it, and is dropped by
      // filter_compare_produced.
      if (!token.empty() && filter_ascii_without(token, 'A', 'Z')) return FilterResult::Term{Unchanged{}};
      return filter_compare_produced(token, unicode_lowercase(token));
    case AnalyzerFilter::Kind::Uppercase:
      if (!token.empty() && filter_ascii_without(token, 'a', 'z')) return FilterResult::Term{Unchanged{}};
      return filter_compare_produced(token, unicode_uppercase(token));
    case AnalyzerFilter::Kind::Stemmer: {
      std::string lower = unicode_lowercase(token);
      // Compared with the token as it came in, so a capitalised token always gives a new term.
      if (filter.stemmer) return filter_compare_produced(token, filter.stemmer->stem(lower));
      return filter_compare_produced(token, std::move(lower));
    }
    case AnalyzerFilter::Kind::Ascii:
      return filter_compare_produced(token, ascii_transliterate(token));
    case AnalyzerFilter::Kind::Ngram:
      return filter_ngrams(token, filter.min, filter.max);
    case AnalyzerFilter::Kind::EdgeNgram:
      return filter_edge_ngrams(token, filter.min, filter.max);
  }
  // Reached only when `kind` holds none of the enumerators, as the switch covers all six.
  return FilterResult::Term{Unchanged{}};
}

Result<Tokens> apply_filters(Tokens tokens, const std::optional<std::vector<AnalyzerFilter>>& filters) {
  if (!filters) return tokens;
  // The list is moved into each step and replaced by its result; on an error no partly filtered
  // list is returned.
  for (const AnalyzerFilter& f : *filters) tokens = TRY(tokens_filter(std::move(tokens), f));
  return tokens;
}

}  // namespace tolvane::idx
