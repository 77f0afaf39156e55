// Text forms of the scalars and names: numbers, texts, durations, datetimes, uuids, bytes, kinds,
// bases, mocks and constants.
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/sql/ast/base.h"
#include "engine/sql/text/datetime_format.h"
#include "engine/sql/text/datetime_text.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/text/escape.h"
#include "engine/sql/text/record_id_reader.h"
#include "engine/sql/text/uuid_text_reader.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::display_detail {
namespace {

constexpr std::string_view kPipe = " | ";

// A quoted datetime literal holds a datetime with a time and nothing else; the quoting of such a
// text escapes nothing, so the test runs on the text itself.
bool reads_as_datetime(std::string_view text) {
  auto r = datetime_text_with_time(text);
  return r.has_value() && r->end == text.size();
}

FmtResult write_sized(std::string_view name, const Kind& inner, const std::optional<std::uint64_t>& max,
                      Formatter& f) {
  if (!max && std::holds_alternative<Kind::Any>(inner)) return f.write(name);
  TEXT_TRY(f.write(name));
  TEXT_TRY(f.write("<"));
  TEXT_TRY(write_kind(inner, f));
  if (max) TEXT_TRY(f.write(fmt::format(", {}", *max)));
  return f.write(">");
}

constexpr std::array<std::string_view, 21> kConstantNames = {
    "math::E",          "math::FRAC_1_PI",  "math::FRAC_1_SQRT_2", "math::FRAC_2_PI",
    "math::FRAC_2_SQRT_PI", "math::FRAC_PI_2", "math::FRAC_PI_3",  "math::FRAC_PI_4",
    "math::FRAC_PI_6",  "math::FRAC_PI_8",  "math::INF",           "math::LN_10",
    "math::LN_2",       "math::LOG10_2",    "math::LOG10_E",       "math::LOG2_10",
    "math::LOG2_E",     "math::PI",         "math::SQRT_2",        "math::TAU",
    "time::EPOCH"};

}  // namespace

// An infinity or NaN has no number literal: it is written as a constant or a cast that computes
// to it (its plain text would read back as a field).
std::string_view non_finite_text(double d) {
  // The cast keeps the sign of "-NaN": the NaN of 0 / 0.0 has its sign bit set.
  if (std::isnan(d)) return std::signbit(d) ? "<float> '-NaN'" : "<float> 'NaN'";
  return d > 0 ? "math::INF" : "-math::INF";
}

FmtResult write_number(const Number& n, Formatter& f) {
  if (n.index() == 1 && !std::isfinite(std::get<1>(n))) {
    const double d = std::get<1>(n);
    if (ReadBackValues::active()) return f.write(non_finite_text(d));
    // A float literal past the range parses to the infinity itself, as a definition holds it.
    if (ReadBackLiterals::active()) return f.write(std::isnan(d) ? non_finite_text(d) : d > 0 ? "1e999" : "-1e999");
  }
  std::string text;
  number_display(n, text);
  return f.write(text);
}

FmtResult write_quoted(std::string_view text, Formatter& f) {
  std::string out;
  quote_text(text, out);
  return f.write(out);
}

FmtResult write_strand(std::string_view text, Formatter& f) {
  std::string quoted;
  quote_text(text, quoted);
  // The quoting escapes nothing in a uuid or datetime text, so a quoted text reads back as one of
  // them exactly when the text is one; a record id is read from what stands between the quotes.
  const std::string_view between = std::string_view(quoted).substr(1, quoted.size() - 2);
  const bool prefix = reads_as_record_id(text) || is_uuid_text(text) || reads_as_datetime(text) ||
                      reads_as_record_id(between);
  if (prefix) TEXT_TRY(f.write("s"));
  return f.write(quoted);
}

FmtResult write_duration(const Duration& d, Formatter& f) {
  if (d.secs == 0 && d.nanos == 0) return f.write("0ns");
  std::string out;
  std::uint64_t secs = d.secs;
  std::uint64_t nanos = d.nanos;
  auto part = [&](std::uint64_t n, std::string_view unit) {
    if (n != 0) fmt::format_to(std::back_inserter(out), "{}{}", n, unit);
  };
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
  return f.write(out);
}

FmtResult write_bytes(const Bytes& b, Formatter& f) {
  TEXT_TRY(f.write("encoding::base64::decode(\""));
  TEXT_TRY(f.write(util::base64_encode(std::span<const std::uint8_t>(b.bytes),
                                      util::Base64::StandardNoPad)));
  return f.write("\")");
}

