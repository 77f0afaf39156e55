// The text forms of values, record ids and paths (the query-language form that the parser reads
// back). This covers the scalar variants, arrays, objects, record ids, tables, parameters, mocks,
// regexes and paths; the remaining variants (casts, blocks, ranges, edges, futures, constants,
// calls, subqueries, expressions, queries, models, geometries, bytes) and the `s` prefix of strings
// that would read back as another kind belong with the full text rendering and are written as
// their variant name in angle brackets until then.
#include "engine/sql/display.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sql/ident.h"
#include "engine/sql/idiom.h"
#include "engine/sql/thing.h"
#include "engine/sql/value.h"

namespace tolvane::sql {
namespace {

// Renders a value tree as text by appending to one output string. write_value visits the variant
// and picks a writer for its payload; the writers for arrays, objects, record ids and path parts
// lead back into it for nested values, so the recursion is as deep as the value. Names go through
// write_delimited, which chooses between a bare and a delimited form. The display overloads at the
// end supply an empty string and start at the matching writer.
constexpr std::string_view kVariantNames[] = {
    "None",     "Null",     "Bool",       "Number", "Strand", "Duration", "Datetime", "Uuid",
    "Array",    "Object",   "Geometry",   "Bytes",  "Thing",  "Param",    "Idiom",    "Table",
    "Mock",     "Regex",    "Cast",       "Block",  "Range",  "Edges",    "Future",   "Constant",
    "Function", "Subquery", "Expression", "Query",  "Model"};
// The table is indexed by the position of the variant alternative, so its order has to follow
// Value; this assertion compares the count.
static_assert(std::size(kVariantNames) == Value::kVariantCount);

void write_value(std::string& out, const Value& v);

// Single quotes unless the text holds one; backslashes doubled, double quotes escaped only inside
// double quotes.
void write_quoted(std::string& out, std::string_view text) {
  // Text with both kinds of quote goes in double quotes: it's "x" becomes "it's \"x\"". The text
  // say "x" has no single quote and becomes 'say "x"' with nothing escaped.
  const char quote = text.find('\'') == std::string_view::npos ? '\'' : '"';
  out.reserve(out.size() + text.size() + 2);
  out.push_back(quote);
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"' && quote == '"') {
      out += "\\\"";
    } else {
      out.push_back(c);
    }
  }
  out.push_back(quote);
}

bool is_plain_name(std::string_view text) {
  if (text.empty()) return false;
  // Digits alone are not plain: a record id holding the text 123 has to differ from the integer id
  // 123, which write_thing puts down bare. One letter or underscore is enough, so 1a is plain.
  bool any_non_digit = false;
  for (unsigned char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!digit && !letter) return false;
    if (!digit) any_non_digit = true;
  }
  return any_non_digit;
}

