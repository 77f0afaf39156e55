// The text forms of values and their parts. Every writer returns the first refusal of its sink at
// once; every raised indentation is lowered again on every way out (PrettyIndent).
//
// Nesting: a value nested deeper than kMaxDepth levels is refused rather than followed, so that no
// value, however it was built, can exhaust the stack here.
#include "engine/sql/text/display.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sql/ast/base.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/cond.h"
#include "engine/sql/text/datetime_format.h"
#include "engine/sql/text/datetime_text.h"
#include "engine/sql/ast/distance.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/text/escape.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idioms.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/split.h"
#include "engine/sql/ast/start.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/literal/uuid_literal.h"
#include "engine/util/encoding.h"

#define TEXT_TRY(...)                          \
  do {                                        \
    if (auto text_try_r_ = (__VA_ARGS__); !text_try_r_) \
      return text_try_r_;                      \
  } while (false)

namespace tolvane::sql {
namespace {

constexpr int kMaxDepth = 256;
constexpr std::string_view kTooDeep = "values nested deeper than 256 levels";
constexpr std::string_view kStatements = "statements";
constexpr std::string_view kPipe = " | ";

thread_local int t_depth = 0;

// One level of value nesting, refused beyond kMaxDepth.
class DepthGuard {
 public:
  DepthGuard() : ok_(t_depth < kMaxDepth) {
    if (ok_) ++t_depth;
  }
  ~DepthGuard() {
    if (ok_) --t_depth;
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

FmtResult write_value(const Value& v, Formatter& f);
FmtResult write_array(const std::vector<Value>& values, Formatter& f);
FmtResult write_object(const Object& object, Formatter& f);
FmtResult write_block(const Block& block, Formatter& f);
FmtResult write_ifelse(const IfelseStatement& s, Formatter& f);
FmtResult write_query(const Query& q, Formatter& f);

FmtResult write_escaped(const Escaped& e, Formatter& f) { return f.write(e.text()); }
FmtResult write_ident(std::string_view name, Formatter& f) {
  return write_escaped(ident_text(name), f);
}

FmtResult write_values(const std::vector<Value>& values, Formatter& f) {
  return write_joined(f, values, ", ", [](Formatter& g, const Value& v) { return write_value(v, g); });
}

// Runs a top-level display: claims the pretty state when asked for and free, writes through the
// claiming writer.
template <class Body>
FmtResult top_level(Formatter& f, Body&& body) {
  PrettyWriter w(f);
  Formatter g = w.inner();
  return body(g);
}

// ---- scalars --------------------------------------------------------------------------------------

FmtResult write_number(const Number& n, Formatter& f) {
  std::string text;
  number_display(n, text);
  return f.write(text);
}

FmtResult write_quoted(std::string_view text, Formatter& f) {
  std::string out;
  quote_text(text, out);
  return f.write(out);
}

// Whether the quoted text reads back, as a whole, as a uuid literal.
bool reads_as_uuid(std::string_view quoted) {
  auto r = syn::uuid_literal(quoted);
  return r.has_value() && r->rest.empty();
}

// A quoted datetime literal holds a datetime with a time and nothing else; the quoting of such a
// text escapes nothing, so the test runs on the text itself.
bool reads_as_datetime(std::string_view text) {
  auto r = datetime_text_with_time(text);
  return r.has_value() && r->end == text.size();
}

// Every record id has a ':' between table and id, so a text without one cannot read as a record
// id and the parser need not be asked.
bool reads_as_thing(std::string_view text) {
  return text.find(':') != std::string_view::npos && syn::parse_thing(text).has_value();
}

FmtResult write_strand(std::string_view text, Formatter& f) {
  std::string quoted;
  quote_text(text, quoted);
  const bool prefix = reads_as_thing(text) || reads_as_uuid(quoted) || reads_as_datetime(text) ||
                      reads_as_thing(quoted);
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

}  // namespace

namespace {

std::string uuid_hyphenated(const Uuid& u) {
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < u.bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    fmt::format_to(std::back_inserter(text), "{:02x}", u.bytes[i]);
  }
  return text;
}

FmtResult write_bytes(const Bytes& b, Formatter& f) {
  TEXT_TRY(f.write("encoding::base64::decode(\""));
  TEXT_TRY(f.write(util::base64_encode(std::span<const std::uint8_t>(b.bytes),
                                      util::Base64::StandardNoPad)));
  return f.write("\")");
}

FmtResult write_kind(const Kind& kind, Formatter& f);

FmtResult write_sized(std::string_view name, const Kind& inner, const std::optional<std::uint64_t>& max,
                      Formatter& f) {
  if (!max && std::holds_alternative<Kind::Any>(inner)) return f.write(name);
  TEXT_TRY(f.write(name));
  TEXT_TRY(f.write("<"));
  TEXT_TRY(write_kind(inner, f));
  if (max) TEXT_TRY(f.write(fmt::format(", {}", *max)));
  return f.write(">");
}

FmtResult write_kind(const Kind& kind, Formatter& f) {
  static constexpr std::array<std::string_view, 14> kUnit = {
      "any",    "null",   "bool",  "bytes",  "datetime", "decimal", "duration",
      "float",  "int",    "number", "object", "point",   "string",  "uuid"};
  if (kind.index() < kUnit.size()) return f.write(kUnit[kind.index()]);
  DepthGuard depth;
  if (!depth.ok()) return fmt_missing(kTooDeep);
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

constexpr std::array<std::string_view, 21> kConstantNames = {
    "math::E",          "math::FRAC_1_PI",  "math::FRAC_1_SQRT_2", "math::FRAC_2_PI",
    "math::FRAC_2_SQRT_PI", "math::FRAC_PI_2", "math::FRAC_PI_3",  "math::FRAC_PI_4",
    "math::FRAC_PI_6",  "math::FRAC_PI_8",  "math::INF",           "math::LN_10",
    "math::LN_2",       "math::LOG10_2",    "math::LOG10_E",       "math::LOG2_10",
    "math::LOG2_E",     "math::PI",         "math::SQRT_2",        "math::TAU",
    "time::EPOCH"};

FmtResult write_constant(Constant c, Formatter& f) {
  const auto i = static_cast<std::size_t>(c);
  if (i >= kConstantNames.size()) return f.write("math::E");  // no other value can be built
  return f.write(kConstantNames[i]);
}

// ---- geometry -------------------------------------------------------------------------------------

FmtResult write_pair(const geo::Point& p, Formatter& f) {
  return f.write(fmt::format("[{}, {}]", float_text(p.x), float_text(p.y)));
}

FmtResult write_points(const std::vector<geo::Point>& points, Formatter& f) {
  return write_joined(f, points, ", ", [](Formatter& g, const geo::Point& p) { return write_pair(p, g); });
}

FmtResult write_ring(const geo::Line& line, Formatter& f) {
  TEXT_TRY(f.write("["));
  TEXT_TRY(write_points(line.points, f));
  return f.write("]");
}

// The exterior ring, then each hole as one more ring (GeoJSON nesting), in brackets.
FmtResult write_polygon_rings(const geo::Polygon& p, Formatter& f) {
  TEXT_TRY(f.write("["));
  TEXT_TRY(write_ring(p.exterior, f));
  for (const auto& hole : p.interiors) {
    TEXT_TRY(f.write(", "));
    TEXT_TRY(write_ring(hole, f));
  }
  return f.write("]");
}

FmtResult write_geometry(const Geometry& g, Formatter& f) {
  DepthGuard depth;
  if (!depth.ok()) return fmt_missing(kTooDeep);
  switch (g.index()) {
    case 0: {
      const auto& p = std::get<geo::Point>(g);
      return f.write(fmt::format("({}, {})", float_text(p.x), float_text(p.y)));
    }
    case 1:
      TEXT_TRY(f.write("{ type: 'LineString', coordinates: ["));
      TEXT_TRY(write_points(std::get<geo::Line>(g).points, f));
      return f.write("] }");
    case 2:
      TEXT_TRY(f.write("{ type: 'Polygon', coordinates: "));
      TEXT_TRY(write_polygon_rings(std::get<geo::Polygon>(g), f));
      return f.write(" }");
    case 3:
      TEXT_TRY(f.write("{ type: 'MultiPoint', coordinates: ["));
      TEXT_TRY(write_points(std::get<geo::MultiPoint>(g).points, f));
      return f.write("] }");
    case 4:
      TEXT_TRY(f.write("{ type: 'MultiLineString', coordinates: ["));
      TEXT_TRY(write_joined(f, std::get<geo::MultiLine>(g).lines, ", ",
                           [](Formatter& h, const geo::Line& l) { return write_ring(l, h); }));
      return f.write("] }");
    case 5:
      TEXT_TRY(f.write("{ type: 'MultiPolygon', coordinates: ["));
      TEXT_TRY(write_joined(f, std::get<geo::MultiPolygon>(g).polygons, ", ",
                           [](Formatter& h, const geo::Polygon& p) { return write_polygon_rings(p, h); }));
      return f.write("] }");
    default:
      TEXT_TRY(f.write("{ type: 'GeometryCollection', geometries: ["));
      TEXT_TRY(write_joined(f, std::get<geo::Collection>(g).geometries, ", ",
                           [](Formatter& h, const Geometry& m) { return write_geometry(m, h); }));
      return f.write("] }");
  }
}

// ---- record ids -----------------------------------------------------------------------------------

FmtResult write_id(const Id& id, Formatter& f) {
  switch (id.index()) {
    case 0:
      return f.write(fmt::format("{}", std::get<0>(id)));
    case 1:
      return write_escaped(record_name_text(std::get<1>(id)), f);
    case 2:
      return write_array(std::get<2>(id).values, f);
    case 3:
      return write_object(std::get<3>(id), f);
    default:
      switch (std::get<Gen>(id)) {
        case Gen::Rand:
          return f.write("rand()");
        case Gen::Ulid:
          return f.write("ulid()");
        case Gen::Uuid:
          return f.write("uuid()");
      }
      return f.write("rand()");
  }
}

FmtResult write_thing(const Thing& thing, Formatter& f) {
  TEXT_TRY(write_escaped(record_name_text(thing.tb), f));
  TEXT_TRY(f.write(":"));
  return write_id(thing.id, f);
}

FmtResult write_range(const Range& range, Formatter& f) {
  TEXT_TRY(f.write(range.tb));
  TEXT_TRY(f.write(":"));
  if (const auto* b = std::get_if<Bound::Included>(&range.beg)) {
    TEXT_TRY(write_id(b->id, f));
  } else if (const auto* e = std::get_if<Bound::Excluded>(&range.beg)) {
    TEXT_TRY(write_id(e->id, f));
    TEXT_TRY(f.write(">"));
  }
  if (const auto* b = std::get_if<Bound::Included>(&range.end)) {
    TEXT_TRY(f.write("..="));
    return write_id(b->id, f);
  }
  TEXT_TRY(f.write(".."));
  if (const auto* e = std::get_if<Bound::Excluded>(&range.end)) return write_id(e->id, f);
  return {};
}

std::string_view arrow(Dir dir) {
  switch (dir) {
    case Dir::In:
      return "<-";
    case Dir::Out:
      return "->";
    case Dir::Both:
      return "<->";
  }
  return "<-";
}

FmtResult write_tables(const Tables& tables, Formatter& f) {
  return write_joined(f, tables.tables, ", ",
                      [](Formatter& g, const Table& t) { return write_ident(t.value, g); });
}

FmtResult write_edges(const Edges& e, Formatter& f) {
  TEXT_TRY(write_thing(e.from, f));
  TEXT_TRY(f.write(arrow(e.dir)));
  if (e.what.tables.empty()) return f.write("?");
  if (e.what.tables.size() == 1) return write_ident(e.what.tables.front().value, f);
  TEXT_TRY(f.write("("));
  TEXT_TRY(write_tables(e.what, f));
  return f.write(")");
}

// ---- paths ----------------------------------------------------------------------------------------

FmtResult write_idiom(const Idiom& idiom, Formatter& f);
FmtResult write_graph(const Graph& g, Formatter& f);

FmtResult write_part(const Part& part, Formatter& f) {
  switch (part.index()) {
    case 0:
      return f.write("[*]");
    case 1:
      return f.write("\u2026");
    case 2:
      return f.write("[$]");
    case 3:
      return f.write("[0]");
    case 4:
      TEXT_TRY(f.write("."));
      return write_ident(std::get<Part::Field>(part).name.value, f);
    case 5:
      TEXT_TRY(f.write("["));
      TEXT_TRY(write_number(std::get<Part::Index>(part).value, f));
      return f.write("]");
    case 6:
      TEXT_TRY(f.write("[WHERE "));
      TEXT_TRY(write_value(std::get<Part::Where>(part).value, f));
      return f.write("]");
    case 7:
      return write_graph(std::get<Graph>(part), f);
    case 8:
      TEXT_TRY(f.write("["));
      TEXT_TRY(write_value(std::get<Value>(part), f));
      return f.write("]");
    case 9:
      return write_value(std::get<Part::Start>(part).value, f);
    default: {
      const auto& m = std::get<Part::Method>(part);
      TEXT_TRY(f.write("."));
      TEXT_TRY(f.write(m.name));
      TEXT_TRY(f.write("("));
      TEXT_TRY(write_values(m.args, f));
      return f.write(")");
    }
  }
}

// The first part: a field name alone, without its dot; then every part as it is.
FmtResult write_idiom(const Idiom& idiom, Formatter& f) {
  DepthGuard depth;
  if (!depth.ok()) return fmt_missing(kTooDeep);
  bool first = true;
  for (const Part& part : idiom.parts) {
    if (first && part.index() == 4) {
      TEXT_TRY(write_ident(std::get<Part::Field>(part).name.value, f));
    } else {
      TEXT_TRY(write_part(part, f));
    }
    first = false;
  }
  return {};
}

FmtResult write_idioms(const std::vector<Idiom>& idioms, Formatter& f) {
  return write_joined(f, idioms, ", ", [](Formatter& g, const Idiom& i) { return write_idiom(i, g); });
}

FmtResult write_cond(const Cond& c, Formatter& f) {
  TEXT_TRY(f.write("WHERE "));
  return write_value(c.value, f);
}

FmtResult write_splits(const Splits& s, Formatter& f) {
  TEXT_TRY(f.write("SPLIT ON "));
  return write_joined(f, s.splits, ", ", [](Formatter& g, const Split& x) { return write_idiom(x.value, g); });
}

FmtResult write_groups(const Groups& s, Formatter& f) {
  if (s.groups.empty()) return f.write("GROUP ALL");
  TEXT_TRY(f.write("GROUP BY "));
  return write_joined(f, s.groups, ", ", [](Formatter& g, const Group& x) { return write_idiom(x.value, g); });
}

FmtResult write_order(const Order& o, Formatter& f) {
  TEXT_TRY(write_idiom(o.order, f));
  if (o.random) TEXT_TRY(f.write("RAND()"));
  if (o.collate) TEXT_TRY(f.write(" COLLATE"));
  if (o.numeric) TEXT_TRY(f.write(" NUMERIC"));
  if (!o.direction) TEXT_TRY(f.write(" DESC"));
  return {};
}

FmtResult write_orders(const Orders& s, Formatter& f) {
  TEXT_TRY(f.write("ORDER BY "));
  return write_joined(f, s.orders, ", ", [](Formatter& g, const Order& o) { return write_order(o, g); });
}

FmtResult write_limit(const Limit& l, Formatter& f) {
  TEXT_TRY(f.write("LIMIT "));
  return write_value(l.value, f);
}

FmtResult write_start(const Start& s, Formatter& f) {
  TEXT_TRY(f.write("START "));
  return write_value(s.value, f);
}

// Short form (at most one table, no condition, no alias): the arrow and the table or "?"; the
// other clauses then go unwritten. Long form: the arrow and everything in parentheses.
FmtResult write_graph(const Graph& g, Formatter& f) {
  DepthGuard depth;
  if (!depth.ok()) return fmt_missing(kTooDeep);
  TEXT_TRY(f.write(arrow(g.dir)));
  if (g.what.tables.size() <= 1 && !g.cond && !g.alias) {
    if (g.what.tables.empty()) return f.write("?");
    return write_ident(g.what.tables.front().value, f);
  }
  TEXT_TRY(f.write("("));
  if (g.what.tables.empty()) {
    TEXT_TRY(f.write("?"));
  } else {
    TEXT_TRY(write_tables(g.what, f));
  }
  if (g.cond) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_cond(*g.cond, f));
  }
  if (g.split) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_splits(*g.split, f));
  }
  if (g.group) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_groups(*g.group, f));
  }
  if (g.order) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_orders(*g.order, f));
  }
  if (g.limit) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_limit(*g.limit, f));
  }
  if (g.start) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_start(*g.start, f));
  }
  if (g.alias) {
    TEXT_TRY(f.write(" AS "));
    TEXT_TRY(write_idiom(*g.alias, f));
  }
  return f.write(")");
}