FmtResult write_kind(const Kind& kind, Formatter& f) {
  static constexpr std::array<std::string_view, 14> kUnit = {
      "any",    "null",   "bool",  "bytes",  "datetime", "decimal", "duration",
      "float",  "int",    "number", "object", "point",   "string",  "uuid"};
  if (kind.index() < kUnit.size()) return f.write(kUnit[kind.index()]);
  DepthGuard depth;
  if (!depth.ok()) return fmt_beyond_limit(kTooDeep);
  if (const auto* r = std::get_if<Kind::Record>(&kind)) {
    if (r->tables.empty()) return f.write("record");
    TEXT_TRY(f.write("record<"));
    TEXT_TRY(write_joined(f, r->tables, kPipe,
                         [](Formatter& g, const Table& t) { return write_ident(t.value, g); }));
    return f.write(">");
  }
  if (const auto* g = std::get_if<Kind::Geometry>(&kind)) {
    if (g->names.empty()) return f.write("geometry");
    TEXT_TRY(f.write("geometry<"));
    TEXT_TRY(write_joined(f, g->names, kPipe,
                         [](Formatter& h, const std::string& n) { return h.write(n); }));
    return f.write(">");
  }
  if (const auto* o = std::get_if<Kind::Option>(&kind)) {
    TEXT_TRY(f.write("option<"));
    TEXT_TRY(write_kind(*o->kind, f));
    return f.write(">");
  }
  if (const auto* e = std::get_if<Kind::Either>(&kind)) {
    return write_joined(f, e->kinds, kPipe, [](Formatter& g, const Kind& k) { return write_kind(k, g); });
  }
  if (const auto* s = std::get_if<Kind::Set>(&kind)) return write_sized("set", *s->kind, s->max, f);
  const auto& a = std::get<Kind::Array>(kind);
  return write_sized("array", *a.kind, a.max, f);
}

FmtResult write_base(const Base& base, Formatter& f) {
  switch (base.index()) {
    case 0:
      return f.write("ROOT");
    case 1:
      return f.write("NAMESPACE");
    case 2:
      return f.write("DATABASE");
    default:
      TEXT_TRY(f.write("SCOPE "));
      return write_ident(std::get<Base::Sc>(base).name.value, f);
  }
}

FmtResult write_mock(const Mock& mock, Formatter& f) {
  TEXT_TRY(f.write("|"));
  if (const auto* c = std::get_if<Mock::Count>(&mock)) {
    TEXT_TRY(write_ident(c->tb, f));
    return f.write(fmt::format(":{}|", c->count));
  }
  const auto& r = std::get<Mock::Range>(mock);
  TEXT_TRY(write_ident(r.tb, f));
  return f.write(fmt::format(":{}..{}|", r.from, r.to));
}

FmtResult write_constant(Constant c, Formatter& f) {
  const auto i = static_cast<std::size_t>(c);
  if (i >= kConstantNames.size()) return f.write("math::E");  // no other value can be built
  return f.write(kConstantNames[i]);
}

FmtResult write_datetime(const Datetime& d, Formatter& f) {
  std::string text = datetime_rfc3339(d);
  // The datetime literal takes years 0 to 9999 only, written without a sign.
  if (!ReadBackValues::active() || (text.front() != '+' && text.front() != '-')) return write_quoted(text, f);
  TEXT_TRY(f.write(fmt::format("time::from::secs({})", d.secs)));
  if (d.nanos == 0) return {};
  TEXT_TRY(f.write(" + "));
  return write_duration(Duration{0, d.nanos}, f);
}
FmtResult write_uuid(const Uuid& u, Formatter& f) {
  const std::string text = uuid_text(u);
  if (is_uuid_text(text)) return write_quoted(text, f);
  // The uuid literal takes the versions 1 to 8 and the nil uuid only; the cast takes every uuid
  // from its text, so any other uuid the store holds is written as that cast.
  TEXT_TRY(f.write("<uuid> "));
  return write_strand(text, f);
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

using namespace display_detail;

FmtResult number_display(const Number& n, Formatter& f) { return write_number(n, f); }
FmtResult strand_display(const Strand& s, Formatter& f) { return write_strand(s.value, f); }
FmtResult duration_display(const Duration& d, Formatter& f) { return write_duration(d, f); }
FmtResult datetime_display(const Datetime& d, Formatter& f) { return write_datetime(d, f); }
FmtResult uuid_display(const Uuid& u, Formatter& f) { return write_uuid(u, f); }
FmtResult bytes_display(const Bytes& b, Formatter& f) { return write_bytes(b, f); }
FmtResult ident_display(const Ident& ident, Formatter& f) { return write_ident(ident.value, f); }
FmtResult table_display(const Table& table, Formatter& f) { return write_ident(table.value, f); }
FmtResult param_display(const Param& param, Formatter& f) {
  TEXT_TRY(f.write("$"));
  return write_ident(param.value.value, f);
}
FmtResult regex_display(const Regex& regex, Formatter& f) {
  // A "/" of the pattern would end the literal, so it is written \/, which the reader takes back
  // as "/"; an escape pair of the pattern is written as it is.
  const std::string& pattern = regex.pattern();
  std::string out = "/";
  out.reserve(pattern.size() + 2);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      out.push_back(pattern[i]);
      out.push_back(pattern[++i]);
    } else if (pattern[i] == '/') {
      out += "\\/";
    } else {
      out.push_back(pattern[i]);
    }
  }
  out.push_back('/');
  return f.write(out);
}
FmtResult kind_display(const Kind& kind, Formatter& f) { return write_kind(kind, f); }
FmtResult mock_display(const Mock& mock, Formatter& f) { return write_mock(mock, f); }
FmtResult base_display(const Base& base, Formatter& f) { return write_base(base, f); }
FmtResult constant_display(Constant constant, Formatter& f) { return write_constant(constant, f); }

}  // namespace tolvane::sql
