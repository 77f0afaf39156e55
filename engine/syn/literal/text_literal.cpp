/*
 * Reads quoted texts and regular expressions, each rule yielding a value with the unread rest, or
 * an error. A plain() miss lets alt try the next alternative, while failure() ends the parse and
 * is used here for refused unicode codes. Decoded texts go through quoted_content, which hands
 * each backslash to the configured escape rule and appends the character it returns. Raw texts and
 * regular expressions share raw_quoted_content, which steps over escapes without decoding them and
 * returns a view of the input. Both content readers miss when a stop character comes first, so the
 * two-quote empty forms are tried before them.
 */
#include "engine/syn/literal/text_literal.h"

#include <optional>

#include "engine/sql/value/regex.h"
#include "engine/sql/value/regex_cache.h"
#include "engine/sql/value/strand.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {

// Each table escapes just its own quote: \" inside single quotes matches no pair here, which makes
// the whole text a miss.
const EscapeTable kSingleQuoteEscapes = {{{U'\\', U'\\'}, {U'\'', U'\''}, {U'/', U'/'}, {U'b', U'\b'},
                                          {U'f', U'\f'}, {U'n', U'\n'}, {U'r', U'\r'}, {U't', U'\t'}}};
const EscapeTable kDoubleQuoteEscapes = {{{U'\\', U'\\'}, {U'"', U'"'}, {U'/', U'/'}, {U'b', U'\b'},
                                          {U'f', U'\f'}, {U'n', U'\n'}, {U'r', U'\r'}, {U't', U'\t'}}};
const EscapeTable kBacktickEscapes = {{{U'\\', U'\\'}, {U'`', U'`'}, {U'/', U'/'}, {U'b', U'\b'},
                                       {U'f', U'\f'}, {U'n', U'\n'}, {U'r', U'\r'}, {U't', U'\t'}}};

namespace {

// Six digits are enough for the highest code point, 10FFFF, and keep the value within 24 bits, so
// the sum cannot overflow.
constexpr std::size_t kBracedMaxDigits = 6;
constexpr std::size_t kFourChars = 4;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that passed is_hex; any other would reach the last line and give a meaningless
// number.
std::uint32_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return static_cast<std::uint32_t>(c - 'A' + 10);
}

// Zero passes this test, so both escape forms check for it themselves.
bool is_scalar(std::uint32_t v) { return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }
bool is_high_surrogate(std::uint32_t v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t v) { return v >= 0xDC00 && v <= 0xDFFF; }

// The next four characters, whatever they are; nullopt when fewer remain.
std::optional<std::string_view> four_chars(Input in) {
  // Characters are counted, not bytes, so the view can be longer than four bytes and callers
  // advance by its size.
  const std::size_t bytes = char_prefix_bytes(in, kFourChars);
  const std::string_view taken = in.substr(0, bytes);
  if (char_count(taken) < kFourChars) return std::nullopt;
  return taken;
}

// The four characters as an unsigned 16-bit hexadecimal number; a "+" may stand first.
std::optional<std::uint32_t> hex16(std::string_view text) {
  // The sign uses up one of the four places: "+041" leaves "041", which is 0x41, the letter A.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : text) {
    if (!is_hex(c)) return std::nullopt;
    v = v * 16 + hex_value(c);
  }
  return v;
}

Outcome<char32_t> braced_escape(Input in) {
  if (!in.starts_with('{')) return plain(in);
  const Input digits = in.substr(1);
  std::size_t n = 0;
  while (n < digits.size() && n < kBracedMaxDigits && is_hex(digits[n])) ++n;
  if (n == 0) return plain(digits);
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v * 16 + hex_value(digits[i]);
  // The closing brace is looked for first: "\u{1234567}" is not braced (six digits, then no
  // brace) and goes on to the four-character form.
  const Input after = digits.substr(n);
  if (!after.starts_with('}')) return plain(after);
  // The miss becomes final only once the closing brace is seen; the error stands at that brace,
  // just after the digits.
  if (v == 0 || !is_scalar(v)) return failure(ParseError::BadUnicodeEscape{after});
  return success(after.substr(1), static_cast<char32_t>(v));
}