FmtResult write_field(const Field& field, Formatter& f) {
  if (std::holds_alternative<Field::All>(field)) return f.write("*");
  const auto& s = std::get<Field::Single>(field);
  TEXT_TRY(write_value(s.expr, f));
  if (s.alias) {
    TEXT_TRY(f.write(" AS "));
    TEXT_TRY(write_idiom(*s.alias, f));
  }
  return {};
}

FmtResult write_fields(const Fields& fields, Formatter& f) {
  if (fields.single && fields.fields.size() == 1 &&
      !std::holds_alternative<Field::All>(fields.fields.front())) {
    TEXT_TRY(f.write("VALUE "));
    return write_field(fields.fields.front(), f);
  }
  return write_joined(f, fields.fields, ", ", [](Formatter& g, const Field& x) { return write_field(x, g); });
}

// ---- operators, expressions, calls -----------------------------------------------------------------

constexpr std::array<std::string_view, 41> kOperatorTexts = {
    "-",         "!",           "OR",          "AND",         "?:",           "??",
    "+",         "-",           "*",           "/",           "**",           "+=",
    "-=",        "+?=",         "=",           "==",          "!=",           "*=",
    "?=",        "~",           "!~",          "*~",          "?~",           "@@",
    "<",         "<=",          ">",           ">=",          "CONTAINS",     "CONTAINSNOT",
    "CONTAINSALL", "CONTAINSANY", "CONTAINSNONE", "INSIDE",    "NOTINSIDE",    "ALLINSIDE",
    "ANYINSIDE", "NONEINSIDE",  "OUTSIDE",     "INTERSECTS",  "<>"};
