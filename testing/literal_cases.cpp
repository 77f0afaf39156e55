/*
 * Turns the values that grammar rules produce into short text for the test tables. Overloads of
 * `show` are chosen by static type and the composite ones build on the simpler: a range shows its
 * two bounds, and a bound shows its id. Words such as `int`, `dec` or `ident` in front tell which
 * type was parsed, so the right text in the wrong type still fails a comparison.
 */
#include "testing/literal_cases.h"

#include <fmt/format.h>

#include "engine/sql/value/mock.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"
#include "engine/util/debug_text.h"

namespace tolvane::test {

std::string show(const std::string& v) { return util::quoted(v); }
std::string show(std::string_view v) { return util::quoted(v); }
std::string show(syn::Unit) { return "()"; }
// Pads to at least four hex digits: `A` (65) gives `U+0041`, while a larger code point keeps its
// five or six.
std::string show(char32_t c) { return fmt::format("U+{:04X}", static_cast<unsigned>(c)); }
std::string show(std::uint64_t v) { return std::to_string(v); }
std::string show(std::int64_t v) { return std::to_string(v); }
std::string show(const sql::Strand& v) { return util::quoted(v.value); }
std::string show(const sql::Ident& v) { return "ident " + util::quoted(v.value); }
std::string show(const sql::Table& v) { return "table " + util::quoted(v.value); }
std::string show(const sql::Tables& v) {
  std::string out = "tables";
  for (const sql::Table& t : v.tables) out += " " + util::quoted(t.value);
  return out;
}
std::string show(const sql::Param& v) { return "$" + util::quoted(v.value.value); }

// The alternative held is named first, so a 1 parsed as an integer, a float or a decimal gives
// three different lines.
std::string show(const sql::Number& v) {
  return std::visit(
      [](const auto& n) -> std::string {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          return "int " + std::to_string(n);
        } else if constexpr (std::is_same_v<T, double>) {
          // A fixed six-decimal format would turn 1e-9 into 0.000000 and hide a difference.
          return "float " + sql::float_text(n);
        } else {
          return "dec " + n.to_string();
        }
      },
      static_cast<const sql::Number::variant&>(v));
}

// Both fields print as stored, with no carry or rounding: 1 second and 5 nanoseconds give `1s
// 5ns`. A datetime has the same form, so the text alone does not tell the two apart.
std::string show(const sql::Duration& v) { return fmt::format("{}s {}ns", v.secs, v.nanos); }
std::string show(const sql::Datetime& v) { return fmt::format("{}s {}ns", v.secs, v.nanos); }

std::string show(const sql::Uuid& v) {
  std::string out = "uuid ";
  // Two digits for each byte keep leading zeros, so 0x0a gives `0a`; no dashes are put in.
  for (const std::uint8_t b : v.bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::string show(const sql::Regex& v) { return "/" + v.pattern() + "/"; }

std::string show(const sql::Id& v) {
  return std::visit(
      [](const auto& id) -> std::string {
        using T = std::decay_t<decltype(id)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(id);
        } else if constexpr (std::is_same_v<T, std::string>) {
          // The quotes keep the string id "1" apart from the integer id 1.
          return util::quoted(id);
        } else if constexpr (std::is_same_v<T, sql::Gen>) {
          // A generator is shown as its call and not run, which keeps the expected line constant.
          switch (id) {
            case sql::Gen::Rand: return "rand()";
            case sql::Gen::Ulid: return "ulid()";
            case sql::Gen::Uuid: return "uuid()";
          }
          // Reached only by an enum value outside the three cases.
          return "?";
        } else if constexpr (std::is_same_v<T, sql::Array>) {
          // Only the size is shown, so arrays of equal length with different elements look alike;
          // objects below are treated the same way.
          return fmt::format("array of {}", id.values.size());
        } else {
          return fmt::format("object of {}", id.entries.size());
        }
      },
      static_cast<const sql::Id::variant&>(v));
}

std::string show(const sql::Thing& v) { return util::quoted(v.tb) + ":" + show(v.id); }

std::string show(const sql::Bound& v) {
  return std::visit(
      [](const auto& b) -> std::string {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, sql::Bound::Included>) {
          return "incl " + show(b.id);
        } else if constexpr (std::is_same_v<T, sql::Bound::Excluded>) {
          return "excl " + show(b.id);
        } else {
          return "unbounded";
        }
      },
      static_cast<const sql::Bound::variant&>(v));
}

// With no lower bound and an excluded upper id of 5, the part after the table reads `unbounded ..
// excl 5`.
std::string show(const sql::Range& v) { return util::quoted(v.tb) + ": " + show(v.beg) + " .. " + show(v.end); }

std::string show(const sql::Mock& v) {
  if (const auto* c = std::get_if<sql::Mock::Count>(&v)) return fmt::format("count {} {}", util::quoted(c->tb), c->count);
  // `std::get` throws if the mock holds neither a count nor a range, so a further alternative
  // needs its own branch before this.
  const auto& r = std::get<sql::Mock::Range>(v);
  return fmt::format("range {} {} {}", util::quoted(r.tb), r.from, r.to);
}

std::string error_message(const syn::ParseError& e, std::string_view whole) {
  return syn::parse_error_render(e, whole).text;
}

}  // namespace tolvane::test