Outcome<char32_t> four_char_escape(Input in) {
  const auto first = four_chars(in);
  if (!first) return plain(in);
  const Input after_first = in.substr(first->size());
  const auto high = hex16(*first);
  if (!high) return failure(ParseError::BadUnicodeEscape{after_first});
  // This must come before the is_scalar test, which would refuse the first half of every valid
  // pair.
  if (is_high_surrogate(*high)) {
    if (!after_first.starts_with("\\u")) return plain(after_first);
    const Input low_in = after_first.substr(2);
    const auto second = four_chars(low_in);
    if (!second) return plain(low_in);
    const Input after_second = low_in.substr(second->size());
    const auto low = hex16(*second);
    if (!low || !is_low_surrogate(*low)) return failure(ParseError::BadUnicodeEscape{after_second});
    // Each half carries ten bits: D83D gives 3D shifted to F400, DE00 gives 200, and with 10000
    // added the sum is 1F600.
    const std::uint32_t cp = 0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00);
    return success(after_second, static_cast<char32_t>(cp));
  }
  // High surrogates have been dealt with above, so what is refused here is zero or a lone low
  // surrogate.
  if (*high == 0 || !is_scalar(*high)) return failure(ParseError::BadUnicodeEscape{after_first});
  return success(after_first, static_cast<char32_t>(*high));
}

// s? then the two quotes of an empty text.
Outcome<std::string> empty_text(Input in, std::string_view quotes) {
  const Input at = in.starts_with('s') ? in.substr(1) : in;
  auto [rest, q] = PARSE(tag(at, quotes));
  (void)q;
  return success(rest, std::string());
}

// s? then a quote, the content and the same quote.
Outcome<std::string> quoted_text(Input in, char quote, const EscapeTable& escapes) {
  const Input at = in.starts_with('s') ? in.substr(1) : in;
  if (!at.starts_with(quote)) return plain(at);
  auto [rest, text] = PARSE(quoted_content(at.substr(1), QuotedContent{quote, &escapes, strand_escape}));
  // The content reader also succeeds at the end of input or at a NUL, so this check is what
  // rejects unterminated texts and raw NULs.
  if (!rest.starts_with(quote)) return plain(rest);
  return success(rest.substr(1), std::move(text));
}

// One quote character, the raw content up to it, the same character.
Outcome<std::string_view> raw_quoted(Input in, std::string_view stops) {
  // The first stop character doubles as the quote, so the order inside the stop sets below
  // matters.
  const char quote = stops[0];
  if (!in.starts_with(quote)) return plain(in);
  auto [rest, text] = PARSE(raw_quoted_content(in.substr(1), stops));
  if (!rest.starts_with(quote)) return plain(rest);
  return success(rest.substr(1), text);
}

// The explicit length keeps the NUL in the set; a view built from the pointer alone would end
// before it.
constexpr std::string_view kSingleStops("'\\\0", 3);
constexpr std::string_view kDoubleStops("\"\\\0", 3);
constexpr std::string_view kBacktickStops("`\\\0", 3);
constexpr std::string_view kRegexStops("/\\", 2);

}  // namespace

Outcome<char32_t> escape_pair(Input in, EscapePair pair) {
  if (in.empty()) return plain(in);
  // A whole character is decoded and compared, so a pair may start with one that takes several
  // bytes.
  const DecodedChar c = decode_char(in);
  if (c.cp != pair.first) return plain(in);
  return success(in.substr(c.len), pair.second);
}

Outcome<char32_t> unicode_escape(Input in) { return alt(in, braced_escape, four_char_escape); }

Outcome<char32_t> strand_escape(Input in, const EscapeTable& escapes) {
  if (in.starts_with('u')) {
    auto r = unicode_escape(in.substr(1));
    // A recoverable miss falls through to the table; since no table here has a pair for "u", it
    // ends as a miss at the "u".
    if (r.has_value() || r.error().is_failure()) return r;
  }
  for (const EscapePair& pair : escapes) {
    auto r = escape_pair(in, pair);
    if (r.has_value()) return r;
  }
  return plain(in);
}