static_assert(std::variant_size_v<OperatorVariant> == kOperatorTexts.size());

FmtResult write_distance(const Distance& d, Formatter& f) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "CHEBYSHEV", "COSINE", "EUCLIDEAN", "HAMMING", "JACCARD", "MANHATTAN", "MINKOWSKI ", "PEARSON"};
  TEXT_TRY(f.write(kNames[d.index()]));
  if (const auto* m = std::get_if<Distance::Minkowski>(&d)) return f.write(number_plain_text(m->order));
  return {};
}

FmtResult write_operator(const Operator& op, Formatter& f) {
  if (const auto* m = std::get_if<Operator::Matches>(&op)) {
    if (!m->reference) return f.write("@@");
    return f.write(fmt::format("@{}@", *m->reference));
  }
  if (const auto* k = std::get_if<Operator::Knn>(&op)) {
    if (!k->distance) return f.write(fmt::format("<{}>", k->k));
    TEXT_TRY(f.write(fmt::format("<{},", k->k)));
    TEXT_TRY(write_distance(*k->distance, f));
    return f.write(">");
  }
  return f.write(kOperatorTexts[op.index()]);
}

FmtResult write_expression(const Expression& e, Formatter& f) {
  if (const auto* u = std::get_if<Expression::Unary>(&e)) {
    TEXT_TRY(write_operator(u->o, f));
    return write_value(u->v, f);
  }
  const auto& b = std::get<Expression::Binary>(e);
  TEXT_TRY(write_value(b.l, f));
  TEXT_TRY(f.write(" "));
  TEXT_TRY(write_operator(b.o, f));
  TEXT_TRY(f.write(" "));
  return write_value(b.r, f);
}