// A name bare when plain, otherwise between the delimiters with the right one escaped.
void write_delimited(std::string& out, std::string_view text, std::string_view left,
                     std::string_view right, std::string_view escaped) {
  if (is_plain_name(text)) {
    out += text;
    return;
  }
  out += left;
  for (std::size_t i = 0; i < text.size();) {
    // The delimiter is compared as a whole, since the angle bracket takes three bytes in UTF-8 and
    // the backquote one. Near the end substr returns fewer bytes, which cannot match, so nothing
    // is read past the text.
    if (text.substr(i, right.size()) == right) {
      out += escaped;
      i += right.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  out += right;
}

void write_ident(std::string& out, std::string_view name) {
  write_delimited(out, name, "`", "`", "\\`");
}

void write_record_name(std::string& out, std::string_view name) {
  write_delimited(out, name, "\u27e8", "\u27e9", "\\\u27e9");
}

void write_object_key(std::string& out, std::string_view key) {
  bool bare = true;
  for (unsigned char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
      bare = false;
  }
  if (bare) {
    out += key;
    return;
  }
  out.push_back('"');
  for (char c : key) {
    if (c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

void write_number(std::string& out, const Number& n) { number_display(n, out); }

void write_duration(std::string& out, const Duration& d) {
  if (d.secs == 0 && d.nanos == 0) {
    out += "0ns";
    return;
  }
  std::uint64_t secs = d.secs;
  std::uint64_t nanos = d.nanos;
  // Appends a count with its unit and skips a zero, so 90061 seconds come out as 1d1h1m1s and 3600
  // as 1h. A zero duration would give no text at all, hence the early return above.
  auto part = [&](std::uint64_t n, std::string_view unit) {
    if (n != 0) out += fmt::format("{}{}", n, unit);
  };
  // A year is a fixed 365 days and there is no month, so the split is plain division from the
  // largest unit down, with the remainder passed on.
  part(secs / 31'536'000, "y");
  secs %= 31'536'000;
  part(secs / 604'800, "w");
  secs %= 604'800;
  part(secs / 86'400, "d");
  secs %= 86'400;
  part(secs / 3'600, "h");
  secs %= 3'600;
  part(secs / 60, "m");
  part(secs % 60, "s");
  part(nanos / 1'000'000, "ms");
  nanos %= 1'000'000;
  part(nanos / 1'000, "\u00b5s");
  part(nanos % 1'000, "ns");
}

// RFC 3339 in UTC: days to a civil date by the proleptic Gregorian calendar.
void write_datetime(std::string& out, const Datetime& dt) {
  std::int64_t days = dt.secs / 86'400;
  std::int64_t sod = dt.secs % 86'400;
  // Division truncates toward zero, so times before 1970 can leave a negative remainder. For -1
  // second, days is 0 and sod -1; the correction gives day -1 and 86399, hence
  // 1969-12-31T23:59:59.
  if (sod < 0) {
    sod += 86'400;
    --days;
  }
  // Counts days from 1 March of year 0, so that the leap day ends a year and the month lengths
  // follow one formula. 1704164645 seconds is day 19724, giving z 739192.
  const std::int64_t z = days + 719'468;
  // An era is 400 years or 146097 days. The offset for negative z makes the division round down,
  // so doe stays within 0 to 146096. For z 739192, era is 5 and doe 8707.
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  // Takes out the leap days before dividing: (8707 - 5) / 365 is year 23 of the era, and doy is
  // then 8707 - 8400 = 307, counted from 1 March.
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months with March as 0. Day 307 gives mp 10, which is day 2 of month 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they add one: 23 + 2000 + 1 is
  // 2024, and the example ends as 2024-01-02.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::int64_t second = sod % 60;
  std::uint32_t nanos = dt.nanos;
  if (nanos >= 1'000'000'000) {  // a leap second
    // The extra second is not carried into the minute, so 59 shows as 60, the form RFC 3339 has
    // for a leap second.
    second += 1;
    nanos -= 1'000'000'000;
  }
  std::string text;
  if (year >= 0 && year <= 9999) {
    text = fmt::format("{:04}", year);
  } else {
    // Outside 0 to 9999 the year gets a sign and at least four digits: 12024 is +12024, and -5 is
    // -0005.
    text = fmt::format("{}{:04}", year < 0 ? '-' : '+', year < 0 ? -year : year);
  }
  text +=
      fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", month, day, sod / 3'600, sod / 60 % 60, second);
  // Takes the shortest of 3, 6 or 9 digits that loses nothing: 120'000'000 gives .120 and 1'500
  // gives .000001500. A whole second has no fraction.
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      text += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      text += fmt::format(".{:06}", nanos / 1'000);
    } else {
      text += fmt::format(".{:09}", nanos);
    }
  }
  text.push_back('Z');
  write_quoted(out, text);
}

void write_uuid(std::string& out, const Uuid& u) {
  std::string text;
  for (std::size_t i = 0; i < u.bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text += fmt::format("{:02x}", u.bytes[i]);
  }
  write_quoted(out, text);
}

void write_array(std::string& out, const std::vector<Value>& values) {
  out.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ", ";
    write_value(out, values[i]);
  }
  out.push_back(']');
}

void write_object(std::string& out, const Object& object) {
  out += "{ ";
  bool first = true;
  for (const auto& [key, value] : object.entries) {
    if (!first) out += ", ";
    first = false;
    write_object_key(out, key);
    out += ": ";
    write_value(out, value);
  }
  out += " }";
}

void write_thing(std::string& out, const Thing& thing) {
  write_record_name(out, thing.tb);
  out.push_back(':');
  // The cases go by position, so reordering the alternatives of the id changes what is written. In
  // the default branch std::get<Gen> throws std::bad_variant_access when the id holds anything but
  // a Gen, so a new alternative needs its own case.
  switch (thing.id.index()) {
    case 0:
      out += fmt::format("{}", std::get<0>(thing.id));
      break;
    case 1:
      write_record_name(out, std::get<1>(thing.id));
      break;
    case 2:
      write_array(out, std::get<2>(thing.id).values);
      break;
    case 3:
      write_object(out, std::get<3>(thing.id));
      break;
    default:
      switch (std::get<Gen>(thing.id)) {
        case Gen::Rand:
          out += "rand()";
          break;
        case Gen::Ulid:
          out += "ulid()";
          break;
        case Gen::Uuid:
          out += "uuid()";
          break;
      }
  }
}

void write_part(std::string& out, const Part& part, bool first) {
  if (const auto* field = std::get_if<Part::Field>(&part)) {
    // Only a field depends on being first: the leading one has no dot, so the parts a, b and last
    // give a.b[$].
    if (!first) out.push_back('.');
    write_ident(out, field->name.value);
  } else if (std::holds_alternative<Part::All>(part)) {
    out += "[*]";
  } else if (std::holds_alternative<Part::Flatten>(part)) {
    out += "\u2026";
  } else if (std::holds_alternative<Part::Last>(part)) {
    out += "[$]";
  } else if (std::holds_alternative<Part::First>(part)) {
    out += "[0]";
  } else if (const auto* index = std::get_if<Part::Index>(&part)) {
    out.push_back('[');
    write_number(out, index->value);
    out.push_back(']');
  } else if (const auto* where = std::get_if<Part::Where>(&part)) {
    out += "[WHERE ";
    write_value(out, where->value);
    out.push_back(']');
  } else if (const auto* value = std::get_if<Value>(&part)) {
    out.push_back('[');
    write_value(out, *value);
    out.push_back(']');
  } else if (const auto* start = std::get_if<Part::Start>(&part)) {
    write_value(out, start->value);
  } else if (const auto* method = std::get_if<Part::Method>(&part)) {
    out.push_back('.');
    out += method->name;
    out.push_back('(');
    for (std::size_t i = 0; i < method->args.size(); ++i) {
      if (i != 0) out += ", ";
      write_value(out, method->args[i]);
    }
    out.push_back(')');
  } else {
    out += "<Graph>";
  }
}

void write_idiom(std::string& out, const Idiom& idiom) {
  for (std::size_t i = 0; i < idiom.parts.size(); ++i) write_part(out, idiom.parts[i], i == 0);
}

void write_value(std::string& out, const Value& v) {
  // std::visit throws std::bad_variant_access on a variant left without a value by an exception,
  // so that state is answered first.
  if (v.valueless_by_exception()) {
    out += "NONE";
    return;
  }
  std::visit(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        // if constexpr compiles just the branch for the payload's type; a type with no branch of
        // its own ends in the last one.
        if constexpr (std::is_same_v<T, Value::None>) {
          out += "NONE";
        } else if constexpr (std::is_same_v<T, Value::Null>) {
          out += "NULL";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += payload ? "true" : "false";
        } else if constexpr (std::is_same_v<T, Number>) {
          write_number(out, payload);
        } else if constexpr (std::is_same_v<T, Strand>) {
          write_quoted(out, payload.value);
        } else if constexpr (std::is_same_v<T, Duration>) {
          write_duration(out, payload);
        } else if constexpr (std::is_same_v<T, Datetime>) {
          write_datetime(out, payload);
        } else if constexpr (std::is_same_v<T, Uuid>) {
          write_uuid(out, payload);
        } else if constexpr (std::is_same_v<T, Array>) {
          write_array(out, payload.values);
        } else if constexpr (std::is_same_v<T, Object>) {
          write_object(out, payload);
        } else if constexpr (std::is_same_v<T, Thing>) {
          write_thing(out, payload);
        } else if constexpr (std::is_same_v<T, Param>) {
          out.push_back('$');
          out += payload.value.value;
        } else if constexpr (std::is_same_v<T, Idiom>) {
          write_idiom(out, payload);
        } else if constexpr (std::is_same_v<T, Table>) {
          write_ident(out, payload.value);
        } else if constexpr (std::is_same_v<T, Mock>) {
          out.push_back('|');
          if (const auto* count = std::get_if<Mock::Count>(&payload)) {
            write_ident(out, count->tb);
            out += fmt::format(":{}|", count->count);
          } else {
            const auto& range = std::get<Mock::Range>(payload);
            write_ident(out, range.tb);
            out += fmt::format(":{}..{}|", range.from, range.to);
          }
        } else if constexpr (std::is_same_v<T, Regex>) {
          out.push_back('/');
          out += payload.pattern();
          out.push_back('/');
        } else {
          // v is the variant being visited, so its index names the payload: a cast gives <Cast>.
          out += fmt::format("<{}>", kVariantNames[v.index()]);
        }
      },
      v.variant());
}

}  // namespace

std::string display(const Value& value) {
  std::string out;
  write_value(out, value);
  return out;
}

std::string display(const Thing& thing) {
  std::string out;
  write_thing(out, thing);
  return out;
}

std::string display(const Idiom& idiom) {
  std::string out;
  write_idiom(out, idiom);
  return out;
}

std::string display(const Ident& ident) {
  std::string out;
  write_ident(out, ident.value);
  return out;
}

}  // namespace tolvane::sql