Outcome<std::string> quoted_content(Input in, const QuotedContent& config) {
  const char stops_buf[3] = {config.quote, '\\', '\0'};
  const std::string_view stops(stops_buf, 3);
  std::string out;
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::size_t stop = in.find_first_of(stops, pos);
    // No stop character is left, so the text is unterminated; the content is still returned and
    // the caller finds the quote missing.
    if (stop == std::string_view::npos) {
      out.append(in.substr(pos));
      return success(in.substr(in.size()), std::move(out));
    }
    out.append(in.substr(pos, stop - pos));
    pos = stop;
    if (in[pos] == '\\') {
      const Input after = in.substr(pos + 1);
      if (after.empty()) return plain(in.substr(pos));
      auto e = config.escape(after, *config.escapes);
      if (!e.has_value()) return pass(std::move(e).error());
      append_utf8(out, e->value);
      // The escape's rest is a suffix of the input, so the sizes give the new position: for a\nb'
      // of five characters, two remain and reading goes on at 3.
      pos = in.size() - e->rest.size();
      continue;
    }
    // A stop at the very start means empty content or a leading NUL. A leading escape does not end
    // up here, because it has already moved pos.
    if (pos == 0) return plain(in);
    return success(in.substr(pos), std::move(out));
  }
  // Reached when the input is empty or ends right after an escape.
  return success(in.substr(pos), std::move(out));
}

Outcome<std::string> strand_raw(Input in) {
  // When all alternatives miss, the last one's error is reported, so an unclosed double-quoted
  // text is placed at its end but a single-quoted one at its start.
  return alt(
      in, [](Input i) { return empty_text(i, "''"); }, [](Input i) { return empty_text(i, "\"\""); },
      [](Input i) { return quoted_text(i, '\'', kSingleQuoteEscapes); },
      [](Input i) { return quoted_text(i, '"', kDoubleQuoteEscapes); });
}

Outcome<sql::Strand> strand_literal(Input in) {
  return expect_as("a strand", map(in, strand_raw, [](std::string s) { return sql::Strand{std::move(s)}; }));
}

Outcome<std::string_view> raw_quoted_content(Input in, std::string_view stops) {
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::size_t stop = in.find_first_of(stops, pos);
    if (stop == std::string_view::npos) return success(in.substr(in.size()), in);
    pos = stop;
    if (in[pos] == '\\') {
      const Input after = in.substr(pos + 1);
      if (after.empty()) return plain(in);
      // Stepping over the whole escaped character keeps an escaped quote from ending the content:
      // a\/b/ stops at the second slash.
      pos += 1 + decode_char(after).len;
      continue;
    }
    if (pos == 0) return plain(in);
    break;
  }
  return success(in.substr(pos), in.substr(0, pos));
}

// The empty forms cover just ' and ", so two backticks with nothing between them are a miss.
Outcome<std::string_view> quoted_text_raw(Input in) {
  return alt(
      in, [](Input i) { return map(i, [](Input j) { return tag(j, "''"); }, [](std::string_view) { return std::string_view(); }); },
      [](Input i) { return map(i, [](Input j) { return tag(j, "\"\""); }, [](std::string_view) { return std::string_view(); }); },
      [](Input i) { return raw_quoted(i, kSingleStops); }, [](Input i) { return raw_quoted(i, kDoubleStops); },
      [](Input i) { return raw_quoted(i, kBacktickStops); });
}

Outcome<sql::Regex> regex_literal(Input in) {
  if (!in.starts_with('/')) return plain(in);
  const Input content_in = in.substr(1);
  auto [rest, content] = PARSE(raw_quoted_content(content_in, kRegexStops));
  if (!rest.starts_with('/')) return plain(rest);
  auto compiled = sql::regex_from_text(content);
  // A pattern that fails to compile is reported at its first character, not at the closing slash.
  // An empty pattern never gets this far, because the content reader has already missed.
  if (!compiled.has_value()) return plain(content_in);
  return success(rest.substr(1), std::move(*compiled));
}

}  // namespace tolvane::syn