FmtResult write_call(std::string_view prefix, std::string_view name, const std::vector<Value>& args,
                     Formatter& f) {
  TEXT_TRY(f.write(prefix));
  TEXT_TRY(f.write(name));
  TEXT_TRY(f.write("("));
  TEXT_TRY(write_values(args, f));
  return f.write(")");
}

FmtResult write_function(const Function& fn, Formatter& f) {
  if (const auto* n = std::get_if<Function::Normal>(&fn)) return write_call("", n->name, n->args, f);
  if (const auto* c = std::get_if<Function::Custom>(&fn)) return write_call("fn::", c->name, c->args, f);
  const auto& s = std::get<Function::Script>(fn);
  TEXT_TRY(f.write("function("));
  TEXT_TRY(write_values(s.args, f));
  TEXT_TRY(f.write(") {"));
  TEXT_TRY(f.write(s.source.value));
  return f.write("}");
}

FmtResult write_model(const Model& m, Formatter& f) {
  TEXT_TRY(f.write("ml::"));
  TEXT_TRY(f.write(m.name));
  TEXT_TRY(f.write("<"));
  TEXT_TRY(f.write(m.version));
  TEXT_TRY(f.write(">("));
  TEXT_TRY(write_values(m.args, f));
  return f.write(")");
}

