// Short forms of the composite values for the grammar tables (literal_cases.h).
#include <fmt/format.h>

#include "engine/sql/value/edges.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/value.h"
#include "engine/util/debug_text.h"
#include "testing/literal_cases.h"

namespace tolvane::test {
namespace {

// Puts sep between items only, so an empty vector gives an empty string and one item stands alone.
template <class T, class F>
std::string joined(const std::vector<T>& items, std::string_view sep, F&& each) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += each(items[i]);
  }
  return out;
}

// The separator is part of the suffix, so a kind without a limit closes directly, as in
// array<int>, while a limit of 5 gives array<int, 5>.
std::string size_suffix(const std::optional<std::uint64_t>& max) {
  return max ? fmt::format(", {}", *max) : std::string();
}

std::string coord(double c) { return sql::float_text(c); }
std::string point(const sql::geo::Point& p) { return "(" + coord(p.x) + ", " + coord(p.y) + ")"; }
std::string points(const std::vector<sql::geo::Point>& ps) { return "[" + joined(ps, ", ", point) + "]"; }
std::string line(const sql::geo::Line& l) { return points(l.points); }
// The exterior ring comes first, then each interior ring behind the word hole, so a polygon
// without holes reads like a plain line and only the caller's tag tells them apart.
std::string polygon(const sql::geo::Polygon& p) {
  std::string out = line(p.exterior);
  for (const auto& ring : p.interiors) out += " hole " + line(ring);
  return out;
}

}  // namespace

std::string show(iam::Role v) { return std::string(iam::name(v)); }

std::string show(const std::vector<std::string>& v) {
  // The elements stand without quotes. A lambda is passed because show is overloaded and its bare
  // name could not be deduced as F; point, line and polygon have one signature each and go in
  // directly.
  return "[" + joined(v, ", ", [](const std::string& s) { return s; }) + "]";
}

// Picks the text by the alternative held. Only the types listed below are spelled out; each other
// alternative shows as the bare word value, so an expectation on it proves no more than that.
std::string show(const sql::Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, sql::Value::None>) {
          return "NONE";
        } else if constexpr (std::is_same_v<T, sql::Value::Null>) {
          return "NULL";
        } else if constexpr (std::is_same_v<T, bool>) {
          return x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, sql::Number> || std::is_same_v<T, sql::Strand> ||
                             std::is_same_v<T, sql::Array> || std::is_same_v<T, sql::Object> ||
                             std::is_same_v<T, sql::Geometry> || std::is_same_v<T, sql::Thing> ||
                             std::is_same_v<T, sql::Duration> || std::is_same_v<T, sql::Datetime> ||
                             std::is_same_v<T, sql::Uuid>) {
          return show(x);
        } else {
          return "value";
        }
      },
      v.variant());
}

std::string show(const std::vector<sql::Value>& v) {
  return "[" + joined(v, ", ", [](const sql::Value& x) { return show(x); }) + "]";
}
std::string show(const sql::Array& v) { return show(v.values); }

std::string show(const sql::Object& v) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, x] : v.entries) {
    // The first entry is preceded by a space and later ones by a comma, and the closing brace gets
    // its space only if there was an entry: {} when empty, { k: v } otherwise. Entries keep the
    // iteration order of the object.
    out += first ? " " : ", ";
    first = false;
    out += util::quoted(k) + ": " + show(x);
  }
  return out + (first ? "}" : " }");
}

// Kinds with parameters are written out recursively by the branches; the rest take their name from
// a table.
std::string show(const sql::Kind& v) {
  return std::visit(
      [](const auto& k) -> std::string {
        using T = std::decay_t<decltype(k)>;
        using K = sql::Kind;
        if constexpr (std::is_same_v<T, K::Record>) {
          return "record<" + joined(k.tables, " | ", [](const sql::Table& t) { return t.value; }) + ">";
        } else if constexpr (std::is_same_v<T, K::Geometry>) {
          return "geometry<" + joined(k.names, " | ", [](const std::string& s) { return s; }) + ">";
        } else if constexpr (std::is_same_v<T, K::Option>) {
          // The inner kind is dereferenced without a test here and in the set and array branches,
          // so it must be set.
          return "option<" + show(*k.kind) + ">";
        } else if constexpr (std::is_same_v<T, K::Either>) {
          // The parentheses mark where the choice ends, so one nested in another kind stays
          // readable, as in array<either(int, string)>.
          return "either(" + joined(k.kinds, ", ", [](const sql::Kind& x) { return show(x); }) + ")";
        } else if constexpr (std::is_same_v<T, K::Set>) {
          return "set<" + show(*k.kind) + size_suffix(k.max) + ">";
        } else if constexpr (std::is_same_v<T, K::Array>) {
          return "array<" + show(*k.kind) + size_suffix(k.max) + ">";
        } else {
          // Indexed by position in the variant, so the 14 kinds without parameters must be its
          // first alternatives, in exactly this order. A kind added among them needs its name at
          // the same place, or later kinds show the wrong word.
          static constexpr const char* kNames[] = {"any",     "null",     "bool",  "bytes", "datetime",
                                                   "decimal", "duration", "float", "int",   "number",
                                                   "object",  "point",    "string", "uuid"};
          // The visitor sees only the alternative, so a Kind is rebuilt from it to recover the
          // index.
          return kNames[sql::Kind(k).index()];
        }
      },
      static_cast<const sql::Kind::variant&>(v));
}

// Each shape is a tag followed directly by its coordinates, as in point(x, y) or line[(x, y), (x,
// y)].
std::string show(const sql::Geometry& v) {
  return std::visit(
      [](const auto& g) -> std::string {
        using T = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<T, sql::geo::Point>) {
          return "point" + point(g);
        } else if constexpr (std::is_same_v<T, sql::geo::Line>) {
          return "line" + line(g);
        } else if constexpr (std::is_same_v<T, sql::geo::Polygon>) {
          return "polygon" + polygon(g);
        } else if constexpr (std::is_same_v<T, sql::geo::MultiPoint>) {
          return "multipoint" + points(g.points);
        } else if constexpr (std::is_same_v<T, sql::geo::MultiLine>) {
          return "multiline[" + joined(g.lines, ", ", line) + "]";
        } else if constexpr (std::is_same_v<T, sql::geo::MultiPolygon>) {
          // A hole belongs to the polygon before it, and a comma after a ring starts the next
          // polygon: multipolygon[[...] hole [...], [...]].
          return "multipolygon[" + joined(g.polygons, ", ", polygon) + "]";
        } else {
          // Members are shown through the full function, so each keeps its own tag and collections
          // may nest. The branch reads geometries, so a new alternative lacking that member fails
          // to compile here.
          return "collection[" + joined(g.geometries, ", ", [](const sql::Geometry& x) { return show(x); }) + "]";
        }
      },
      static_cast<const sql::Geometry::variant&>(v));
}

std::string show(const sql::Edges& v) {
  // Any direction other than In and Out is drawn as the two-way arrow.
  const char* dir = v.dir == sql::Dir::In ? "<-" : v.dir == sql::Dir::Out ? "->" : "<->";
  return show(v.from) + " " + dir + " " + show(v.what);
}

std::string show(const sql::Part& v) {
  if (std::holds_alternative<sql::Part::All>(v)) return "all";
  if (std::holds_alternative<sql::Part::Last>(v)) return "last";
  if (const auto* i = std::get_if<sql::Part::Index>(&v)) return "index " + show(i->value);
  // Parts without a spelling here show their position in the variant, so this text changes when
  // alternatives are reordered.
  return fmt::format("part#{}", v.index());
}

}  // namespace tolvane::test
