// The string::is:: tests: yes-or-no questions about one text. A text a test cannot read gives
// false, never an error.
#include <re2/re2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/datetime_format_parse.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/email_address.h"
#include "engine/fnc/url.h"
#include "engine/rt/memory_account.h"

namespace tolvane::fnc {
namespace strtest {
namespace {

// Each built-in here decodes its arguments, runs one predicate and wraps the outcome as a boolean;
// an argument list that does not decode still fails through TRY. Most go through one_text, which
// takes the predicate as a callable, while the datetime and uuid tests decode for themselves
// because their arguments differ. The alpha, alphanum, ascii, hexadecimal and numeric tests look
// for a character that breaks the rule, so an empty text passes them. The only shared state is the
// two coordinate patterns, built on first use.
template <class Pred>
bool every_char(std::string_view text, Pred pred) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT moves `at` past the character and leaves c negative on ill-formed UTF-8, so the sign
    // is tested before the predicate sees c.
    if (c < 0 || !pred(c)) return false;
  }
  return true;
}

// The Alphabetic property is wider than the letter categories: it also takes letter numbers such
// as Ⅷ, which numeric accepts too.
bool alphabetic(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0; }

// Goes by general category, not by numeric syntax: "12½" passes, while "-1" and "1.5" fail on the
// sign and the point.
bool numeric(UChar32 c) {
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool hex_digit(UChar32 c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Compiled once, shared read-only; \p{Nd} so that digits of any script count.
const re2::RE2& latitude_pattern() {
  // The first branch stops below 90 and the second allows 90 with zero decimals only: "89.99" and
  // "90.0" match, "90.1" does not. A padded "05" fails because the optional tens digit starts at
  // 1, and "5." fails because a point needs a digit after it.
  static const re2::RE2 re(R"(^[-+]?([1-8]?\p{Nd}(\.\p{Nd}+)?|90(\.0+)?)$)");
  return re;
}
const re2::RE2& longitude_pattern() {
  // The branches cover 100 to 179, 0 to 99, and exactly 180: "179.9" and "180.00" match, "180.5"
  // and "099" do not.
  static const re2::RE2 re(R"(^[-+]?((1[0-7]\p{Nd}|[1-9]?\p{Nd})(\.\p{Nd}+)?|180(\.0+)?)$)");
  return re;
}

// True for an empty text, so a caller that needs a length must check it first, as uuid_text_form
// does. A prefix is not skipped: "0x1F" fails at the x.
bool hex_run(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return hex_digit(static_cast<unsigned char>(c)); });
}

bool hyphenated_uuid(std::string_view text) {
  // Must come first: the loop indexes up to 35 without another bounds check.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    // These offsets give groups of 8, 4, 4, 4 and 12 digits. Version and variant digits are not
    // examined, so any hex digit will do there.
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !hex_digit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

bool uuid_text_form(std::string_view text) {
  // The length alone picks the form: 32 bare digits, 36 with hyphens, 38 with two braces around
  // the 36, 45 with a nine-byte prefix before them. It also keeps the front, back and substr calls
  // in range.
  switch (text.size()) {
    case 32:
      return hex_run(text);
    case 36:
      return hyphenated_uuid(text);
    case 38:
      return text.front() == '{' && text.back() == '}' && hyphenated_uuid(text.substr(1, 36));
    case 45:
      // The prefix is matched in lower case only, though the digits may be in either case.
      return text.starts_with("urn:uuid:") && hyphenated_uuid(text.substr(9));
    default:
      return false;
  }
}

template <class Test>
Result<sql::Value> one_text(std::string_view name, Args args, Test test) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  return sql::Value(static_cast<bool>(test(text)));
}

}  // namespace
}  // namespace strtest

Result<sql::Value> string_is_alpha(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args), [](const std::string& t) { return strtest::every_char(t, strtest::alphabetic); });
}
Result<sql::Value> string_is_alphanum(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args), [](const std::string& t) {
    return strtest::every_char(t, [](UChar32 c) { return strtest::alphabetic(c) || strtest::numeric(c); });
  });
}
Result<sql::Value> string_is_ascii(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args), [](const std::string& t) {
    // Bytes suffice without decoding, since UTF-8 uses values from 0x80 up for every byte of a
    // non-ASCII character.
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  });
}
Result<sql::Value> string_is_hexadecimal(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args), [](const std::string& t) { return strtest::hex_run(t); });
}
Result<sql::Value> string_is_numeric(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args), [](const std::string& t) { return strtest::every_char(t, strtest::numeric); });
}
Result<sql::Value> string_is_latitude(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args),
                           [](const std::string& t) {
                             // RE2 is not written for an allocation that throws.
                             const rt::OutsideAccount outside;
                             return re2::RE2::FullMatch(t, strtest::latitude_pattern());
                           });
}
// Longitudes run to ±180, the same form as latitudes otherwise.
Result<sql::Value> string_is_longitude(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args),
                           [](const std::string& t) {
                             // Declared before longitude_pattern() is called, so the first call's
                             // compilation of the pattern also falls within its scope, not just
                             // the match.
                             const rt::OutsideAccount outside;
                             return re2::RE2::FullMatch(t, strtest::longitude_pattern());
                           });
}
Result<sql::Value> string_is_datetime(std::string_view name, Args args) {
  auto [text, format] = TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  // The parsed moment is discarded; a failed parse becomes false instead of being passed on as an
  // error.
  return sql::Value(parse_datetime_with_format(text, format).has_value());
}
Result<sql::Value> string_is_domain(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args), [](const std::string& t) { return is_domain_name(t); });
}
Result<sql::Value> string_is_email(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args), [](const std::string& t) { return parse_email(t).has_value(); });
}
Result<sql::Value> string_is_url(std::string_view name, Args args) {
  return strtest::one_text(name, std::move(args), [](const std::string& t) { return parse_url(t).has_value(); });
}
// string::is::uuid(value): a uuid value, or a text in one of the four uuid forms.
Result<sql::Value> string_is_uuid(std::string_view name, Args args) {
  // Decoded as Any because a uuid value must be accepted beside a text; a value of another type
  // therefore reaches the last return and gives false.
  auto [value] = TRY(decode_args<arg::Any>(name, std::move(args)));
  if (std::holds_alternative<sql::Uuid>(value.variant())) return sql::Value(true);
  if (const auto* s = std::get_if<sql::Strand>(&value.variant())) return sql::Value(strtest::uuid_text_form(s->value));
  return sql::Value(false);
}

}  // namespace tolvane::fnc