// ---- blocks, statements, subqueries -------------------------------------------------------------

// The statement kinds whose text forms exist; the rest report themselves missing.
template <class S>
FmtResult write_statement_record(const S& s, Formatter& f) {
  if constexpr (std::is_same_v<S, Value>) {
    return write_value(s, f);
  } else if constexpr (std::is_same_v<S, IfelseStatement>) {
    return write_ifelse(s, f);
  } else if constexpr (std::is_same_v<S, BreakStatement>) {
    return f.write("BREAK");
  } else if constexpr (std::is_same_v<S, ContinueStatement>) {
    return f.write("CONTINUE");
  } else if constexpr (std::is_same_v<S, AnalyzeStatement>) {
    const auto& idx = std::get<AnalyzeStatement::Idx>(s);
    TEXT_TRY(f.write("ANALYZE INDEX "));
    TEXT_TRY(write_ident(idx.index.value, f));
    TEXT_TRY(f.write(" ON "));
    return write_ident(idx.table.value, f);
  } else {
    return fmt_missing(kStatements);
  }
}

FmtResult write_entry(const Entry& e, Formatter& f) {
  return std::visit([&](const auto& s) { return write_statement_record(s, f); },
                    static_cast<const EntryVariant&>(e));
}

FmtResult write_statement(const Statement& s, Formatter& f) {
  return std::visit([&](const auto& x) { return write_statement_record(x, f); },
                    static_cast<const StatementVariant&>(s));
}

FmtResult write_block(const Block& block, Formatter& f) {
  const auto& entries = block.entries;
  if (entries.empty()) return f.write("{}");
  if (entries.size() == 1 && std::holds_alternative<Value>(entries.front())) {
    TEXT_TRY(f.write("{ "));
    TEXT_TRY(write_value(std::get<Value>(entries.front()), f));
    return f.write(" }");
  }
  const bool many = entries.size() > 1;
  TEXT_TRY(f.write("{"));
  if (many) {
    TEXT_TRY(f.write("\n"));
  } else if (!f.pretty) {
    TEXT_TRY(f.write(" "));
  }
  {
    PrettyIndent indent(f);
    bool first = true;
    for (const Entry& e : entries) {
      if (!first) {
        TEXT_TRY(f.write("\n"));
        pretty_break(f);
      }
      first = false;
      TEXT_TRY(write_entry(e, f));
      TEXT_TRY(f.write(";"));
    }
  }
  if (many) {
    TEXT_TRY(f.write("\n"));
  } else if (!f.pretty) {
    TEXT_TRY(f.write(" "));
  }
  return f.write("}");
}

bool is_block(const Value& v) { return std::holds_alternative<Box<Block>>(v); }

// Block form when every body is a block (the else body too, when there is one): no THEN, no END.
// Pretty: every ELSE starts a new line; a body stands on its own line one level deeper.
FmtResult write_ifelse(const IfelseStatement& s, Formatter& f) {
  bool block_form = !s.close || is_block(*s.close);
  for (const auto& [cond, body] : s.exprs) block_form = block_form && is_block(body);
  auto indented = [&](const Value& body) -> FmtResult {
    PrettyIndent indent(f);
    return write_value(body, f);
  };
  auto else_word = [&]() -> FmtResult {
    if (!f.pretty) return f.write(" ELSE ");
    pretty_break(f);
    return f.write("ELSE");
  };
  bool first = true;
  for (const auto& [cond, body] : s.exprs) {
    if (!first) {
      TEXT_TRY(else_word());
      if (f.pretty) TEXT_TRY(f.write(" "));
    }
    first = false;
    TEXT_TRY(f.write("IF "));
    TEXT_TRY(write_value(cond, f));
    if (f.pretty) {
      if (!block_form) TEXT_TRY(f.write(" THEN"));
      TEXT_TRY(indented(body));
    } else {
      TEXT_TRY(f.write(block_form ? " " : " THEN "));
      TEXT_TRY(write_value(body, f));
    }
  }
  if (s.close) {
    TEXT_TRY(else_word());
    if (f.pretty) {
      TEXT_TRY(indented(*s.close));
    } else {
      TEXT_TRY(write_value(*s.close, f));
    }
  }
  if (!block_form) {
    if (!f.pretty) return f.write(" END");
    pretty_break(f);
    return f.write("END");
  }
  return {};
}

