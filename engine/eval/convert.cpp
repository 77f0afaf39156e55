/*
 * Turns a value into the form a kind asks for, or refuses and hands the value back inside the
 * error. convert_to lets kind_walk take the kind apart and call convert_leaf, which picks a
 * converter by the kind's position in its variant; the single-kind entry points use the same
 * converters without the walk. A converter changes a value in place only once it has succeeded,
 * which is what lets a refusal carry the value whole. The results pass through finish, which makes
 * a ConvertTo error of a refusal and lets other errors through; convert_to_string alone builds its
 * result without it. The readers of int, float and uuid text answer nullopt for a text they do not
 * take in full.
 */
#include "engine/eval/convert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/cnf/value_budget.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value_ops/coerce.h"
#include "engine/sql/value_ops/kind_walk.h"
#include "engine/sql/value_ops/number_rules.h"
#include "engine/sql/value_ops/value_utils.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::eval {
namespace {

using sql::KindStep;
using sql::Number;
using sql::Value;

std::unexpected<EngineError> convert_refused(Value from, std::string into) {
  return fail(err::ConvertTo{std::move(from), std::move(into)});
}

// The pointer reaches into `value` and dies when that is overwritten, so the converters below
// build their result before they assign it.
const std::string* text_of(const Value& value) {
  const auto* s = std::get_if<sql::Strand>(&value.variant());
  return s != nullptr ? &s->value : nullptr;
}

// An empty text is not a number, which is how "", a lone sign and "1e" come to be refused. Only
// ASCII digits count, whatever the locale.
bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A whole text of an optional sign and ASCII digits, within 64 bits.
std::optional<std::int64_t> int_text(std::string_view text) {
  // `digits` drops the sign for the check alone. `text` keeps its "-", so the lowest 64-bit value
  // is read directly and not by negating a positive that would not fit.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Refuses "+-1" too, as the second sign is no digit. Past this point `text` is not empty, which
  // the front() below needs.
  if (!all_digits(digits)) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes "-" but not "+"
  std::int64_t out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // A value out of range, such as "9223372036854775808", is refused and not clamped.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// Only `text` is folded, so `lower` must already be in lower case. The cast keeps tolower defined
// for bytes above 127.
bool same_letters(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::ranges::equal(text, lower, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// A whole text of an optional sign, then digits with an optional fraction and exponent ("1.",
// ".5", "2e-3"), or one of the words inf, infinity and nan in any letter case.
std::optional<double> float_text(std::string_view text) {
  // The sign is taken off here and put back at the end, so from_chars sees none. A second sign, as
  // in "+-1", then fails for lack of a digit.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (same_letters(text, "inf") || same_letters(text, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (same_letters(text, "nan"))
    return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  // The grammar is checked here: from_chars takes more (hexadecimal floats, "nan(...)").
  std::size_t i = 0;
  // Counts digits on both sides of the point, so "1." and ".5" pass while "." is refused.
  std::size_t mantissa_digits = 0;
  // The power of ten of the first digit that is not zero, to tell overflow from underflow.
  std::int64_t lead = 0;
  bool seen_lead = false;
  std::int64_t place = 0;  // digits before the point so far, then minus the zeros after it
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (!seen_lead && text[i] != '0') seen_lead = true;
    // Leading zeros are not counted: in "00120" only 1, 2 and 0 are, so `place` ends at 3.
    if (seen_lead) ++place;
    ++mantissa_digits;
    ++i;
  }
  // Three counted digits put the first at 10^2, so "120" gives 2 and "5" gives 0.
  if (seen_lead) lead = place - 1;
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::int64_t after = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++after;
      if (!seen_lead && text[i] != '0') {
        seen_lead = true;
        // The place after the point is the negative power: in "0.005" the 5 is third, so `lead` is
        // -3.
        lead = -after;
      }
      ++mantissa_digits;
      ++i;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    // The increment steps over either sign, but only "-" sets the flag.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    // The rest must be digits and at least one, which refuses "1e", "1e+" and "1e5x" and lets the
    // loop below take each character as a digit.
    if (!all_digits(text.substr(i))) return std::nullopt;
    // The cap keeps a long exponent from overflowing the integer. The exact size no longer matters
    // there, since only the sign of `lead + exponent` is used.
    for (; i < text.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000);
    if (exp_negative) exponent = -exponent;
  }
  // Leftover characters refuse the text: in "0x1p3" reading stops at the "x".
  if (i != text.size()) return std::nullopt;
  double out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
  // from_chars reports too large and too small with the same code and leaves `out` unset, so the
  // decimal position decides: "1e400" has 0 + 400 > 0 and gives infinity, "1e-400" has 0 - 400 and
  // gives zero.
  if (ec == std::errc::result_out_of_range) {
    out = seen_lead && lead + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  // Negating also covers zero and infinity: "-1e400" gives minus infinity, and "-0" gives a
  // negative zero.
  return negative ? -out : out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 32 hex digits, the hyphenated 36-character form, that form in braces, or after "urn:uuid:".
std::optional<sql::Uuid> uuid_text(std::string_view text) {
  // 9 characters of prefix and the 36 of the hyphenated form make 45, so the prefix before 32 bare
  // digits is not accepted.
  if (text.size() == 45 && text.starts_with("urn:uuid:")) text.remove_prefix(9);
  // Likewise 38 is the hyphenated form plus two braces; braces around 32 bare digits are refused.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  const bool hyphens = text.size() == 36;
  if (!hyphens && text.size() != 32) return std::nullopt;
  sql::Uuid out;
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The hyphens must stand at exactly these places. One anywhere else fails as a hex digit, so
    // both forms yield 32 digits and fill 16 bytes.
    if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int d = hex_digit(text[i]);
    if (d < 0) return std::nullopt;
    // The first digit of a pair is the high half: "e2" sets 0xe0, then adds 0x02. The or relies on
    // the bytes of a new Uuid starting at zero.
    out.bytes[nibble / 2] = static_cast<std::uint8_t>(out.bytes[nibble / 2] | (nibble % 2 == 0 ? d << 4 : d));
    ++nibble;
  }
  return out;
}

// Only a decimal has a NaN result replaced by 0; a float that is NaN goes through number_as_float.
double point_coordinate(const Number& n) {
  if (const auto* d = std::get_if<sql::Decimal>(&n)) {
    const double f = d->to_f64();
    return std::isnan(f) ? 0.0 : f;
  }
  return sql::number_as_float(n);
}

// Each converter puts the converted value in place of the given one and answers true, or answers
// false and leaves the value as it was. A value that already has the form stays as it is.

bool to_bool(Value& v) {
  if (std::holds_alternative<bool>(v.variant())) return true;
  if (const std::string* t = text_of(v)) {
    if (*t == "true") {
      v = Value(true);
      return true;
    }
    if (*t == "false") {
      v = Value(false);
      return true;
    }
  }
  return false;
}

bool to_int(Value& v) {
  if (const auto* n = std::get_if<Number>(&v.variant())) {
    if (std::holds_alternative<std::int64_t>(*n)) return true;
    // A number that is not whole ends here with a refusal: 3.0 becomes 3, while 3.5 stays as it
    // was.
    if (auto i = sql::whole_i64(*n)) {
      v = Value(Number(*i));
      return true;
    }
    return false;
  }
  if (const std::string* t = text_of(v)) {
    if (auto i = int_text(*t)) {
      v = Value(Number(*i));
      return true;
    }
  }
  return false;
}

// Takes numbers of every form, so only the text branch can refuse a number's reading.
bool to_float(Value& v) {
  if (const auto* n = std::get_if<Number>(&v.variant())) {
    v = Value(Number(sql::number_as_float(*n)));
    return true;
  }
  if (const std::string* t = text_of(v)) {
    if (auto f = float_text(*t)) {
      v = Value(Number(*f));
      return true;
    }
  }
  return false;
}

bool to_decimal(Value& v) {
  if (const auto* n = std::get_if<Number>(&v.variant())) {
    // A number with no decimal form, such as infinity, is refused and left unchanged.
    if (auto d = sql::exact_decimal(*n)) {
      v = Value(Number(*d));
      return true;
    }
    return false;
  }
  if (const std::string* t = text_of(v)) {
    if (auto d = sql::Decimal::from_str(*t)) {
      v = Value(Number(*d));
      return true;
    }
  }
  return false;
}

// An existing number keeps its form, decimals included. For a text the int reading goes first, so
// "12" is an int and "12.5" a float; "9223372036854775808" does not fit 64 bits and becomes a
// float.
bool to_number(Value& v) {
  if (std::holds_alternative<Number>(v.variant())) return true;
  if (const std::string* t = text_of(v)) {
    if (auto i = int_text(*t)) {
      v = Value(Number(*i));
      return true;
    }
    if (auto f = float_text(*t)) {
      v = Value(Number(*f));
      return true;
    }
  }
  return false;
}

// Shared by to_strand_step and convert_to_string so that both refuse the same values.
bool stringless(const Value& v) {
  return std::holds_alternative<Value::None>(v.variant()) || std::holds_alternative<Value::Null>(v.variant()) ||
         std::holds_alternative<sql::Bytes>(v.variant());
}

bool to_datetime(Value& v) {
  if (std::holds_alternative<sql::Datetime>(v.variant())) return true;
  if (const std::string* t = text_of(v)) {
    if (auto d = syn::parse_datetime(*t)) {
      v = Value(*d);
      return true;
    }
  }
  return false;
}

bool to_duration(Value& v) {
  if (std::holds_alternative<sql::Duration>(v.variant())) return true;
  if (const std::string* t = text_of(v)) {
    if (auto d = syn::parse_duration(*t)) {
      v = Value(*d);
      return true;
    }
  }
  return false;
}

bool to_point(Value& v) {
  if (const auto* g = std::get_if<sql::Geometry>(&v.variant())) {
    if (std::holds_alternative<sql::geo::Point>(*g)) return true;
    // A geometry that is not a point is refused outright, with no attempt to derive a point from
    // it.
    return false;
  }
  const auto* a = std::get_if<sql::Array>(&v.variant());
  if (a == nullptr || a->values.size() != 2) return false;
  const auto* x = std::get_if<Number>(&a->values[0].variant());
  const auto* y = std::get_if<Number>(&a->values[1].variant());
  if (x == nullptr || y == nullptr) return false;
  // Both coordinates are computed before the assignment replaces the array that `x` and `y` point
  // into.
  v = Value(sql::Geometry(sql::geo::Point{point_coordinate(*x), point_coordinate(*y)}));
  return true;
}

bool to_record(Value& v) {
  if (std::holds_alternative<sql::Thing>(v.variant())) return true;
  if (const std::string* t = text_of(v)) {
    // The text is only parsed; no record is looked up, so the id may name one that does not exist.
    if (auto thing = syn::parse_thing(*t)) {
      v = Value(std::move(*thing));
      return true;
    }
  }
  return false;
}

bool to_bytes(Value& v) {
  if (std::holds_alternative<sql::Bytes>(v.variant())) return true;
  if (const std::string* t = text_of(v)) {
    // The bytes are copied out before the text is replaced. An empty text gives empty bytes, so no
    // text is refused here.
    v = Value(sql::Bytes{std::vector<std::uint8_t>(t->begin(), t->end())});
    return true;
  }
  return false;
}

bool to_uuid(Value& v) {
  if (std::holds_alternative<sql::Uuid>(v.variant())) return true;
  if (const std::string* t = text_of(v)) {
    if (auto u = uuid_text(*t)) {
      v = Value(*u);
      return true;
    }
  }
  return false;
}

// Depends on `convert` leaving the value untouched when it answers false, because that same value
// is then moved into the refusal.
template <class Convert>
KindStep convert_with(Value value, const char* word, Convert convert) {
  if (!convert(value)) return sql::kind_refuse(std::move(value), word);
  return value;
}

// For kinds that nothing is converted into: the value already has the type or is refused, even if
// it is a text that would spell one.
template <class T>
KindStep keep_only(Value value, const char* word) {
  if (std::holds_alternative<T>(value.variant())) return value;
  return sql::kind_refuse(std::move(value), word);
}

// The text form of a value that is not a text: written into memory charged to the statement's
// account, which refuses it as it grows past the budget; a text longer than the budget is refused
// as any value is.
Result<std::string> budgeted_text(const Value& value) {
  std::string text = value.as_raw_string();
  // A text of exactly the budget's length still passes.
  if (text.size() > cnf::value_budget()) return fail(err::TxValueTooLarge{});
  return text;
}

// Does not go through convert_with because it can fail in two ways: a refusal that carries the
// value, or an engine error from the budget. A value that is already a text is returned before the
// budget is checked.
KindStep to_strand_step(Value value) {
  if (stringless(value)) return sql::kind_refuse(std::move(value), "string");
  if (std::holds_alternative<sql::Strand>(value.variant())) return value;
  Result<std::string> text = budgeted_text(value);
  if (!text) return std::unexpected<sql::KindMiss>(std::move(text).error());
  return Value(sql::Strand{std::move(*text)});
}

// The case numbers are positions in the variant behind sql::Kind, so reordering its alternatives
// would send kinds to the wrong converter without a compile error. Past the switch only Record and
// Geometry are expected; for another kind the std::get below would throw.
KindStep convert_leaf(Value value, const sql::Kind& kind) {
  switch (kind.index()) {
    case 0:
      return value;
    case 1:
      return keep_only<Value::Null>(std::move(value), "null");
    case 2:
      return convert_with(std::move(value), "bool", to_bool);
    case 3:
      return convert_with(std::move(value), "bytes", to_bytes);
    case 4:
      return convert_with(std::move(value), "datetime", to_datetime);
    case 5:
      return convert_with(std::move(value), "decimal", to_decimal);
    case 6:
      return convert_with(std::move(value), "duration", to_duration);
    case 7:
      return convert_with(std::move(value), "float", to_float);
    case 8:
      return convert_with(std::move(value), "int", to_int);
    case 9:
      return convert_with(std::move(value), "number", to_number);
    case 10:
      return keep_only<sql::Object>(std::move(value), "object");
    case 11:
      return convert_with(std::move(value), "point", to_point);
    case 12:
      return to_strand_step(std::move(value));
    case 13:
      return convert_with(std::move(value), "uuid", to_uuid);
    default:
      break;
  }
  if (const auto* record = std::get_if<sql::Kind::Record>(&kind)) {
    // Only a record kind without tables reads text: 'person:1' becomes a record id under `record`
    // but is refused under `record<person>`, where the value must already be an id of a listed
    // table.
    if (record->tables.empty()) return convert_with(std::move(value), "record", to_record);
    const auto* thing = std::get_if<sql::Thing>(&value.variant());
    const bool listed = thing != nullptr &&
                        std::ranges::any_of(record->tables, [&](const sql::Table& t) { return t.value == thing->tb; });
    if (listed) return value;
    return sql::kind_refuse(std::move(value), "record");
  }
  const auto& geometry = std::get<sql::Kind::Geometry>(kind);
  if (geometry.names.empty()) return keep_only<sql::Geometry>(std::move(value), "geometry");
  if (sql::matches_geometry_names(value, geometry.names)) return value;
  return sql::kind_refuse(std::move(value), "geometry");
}

// An empty `into` keeps the word the converter gave, such as "int"; otherwise the whole kind is
// named. So for array<int> over [1, 'x'] the error holds 'x' as the value and "array<int>" as the
// kind.
Result<Value> finish(KindStep step, std::string into) {
  if (step) return std::move(*step);
  if (auto* refusal = std::get_if<sql::KindRefusal>(&step.error())) {
    return convert_refused(std::move(refusal->from), into.empty() ? std::move(refusal->into) : std::move(into));
  }
  // What is left is an engine error, such as a text over the budget, and it passes on unchanged.
  return fail(std::move(std::get<EngineError>(step.error())));
}

}  // namespace

Result<Value> convert_to(Value value, const sql::Kind& kind) {
  return finish(sql::kind_walk(std::move(value), kind, convert_leaf), sql::display(kind));
}

// These entry points pass an empty `into`, so their errors name the single word given here.
Result<Value> convert_to_bool(Value value) { return finish(convert_with(std::move(value), "bool", to_bool), {}); }
Result<Value> convert_to_int(Value value) { return finish(convert_with(std::move(value), "int", to_int), {}); }
Result<Value> convert_to_float(Value value) { return finish(convert_with(std::move(value), "float", to_float), {}); }
Result<Value> convert_to_decimal(Value value) {
  return finish(convert_with(std::move(value), "decimal", to_decimal), {});
}
Result<Value> convert_to_number(Value value) { return finish(convert_with(std::move(value), "number", to_number), {}); }
Result<Value> convert_to_strand(Value value) { return finish(to_strand_step(std::move(value)), {}); }
// Follows the rules of to_strand_step but returns a bare string. A text is moved out without a
// copy or a budget check.
Result<std::string> convert_to_string(Value value) {
  if (stringless(value)) return convert_refused(std::move(value), "string");
  if (auto* text = std::get_if<sql::Strand>(&value.variant())) return std::move(text->value);
  return budgeted_text(value);
}
Result<Value> convert_to_datetime(Value value) {
  return finish(convert_with(std::move(value), "datetime", to_datetime), {});
}
Result<Value> convert_to_duration(Value value) {
  return finish(convert_with(std::move(value), "duration", to_duration), {});
}
Result<Value> convert_to_point(Value value) { return finish(convert_with(std::move(value), "point", to_point), {}); }
Result<Value> convert_to_record(Value value) { return finish(convert_with(std::move(value), "record", to_record), {}); }
// Unlike convert_to_point, this does not read an array of two numbers.
Result<Value> convert_to_geometry(Value value) {
  return finish(keep_only<sql::Geometry>(std::move(value), "geometry"), {});
}

}  // namespace tolvane::eval
