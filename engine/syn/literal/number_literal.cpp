#include "engine/syn/literal/number_literal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "engine/sql/value/decimal.h"
#include "engine/sql/value/number.h"
#include "engine/syn/frame/choice.h"
#include "engine/syn/lex/literal_ending.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace number_forms {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits_from(Input in, std::size_t at) {
  std::size_t n = at;
  while (n < in.size() && is_digit(in[n])) ++n;
  return n - at;
}

// The digits of `text` (an optional sign, then digits only) as a signed 64-bit number.
std::expected<std::int64_t, IntErrorKind> to_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::unexpected(IntErrorKind::Empty);
  // Accumulate toward the negative side, which holds one more value.
  std::int64_t v = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::unexpected(IntErrorKind::InvalidDigit);
    const int d = c - '0';
    if (v < (std::numeric_limits<std::int64_t>::min() + d) / 10)
      return std::unexpected(negative ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow);
    v = v * 10 - d;
  }
  if (negative) return v;
  if (v == std::numeric_limits<std::int64_t>::min()) return std::unexpected(IntErrorKind::PosOverflow);
  return -v;
}

// A float from a literal text already known to have the number shape. A magnitude beyond the
// binary64 range is an infinity, one below it a zero, as the text's nearest value would be.
std::expected<double, FloatErrorKind> to_f64(std::string_view text) {
  if (text.empty()) return std::unexpected(FloatErrorKind::Empty);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Which side of the range: the decimal exponent of the first significant digit.
    const std::size_t e_at = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e_at);
    std::int64_t exponent = 0;
    if (e_at != std::string_view::npos) {
      std::string_view ex = text.substr(e_at + 1);
      const bool ex_negative = ex.starts_with('-');
      if (ex.starts_with('-') || ex.starts_with('+')) ex.remove_prefix(1);
      for (const char c : ex) {
        exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
      }
      if (ex_negative) exponent = -exponent;
    }
    const std::size_t dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    const std::size_t lead = whole.find_first_not_of('0');
    std::int64_t magnitude = 0;
    if (lead != std::string_view::npos) {
      magnitude = static_cast<std::int64_t>(whole.size() - lead);
    } else if (dot != std::string_view::npos) {
      const std::string_view fraction = mantissa.substr(dot + 1);
      const std::size_t first = fraction.find_first_not_of('0');
      magnitude = first == std::string_view::npos ? -1'000'000'000 : -static_cast<std::int64_t>(first);
    }
    v = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(FloatErrorKind::Invalid);
  }
  return negative ? -v : v;
}

struct Shape {
  std::size_t length = 0;   // bytes of the literal text
  bool fractional = false;  // holds "."
  bool exponent = false;    // holds "e" or "E"
};

// The literal text at the start of the input: sign, mantissa, optional exponent.
Outcome<Shape> number_shape(Input in) {
  Shape s;
  std::size_t at = 0;
  if (!in.empty() && (in[0] == '+' || in[0] == '-')) ++at;
  const std::size_t whole = digits_from(in, at);
  if (whole > 0) {
    at += whole;
    if (at < in.size() && in[at] == '.') {
      s.fractional = true;
      ++at;
      at += digits_from(in, at);
    }
  } else {
    if (at >= in.size() || in[at] != '.') return plain(in);
    const std::size_t fraction = digits_from(in, at + 1);
    if (fraction == 0) return plain(in);
    s.fractional = true;
    at += 1 + fraction;
  }
  if (at < in.size() && (in[at] == 'e' || in[at] == 'E')) {
    s.exponent = true;
    ++at;
    if (at < in.size() && (in[at] == '+' || in[at] == '-')) ++at;
    const std::size_t ex = digits_from(in, at);
    if (ex == 0) return failure(ParseError::Plain{in.substr(at)});
    at += ex;
  }
  s.length = at;
  return success(in.substr(at), s);
}

enum class Suffix : std::uint8_t { None, Float, Decimal };

constexpr std::array<ChoiceRow<int>, 2> kSuffixes = {{{"f", 1}, {"dec", 2}}};
constexpr std::array<ChoiceRow<int>, 2> kSigns = {{{"-", 0}, {"+", 1}}};

}  // namespace number_forms
}  // namespace

Outcome<int> number_suffix(Input in) { return tag_choice<int>(in, number_forms::kSuffixes); }

Outcome<int> number_sign(Input in) { return tag_choice<int>(in, number_forms::kSigns); }

Outcome<sql::Number> number_literal(Input in) {
  auto [after_text, shape] = PARSE(number_forms::number_shape(in));
  const Input text = in.substr(0, shape.length);
  number_forms::Suffix suffix = number_forms::Suffix::None;
  Input rest = after_text;
  if (auto s = number_suffix(rest); s.has_value()) {
    suffix = s->value == 1 ? number_forms::Suffix::Float : number_forms::Suffix::Decimal;
    rest = s->rest;
  }
  auto ending = number_ending(rest);
  if (!ending.has_value()) return pass(std::move(ending).error());

  if (suffix == number_forms::Suffix::Decimal) {
    auto d = shape.exponent ? sql::Decimal::from_scientific(text) : sql::Decimal::from_str(text);
    if (!d.has_value()) return failure(ParseError::BadDecimal{text, d.error()});
    return success(rest, sql::Number(*d));
  }
  if (suffix == number_forms::Suffix::Float || shape.fractional || shape.exponent) {
    auto f = number_forms::to_f64(text);
    if (!f.has_value()) return failure(ParseError::BadFloat{text, f.error()});
    return success(rest, sql::Number(*f));
  }
  auto i = number_forms::to_i64(text);
  if (!i.has_value()) return failure(ParseError::BadInteger{text, i.error()});
  return success(rest, sql::Number(*i));
}

Outcome<std::uint64_t> unsigned_integer(Input in) {
  const std::size_t n = number_forms::digits_from(in, 0);
  if (n == 0) return plain(in);
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto d = static_cast<std::uint64_t>(in[i] - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return plain(in);
    v = v * 10 + d;
  }
  return success(in.substr(n), v);
}

Outcome<std::int64_t> signed_integer(Input in) {
  // The sign stays in the text handed to to_i64, so the most negative value is reachable.
  const std::size_t at = number_sign(in).has_value() ? 1 : 0;
  const std::size_t n = number_forms::digits_from(in, at);
  if (n == 0) return plain(in);
  auto v = number_forms::to_i64(in.substr(0, at + n));
  if (!v.has_value()) return plain(in);
  return success(in.substr(at + n), *v);
}

}  // namespace tolvane::syn