FmtResult write_subquery(const Subquery& s, Formatter& f) {
  if (const auto* i = std::get_if<IfelseStatement>(&s)) return write_ifelse(*i, f);
  TEXT_TRY(f.write("("));
  TEXT_TRY(std::visit([&](const auto& x) { return write_statement_record(x, f); },
                     static_cast<const SubqueryVariant&>(s)));
  return f.write(")");
}

FmtResult write_query(const Query& q, Formatter& f) {
  bool first = true;
  for (const Statement& s : q.value.statements) {
    if (!first) {
      if (f.pretty) {
        pretty_break(f);
      } else {
        TEXT_TRY(f.write("\n"));
      }
    }
    first = false;
    TEXT_TRY(write_statement(s, f));
    TEXT_TRY(f.write(";"));
  }
  return {};
}

// ---- arrays, objects, values --------------------------------------------------------------------

FmtResult write_items_separator(Formatter& f) {
  if (!f.pretty) return f.write(", ");
  TEXT_TRY(f.write(","));
  pretty_break(f);
  return {};
}

FmtResult write_array(const std::vector<Value>& values, Formatter& f) {
  TEXT_TRY(f.write("["));
  if (!values.empty()) {
    PrettyIndent indent(f);
    bool first = true;
    for (const Value& v : values) {
      if (!first) TEXT_TRY(write_items_separator(f));
      first = false;
      TEXT_TRY(write_value(v, f));
    }
  }
  return f.write("]");
}

FmtResult write_entries(const Object& object, Formatter& f) {
  bool first = true;
  for (const auto& [key, value] : object.entries) {
    if (!first) TEXT_TRY(write_items_separator(f));
    first = false;
    TEXT_TRY(write_escaped(object_key_text(key), f));
    TEXT_TRY(f.write(": "));
    TEXT_TRY(write_value(value, f));
  }
  return {};
}

FmtResult write_object(const Object& object, Formatter& f) {
  TEXT_TRY(f.write(f.pretty ? "{" : "{ "));
  if (!object.entries.empty()) {
    PrettyIndent indent(f);
    TEXT_TRY(write_entries(object, f));
  }
  return f.write(f.pretty ? "}" : " }");
}

FmtResult write_value(const Value& v, Formatter& f) {
  DepthGuard depth;
  if (!depth.ok()) return fmt_missing(kTooDeep);
  if (v.valueless_by_exception()) return f.write("NONE");
  return std::visit(
      [&](const auto& payload) -> FmtResult {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, Value::None>) {
          return f.write("NONE");
        } else if constexpr (std::is_same_v<T, Value::Null>) {
          return f.write("NULL");
        } else if constexpr (std::is_same_v<T, bool>) {
          return f.write(payload ? "true" : "false");
        } else if constexpr (std::is_same_v<T, Number>) {
          return write_number(payload, f);
        } else if constexpr (std::is_same_v<T, Strand>) {
          return write_strand(payload.value, f);
        } else if constexpr (std::is_same_v<T, Duration>) {
          return write_duration(payload, f);
        } else if constexpr (std::is_same_v<T, Datetime>) {
          return write_quoted(datetime_rfc3339(payload), f);
        } else if constexpr (std::is_same_v<T, Uuid>) {
          return write_quoted(uuid_hyphenated(payload), f);
        } else if constexpr (std::is_same_v<T, Array>) {
          return write_array(payload.values, f);
        } else if constexpr (std::is_same_v<T, Object>) {
          return write_object(payload, f);
        } else if constexpr (std::is_same_v<T, Geometry>) {
          return write_geometry(payload, f);
        } else if constexpr (std::is_same_v<T, Bytes>) {
          return write_bytes(payload, f);
        } else if constexpr (std::is_same_v<T, Thing>) {
          return write_thing(payload, f);
        } else if constexpr (std::is_same_v<T, Param>) {
          TEXT_TRY(f.write("$"));
          return write_ident(payload.value.value, f);
        } else if constexpr (std::is_same_v<T, Idiom>) {
          return write_idiom(payload, f);
        } else if constexpr (std::is_same_v<T, Table>) {
          return write_ident(payload.value, f);
        } else if constexpr (std::is_same_v<T, Mock>) {
          return write_mock(payload, f);
        } else if constexpr (std::is_same_v<T, Regex>) {
          TEXT_TRY(f.write("/"));
          TEXT_TRY(f.write(payload.pattern()));
          return f.write("/");
        } else if constexpr (std::is_same_v<T, Box<Cast>>) {
          TEXT_TRY(f.write("<"));
          TEXT_TRY(write_kind(payload->kind, f));
          TEXT_TRY(f.write("> "));
          return write_value(payload->value, f);
        } else if constexpr (std::is_same_v<T, Box<Block>>) {
          return write_block(*payload, f);
        } else if constexpr (std::is_same_v<T, Box<Range>>) {
          return write_range(*payload, f);
        } else if constexpr (std::is_same_v<T, Box<Edges>>) {
          return write_edges(*payload, f);
        } else if constexpr (std::is_same_v<T, Box<Future>>) {
          TEXT_TRY(f.write("<future> "));
          return write_block(payload->value, f);
        } else if constexpr (std::is_same_v<T, Constant>) {
          return write_constant(payload, f);
        } else if constexpr (std::is_same_v<T, Box<Function>>) {
          return write_function(*payload, f);
        } else if constexpr (std::is_same_v<T, Box<Subquery>>) {
          return write_subquery(*payload, f);
        } else if constexpr (std::is_same_v<T, Box<Expression>>) {
          return write_expression(*payload, f);
        } else if constexpr (std::is_same_v<T, Query>) {
          return write_query(payload, f);
        } else {
          static_assert(std::is_same_v<T, Box<Model>>);
          return write_model(*payload, f);
        }
      },
      v.variant());
}

template <class T, class W>
std::expected<std::string, FmtError> collect(const T& x, W&& writer, bool alternate = false) {
  std::string out;
  StringSink sink(out);
  Formatter f{sink, alternate, false};
  if (auto r = writer(x, f); !r) return std::unexpected(r.error());
  return out;
}

template <class T>
std::string message_text(const T& x) {
  auto r = to_text(x);
  return r ? std::move(*r) : r.error().message();
}

}  // namespace

// ---- the entries ---------------------------------------------------------------------------------

FmtResult value_display(const Value& value, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_value(value, g); });
}
FmtResult array_display(const Array& array, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_array(array.values, g); });
}
FmtResult object_display(const Object& object, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_object(object, g); });
}
FmtResult object_entries_display(const Object& object, Formatter& f) { return write_entries(object, f); }
FmtResult values_display(const std::vector<Value>& values, Formatter& f) { return write_values(values, f); }
FmtResult number_display(const Number& n, Formatter& f) { return write_number(n, f); }
FmtResult strand_display(const Strand& s, Formatter& f) { return write_strand(s.value, f); }
FmtResult duration_display(const Duration& d, Formatter& f) { return write_duration(d, f); }
FmtResult datetime_display(const Datetime& d, Formatter& f) { return write_quoted(datetime_rfc3339(d), f); }
FmtResult uuid_display(const Uuid& u, Formatter& f) { return write_quoted(uuid_hyphenated(u), f); }
FmtResult bytes_display(const Bytes& b, Formatter& f) { return write_bytes(b, f); }
FmtResult ident_display(const Ident& ident, Formatter& f) { return write_ident(ident.value, f); }
FmtResult table_display(const Table& table, Formatter& f) { return write_ident(table.value, f); }
FmtResult tables_display(const Tables& tables, Formatter& f) { return write_tables(tables, f); }
FmtResult param_display(const Param& param, Formatter& f) {
  TEXT_TRY(f.write("$"));
  return write_ident(param.value.value, f);
}
FmtResult regex_display(const Regex& regex, Formatter& f) {
  TEXT_TRY(f.write("/"));
  TEXT_TRY(f.write(regex.pattern()));
  return f.write("/");
}
FmtResult kind_display(const Kind& kind, Formatter& f) { return write_kind(kind, f); }
FmtResult mock_display(const Mock& mock, Formatter& f) { return write_mock(mock, f); }
FmtResult base_display(const Base& base, Formatter& f) { return write_base(base, f); }
FmtResult constant_display(Constant constant, Formatter& f) { return write_constant(constant, f); }
FmtResult geometry_display(const Geometry& g, Formatter& f) { return write_geometry(g, f); }
FmtResult thing_display(const Thing& thing, Formatter& f) { return write_thing(thing, f); }
FmtResult id_display(const Id& id, Formatter& f) { return write_id(id, f); }
FmtResult range_display(const Range& range, Formatter& f) { return write_range(range, f); }
FmtResult edges_display(const Edges& edges, Formatter& f) { return write_edges(edges, f); }
FmtResult part_display(const Part& part, Formatter& f) { return write_part(part, f); }
FmtResult idiom_display(const Idiom& idiom, Formatter& f) { return write_idiom(idiom, f); }
FmtResult idioms_display(const Idioms& idioms, Formatter& f) { return write_idioms(idioms.idioms, f); }
FmtResult graph_display(const Graph& graph, Formatter& f) { return write_graph(graph, f); }
FmtResult operator_display(const Operator& op, Formatter& f) { return write_operator(op, f); }
FmtResult distance_display(const Distance& d, Formatter& f) { return write_distance(d, f); }
FmtResult expression_display(const Expression& e, Formatter& f) { return write_expression(e, f); }
FmtResult function_display(const Function& fn, Formatter& f) { return write_function(fn, f); }
FmtResult model_display(const Model& m, Formatter& f) { return write_model(m, f); }
FmtResult cast_display(const Cast& c, Formatter& f) {
  TEXT_TRY(f.write("<"));
  TEXT_TRY(write_kind(c.kind, f));
  TEXT_TRY(f.write("> "));
  return write_value(c.value, f);
}
FmtResult future_display(const Future& fu, Formatter& f) {
  TEXT_TRY(f.write("<future> "));
  return write_block(fu.value, f);
}
FmtResult block_display(const Block& b, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_block(b, g); });
}
FmtResult entry_display(const Entry& e, Formatter& f) { return write_entry(e, f); }
FmtResult subquery_display(const Subquery& s, Formatter& f) { return write_subquery(s, f); }
FmtResult query_display(const Query& q, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_query(q, g); });
}
FmtResult statement_display(const Statement& s, Formatter& f) { return write_statement(s, f); }
FmtResult field_display(const Field& field, Formatter& f) { return write_field(field, f); }
FmtResult fields_display(const Fields& fields, Formatter& f) { return write_fields(fields, f); }
FmtResult cond_display(const Cond& cond, Formatter& f) { return write_cond(cond, f); }
FmtResult splits_display(const Splits& splits, Formatter& f) { return write_splits(splits, f); }
FmtResult groups_display(const Groups& groups, Formatter& f) { return write_groups(groups, f); }
FmtResult orders_display(const Orders& orders, Formatter& f) { return write_orders(orders, f); }
FmtResult limit_display(const Limit& limit, Formatter& f) { return write_limit(limit, f); }
FmtResult start_display(const Start& start, Formatter& f) { return write_start(start, f); }

// to_text: one instantiation per type with a display.
#define TOLVANE_TO_TEXT(T, writer)                                         \
  std::expected<std::string, FmtError> to_text(const T& x) {               \
    return collect(x, [](const T& y, Formatter& f) { return writer(y, f); }); \
  }
TOLVANE_TO_TEXT(Value, value_display)
TOLVANE_TO_TEXT(Array, array_display)
TOLVANE_TO_TEXT(Object, object_display)
TOLVANE_TO_TEXT(Number, number_display)
TOLVANE_TO_TEXT(Strand, strand_display)
TOLVANE_TO_TEXT(Duration, duration_display)
TOLVANE_TO_TEXT(Datetime, datetime_display)
TOLVANE_TO_TEXT(Uuid, uuid_display)
TOLVANE_TO_TEXT(Bytes, bytes_display)
TOLVANE_TO_TEXT(Ident, ident_display)
TOLVANE_TO_TEXT(Table, table_display)
TOLVANE_TO_TEXT(Tables, tables_display)
TOLVANE_TO_TEXT(Param, param_display)
TOLVANE_TO_TEXT(Regex, regex_display)
TOLVANE_TO_TEXT(Kind, kind_display)
TOLVANE_TO_TEXT(Mock, mock_display)
TOLVANE_TO_TEXT(Constant, constant_display)
TOLVANE_TO_TEXT(Geometry, geometry_display)
TOLVANE_TO_TEXT(Thing, thing_display)
TOLVANE_TO_TEXT(Id, id_display)
TOLVANE_TO_TEXT(Range, range_display)
TOLVANE_TO_TEXT(Edges, edges_display)
TOLVANE_TO_TEXT(Part, part_display)
TOLVANE_TO_TEXT(Idiom, idiom_display)
TOLVANE_TO_TEXT(Idioms, idioms_display)
TOLVANE_TO_TEXT(Graph, graph_display)
TOLVANE_TO_TEXT(Operator, operator_display)
TOLVANE_TO_TEXT(Distance, distance_display)
TOLVANE_TO_TEXT(Expression, expression_display)
TOLVANE_TO_TEXT(Function, function_display)
TOLVANE_TO_TEXT(Model, model_display)
TOLVANE_TO_TEXT(Cast, cast_display)
TOLVANE_TO_TEXT(Future, future_display)
TOLVANE_TO_TEXT(Block, block_display)
TOLVANE_TO_TEXT(Entry, entry_display)
TOLVANE_TO_TEXT(Subquery, subquery_display)
TOLVANE_TO_TEXT(Query, query_display)
TOLVANE_TO_TEXT(Statement, statement_display)
TOLVANE_TO_TEXT(Field, field_display)
TOLVANE_TO_TEXT(Fields, fields_display)
TOLVANE_TO_TEXT(Cond, cond_display)
TOLVANE_TO_TEXT(Splits, splits_display)
TOLVANE_TO_TEXT(Groups, groups_display)
TOLVANE_TO_TEXT(Orders, orders_display)
TOLVANE_TO_TEXT(Limit, limit_display)
TOLVANE_TO_TEXT(Start, start_display)
TOLVANE_TO_TEXT(Base, base_display)
#undef TOLVANE_TO_TEXT

std::expected<std::string, FmtError> to_pretty_text(const Value& value) {
  return collect(value, [](const Value& v, Formatter& f) { return value_display(v, f); }, true);
}

std::string display(const Value& value) { return message_text(value); }
std::string display(const Thing& thing) { return message_text(thing); }
std::string display(const Idiom& idiom) { return message_text(idiom); }
std::string display(const Ident& ident) { return message_text(ident); }
std::string display(const Range& range) { return message_text(range); }
std::string display(const Edges& edges) { return message_text(edges); }
std::string display(const Object& object) { return message_text(object); }
std::string display(const Kind& kind) { return message_text(kind); }
std::string display(const Duration& duration) { return message_text(duration); }
std::string display(const Datetime& datetime) { return message_text(datetime); }
std::string display(const Uuid& uuid) { return message_text(uuid); }
std::string display(const Id& id) { return message_text(id); }
std::string display(const Part& part) { return message_text(part); }
std::string display(const Base& base) { return message_text(base); }

}  // namespace tolvane::sql
