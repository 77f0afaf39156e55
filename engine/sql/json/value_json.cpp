// The JSON writer, once over the field tables (see value_json.h for the shapes). Types with a JSON
// form of their own: Datetime (RFC 3339 text), Uuid (hyphenated text), Regex (its pattern),
// Decimal (plain text with the scale's digits), floats (null when not finite).
//
// Nesting deeper than kMaxDepth writer levels is refused instead of exhausting the stack.
#include "engine/sql/json/value_json.h"
#include "engine/sql/json/ast_json.h"

#include "engine/sql/json/decode.h"
#include "engine/iam/types/access_forms.h"
#include "engine/sql/text/definition_forms.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <type_traits>

#include "engine/sql/text/datetime_format.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/describe/traits.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"

namespace tolvane::sql {
namespace {

using describe::IsArray;
using describe::IsBox;
using describe::IsMap;
using describe::IsOptional;
using describe::IsTuple;
using describe::IsVector;

// A level is one open call of write, plain or geojson, not one level of the value. In the plain
// form an array costs one level, so an integer inside 2047 arrays is written and one inside 2048
// is refused. The tagged shape reaches the limit at fewer arrays, because the Value and the list
// it holds both pass through write.
constexpr int kMaxDepth = 2048;

// JSON has no number for NaN or the infinities, so they become a real null in the tree and not
// just in the printed text.
Json float_json(double d) {
  if (!std::isfinite(d)) return nullptr;
  return d;
}

// The sign decides how the number is stored: 42 is held as unsigned and -1 as signed. This gives
// non-negative integers the same JSON kind as those that come from unsigned fields.
Json integer_json(std::int64_t v) {
  if (v >= 0) return static_cast<std::uint64_t>(v);
  return v;
}

// Builds the {"Name": content} wrapper of the tagged shape. The entry is appended straight to the
// object's underlying sequence, which is empty here, so no key can clash.
Json one_entry(std::string_view name, Json content) {
  Json out = Json::object();
  out.get_ref<Json::object_t&>().emplace_back(std::string(name), std::move(content));
  return out;
}

// The secrets of user, token and scope definitions: kept in the serialised shape (in-process
// copies read them back), written as null where a value goes out to a client.
template <class T>
constexpr bool is_secret_field(std::string_view name) {
  // The match needs both the type and the field name, so a "code" field of another type is written
  // as usual. The names are compared as text with those in the field table, so renaming a field
  // there means changing it here too.
  if constexpr (std::is_same_v<T, DefineUserStatement>) return name == "hash" || name == "code";
  else if constexpr (std::is_same_v<T, DefineTokenStatement> || std::is_same_v<T, DefineScopeStatement>)
    return name == "code";
  else return false;
}

// Does one conversion and holds its state. The entry points write, plain and geojson share one
// depth count and call each other, so a plain array that holds a statement keeps counting in the
// same Writer. After a refusal the tree is incomplete, and finish must turn it into an error.
class Writer {
 public:
  // Set once the limit is hit and not cleared again. From then on the three entry points return
  // null at once, so the remaining siblings cost little while the calls unwind.
  bool too_deep = false;
  // Must be set before the first call. It acts in write_fields_object, which is where definition
  // records are written even when the conversion began in plain.
  bool hide_secrets = false;

  // The counted way into the tagged shape. Nested members come back through here rather than
  // calling write_inner, which is what keeps the depth check effective.
  template <class T>
  Json write(const T& x) {
    if (too_deep) return nullptr;
    // Tested before the increment, so depth_ runs from 0 to kMaxDepth and the refused call leaves
    // the count as it was.
    if (depth_ >= kMaxDepth) {
      too_deep = true;
      return nullptr;
    }
    ++depth_;
    Json out = write_inner(x);
    --depth_;
    return out;
  }

  // The plain form of value_into_json.
  Json plain(const Value& v, bool readable) {
    if (too_deep) return nullptr;
    if (depth_ >= kMaxDepth) {
      too_deep = true;
      return nullptr;
    }
    // Uses the same counter as write, since plain_inner hands most variants over to write.
    ++depth_;
    Json out = plain_inner(v, readable);
    --depth_;
    return out;
  }

  // Entry point for GeoJSON, called for a geometry on its own, for one met in a readable value,
  // and again for the members of a collection.
  Json geojson(const Geometry& g) {
    if (too_deep) return nullptr;
    if (depth_ >= kMaxDepth) {
      too_deep = true;
      return nullptr;
    }
    ++depth_;
    Json out = geojson_inner(g);
    --depth_;
    return out;
  }

 private:
  // The number of write, plain and geojson calls now on the stack.
  int depth_ = 0;

  // Elements go through write and so keep their variant names: a list of None and 1 becomes
  // ["None",{"Number":{"Int":1}}].
  template <class C>
  Json write_list(const C& items) {
    Json out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(items.size());
    for (const auto& e : items) arr.push_back(write(e));
    return out;
  }

  // Keys are appended in the order for_each_field visits them, which is the order they have in the
  // output.
  template <class T>
  Json write_fields_object(const T& x) {
    Json out = Json::object();
    auto& obj = out.get_ref<Json::object_t&>();
    describe::for_each_field(x, [&](std::string_view name, const auto& member) {
      // A hidden field keeps its key and gets null, so the object has the same keys with or
      // without hiding. Its content is not passed to write at all.
      if (hide_secrets && is_secret_field<T>(name)) {
        obj.emplace_back(std::string(name), nullptr);
      } else {
        obj.emplace_back(std::string(name), write(member));
      }
    });
    return out;
  }

  // Drops the field names, so position alone identifies a member; an absent optional still takes
  // its place as null.
  template <class T>
  Json write_fields_array(const T& x) {
    Json out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(describe::field_count<T>);
    describe::for_each_field(x, [&](std::string_view, const auto& member) { arr.push_back(write(member)); });
    return out;
  }

  // Requires exactly one field, which the callers check at compile time. With more, each field
  // would overwrite the one before and the last would win.
  template <class T>
  Json write_only_field(const T& x) {
    Json out;
    describe::for_each_field(x, [&](std::string_view, const auto& member) { out = write(member); });
    return out;
  }

  // Chooses the content's form at compile time. An arm without content is its bare name, such as
  // "Diff"; a record arm holds an object; a tuple arm holds its single field directly, or an array
  // when there are more, as in {"Set":["Int",10]}.
  template <class A>
  Json write_alternative(std::string_view name, const A& a) {
    if constexpr (json_detail::is_unit_arm<A>()) {
      return Json(std::string(name));
    } else if constexpr (json_detail::is_arm_record<A>()) {
      return one_entry(name, write_fields_object(a));
    } else if constexpr (json_detail::is_arm_tuple<A>()) {
      if constexpr (json_detail::arm_fields<A>() == 1) {
        return one_entry(name, write_only_field(a));
      } else {
        return one_entry(name, write_fields_array(a));
      }
    } else {
      // The alternative is a type in its own right and is written by its own rules. That is why a
      // statement without fields gives {"Begin":null} and not the bare string "Begin".
      return one_entry(name, write(a));
    }
  }

  template <class U>
  Json write_union(const U& x) {
    const auto& v = describe::as_variant(x);
    // A valueless variant has no valid index, so the name lookup would run out of range and
    // std::visit would throw. It is answered with null first.
    if (v.valueless_by_exception()) return nullptr;
    // The names stand in the order of the variant's alternatives, so the active index selects the
    // right one.
    constexpr auto names = describe::union_names<U>();
    return std::visit([&](const auto& a) { return write_alternative(names[v.index()], a); }, v);
  }

  // The first matching branch wins, so the order matters: types with a text form of their own are
  // tested before the union and field-table branches, which would otherwise be free to spell them
  // out member by member.
  template <class T>
  Json write_inner(const T& x) {
    // Must come before the integer branches. bool is an unsigned integral type in C++, so true
    // would otherwise be written as 1.
    if constexpr (std::is_same_v<T, bool>) {
      return x;
    } else if constexpr (std::is_floating_point_v<T>) {
      return float_json(static_cast<double>(x));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return integer_json(static_cast<std::int64_t>(x));
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<std::uint64_t>(x);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return x;
    } else if constexpr (std::is_same_v<T, Decimal>) {
      return x.to_string();
    } else if constexpr (std::is_same_v<T, Datetime>) {
      return datetime_rfc3339(x);
    } else if constexpr (std::is_same_v<T, Uuid>) {
      return uuid_text(x);
    } else if constexpr (std::is_same_v<T, Regex>) {
      return x.pattern();
    } else if constexpr (describe::DescribedEnum<T>) {
      // A value that matches no described enumerator yields the nullptr default. It is tested
      // because a JSON string cannot be built from a null pointer.
      const char* name = boost::describe::enum_to_string(x, nullptr);
      return name ? Json(name) : Json(nullptr);
    } else if constexpr (IsBox<T>::value) {
      // The box leaves no trace in the JSON but does use up a level of depth.
      return write(*x);
    } else if constexpr (IsOptional<T>::value) {
      if (!x) return nullptr;
      return write(*x);
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
      return write_list(x);
    } else if constexpr (IsMap<T>::value) {
      Json out = Json::object();
      auto& obj = out.get_ref<Json::object_t&>();
      obj.reserve(x.size());
      for (const auto& [k, v] : x) obj.emplace_back(k, write(v));
      return out;
    } else if constexpr (IsTuple<T>::value) {
      Json out = Json::array();
      auto& arr = out.get_ref<Json::array_t&>();
      // The fold over the comma operator runs left to right, so the array keeps the tuple's order.
      std::apply([&](const auto&... member) { (arr.push_back(write(member)), ...); }, x);
      return out;
    } else if constexpr (describe::Union<T>) {
      return write_union(x);
    } else if constexpr (describe::Shaped<T>) {
      constexpr auto shape = describe::shape_of<T>();
      if constexpr (describe::field_count<T> == 0) {
        return nullptr;
      } else if constexpr (shape == describe::Shape::kRecord || shape == describe::Shape::kArmRecord) {
        // Records are tested before the single-field case, so a record with one field stays an
        // object, as in {"duration":{...}}, while a wrapper with one field becomes its content.
        return write_fields_object(x);
      } else if constexpr (describe::field_count<T> == 1) {
        return write_only_field(x);
      } else {
        return write_fields_array(x);
      }
    } else {
      // The condition depends on T, so it fails only when this branch is instantiated for some
      // type, and then at compile time.
      static_assert(sizeof(T) == 0, "a type without a JSON form");
    }
  }

  // Writes the active alternative without its variant name. Only Array and Object recurse through
  // plain; the other containers go to write, so Values inside a function call or a cast are
  // tagged, and readable does not reach them.
  Json plain_inner(const Value& v, bool readable) {
    return std::visit(
        [&](const auto& a) -> Json {
          using A = std::remove_cvref_t<decltype(a)>;
          // None and Null become the same null here; the tagged shape keeps them apart as "None"
          // and "Null".
          if constexpr (std::is_same_v<A, Value::None> || std::is_same_v<A, Value::Null>) {
            return nullptr;
          } else if constexpr (std::is_same_v<A, Number>) {
            return std::visit(
                [&](const auto& n) -> Json {
                  using N = std::remove_cvref_t<decltype(n)>;
                  if constexpr (std::is_same_v<N, std::int64_t>) {
                    return integer_json(n);
                  } else if constexpr (std::is_same_v<N, double>) {
                    return float_json(n);
                  } else {
                    // The remaining alternative is written as text, which keeps its digits: 1.50
                    // stays "1.50" where a JSON number would lose the trailing zero.
                    return n.to_string();
                  }
                },
                describe::as_variant(a));
          } else if constexpr (std::is_same_v<A, Duration>) {
            if (readable) return display(Value(a));
            return write(a);
          } else if constexpr (std::is_same_v<A, Array>) {
            Json out = Json::array();
            auto& arr = out.get_ref<Json::array_t&>();
            arr.reserve(a.values.size());
            // Passing readable on makes a Duration inside an array come out as "1m30s" too.
            for (const auto& e : a.values) arr.push_back(plain(e, readable));
            return out;
          } else if constexpr (std::is_same_v<A, Object>) {
            Json out = Json::object();
            auto& obj = out.get_ref<Json::object_t&>();
            obj.reserve(a.entries.size());
            for (const auto& [k, e] : a.entries) obj.emplace_back(k, plain(e, readable));
            return out;
          } else if constexpr (std::is_same_v<A, Geometry>) {
            if (readable) return geojson(a);
            // The top level untagged; members of a collection keep their variant names.
            return std::visit([&](const auto& g) { return write(g); }, describe::as_variant(a));
          } else if constexpr (std::is_same_v<A, Thing>) {
            if (readable) return display(a);
            return write(a);
          } else if constexpr (std::is_same_v<A, Constant>) {
            if (readable) return constant_json(a);
            return write(a);
          } else {
            // Writing the alternative rather than the Value is what drops the tag: a Strand gives
            // "abc", not {"Strand":"abc"}.
            return write(a);
          }
        },
        v.variant());
  }

  // Used only for readable output; otherwise the constant is written as its enumerator name.
  // Values that std::numbers lacks are derived from those it has.
  static Json constant_json(Constant c) {
    namespace n = std::numbers;
    switch (c) {
      case Constant::MathE: return n::e;
      case Constant::MathFrac1Pi: return n::inv_pi;
      case Constant::MathFrac1Sqrt2: return 1.0 / n::sqrt2;
      case Constant::MathFrac2Pi: return 2.0 * n::inv_pi;
      case Constant::MathFrac2SqrtPi: return 2.0 * n::inv_sqrtpi;
      case Constant::MathFracPi2: return n::pi / 2.0;
      case Constant::MathFracPi3: return n::pi / 3.0;
      case Constant::MathFracPi4: return n::pi / 4.0;
      case Constant::MathFracPi6: return n::pi / 6.0;
      case Constant::MathFracPi8: return n::pi / 8.0;
      case Constant::MathInf: return nullptr;  // infinite: no JSON number
      case Constant::MathLn10: return n::ln10;
      case Constant::MathLn2: return n::ln2;
      // std::numbers has no constant for this case or for MathLog210, so both are literals, with
      // more digits than a double can hold.
      case Constant::MathLog102: return 0.301029995663981195213738894724493027;
      case Constant::MathLog10E: return n::log10e;
      case Constant::MathLog210: return 3.32192809488736234787031942948939018;
      case Constant::MathLog2E: return n::log2e;
      case Constant::MathPi: return n::pi;
      case Constant::MathSqrt2: return n::sqrt2;
      case Constant::MathTau: return 2.0 * n::pi;
      // The one case that gives a string instead of a number or null.
      case Constant::TimeEpoch: return datetime_rfc3339(Datetime{});
    }
    // Reached only when c holds a value outside the listed cases.
    return nullptr;
  }

  static Json position(const geo::Point& p) { return point_to_json(p.x, p.y); }

  static Json positions(const std::vector<geo::Point>& points) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(points.size());
    for (const auto& p : points) out.push_back(position(p));
    return out;
  }

  // The exterior must come first, since a reader of GeoJSON tells the outline from the holes by
  // position alone.
  static Json rings(const geo::Polygon& polygon) {
    Json out = Json::array();
    out.push_back(positions(polygon.exterior.points));
    for (const auto& ring : polygon.interiors) out.push_back(positions(ring.points));
    return out;
  }

  // "type" is appended before the content, which puts it first in the output.
  static Json typed(std::string_view type, std::string_view key, Json content) {
    Json out = Json::object();
    auto& obj = out.get_ref<Json::object_t&>();
    obj.emplace_back("type", std::string(type));
    obj.emplace_back(std::string(key), std::move(content));
    return out;
  }

  // The index passed to geometry_type_name must agree with the order of its name table. Each kind
  // adds its own bracket depth: a point is one position, a line a list of them, a polygon a list
  // of rings, a multi-polygon a list of polygons.
  Json geojson_inner(const Geometry& g) {
    return std::visit(
        [&](const auto& a) -> Json {
          using A = std::remove_cvref_t<decltype(a)>;
          if constexpr (std::is_same_v<A, geo::Point>) {
            return typed(geometry_type_name(0), "coordinates", position(a));
          } else if constexpr (std::is_same_v<A, geo::Line>) {
            return typed(geometry_type_name(1), "coordinates", positions(a.points));
          } else if constexpr (std::is_same_v<A, geo::Polygon>) {
            return typed(geometry_type_name(2), "coordinates", rings(a));
          } else if constexpr (std::is_same_v<A, geo::MultiPoint>) {
            return typed(geometry_type_name(3), "coordinates", positions(a.points));
          } else if constexpr (std::is_same_v<A, geo::MultiLine>) {
            Json lines = Json::array();
            for (const auto& line : a.lines) lines.push_back(positions(line.points));
            return typed(geometry_type_name(4), "coordinates", std::move(lines));
          } else if constexpr (std::is_same_v<A, geo::MultiPolygon>) {
            Json polygons = Json::array();
            for (const auto& polygon : a.polygons) polygons.push_back(rings(polygon));
            return typed(geometry_type_name(5), "coordinates", std::move(polygons));
          } else {
            // A collection can hold collections, so its members return through the counted
            // geojson. The other kinds have a fixed depth, and their static helpers need no count.
            Json members = Json::array();
            for (const auto& member : a.geometries) members.push_back(geojson(member));
            return typed("GeometryCollection", "geometries", std::move(members));
          }
        },
        describe::as_variant(g));
  }
};

// The last step of a conversion. It discards the partial tree when the limit was hit, so a caller
// never receives JSON with nulls in place of the refused parts.
Result<Json> finish(Writer& w, Json out) {
  if (w.too_deep) return fail(err::ComputationDepthExceeded{});
  return out;
}

// Starts a new Writer with hide_secrets off, so the hash and code fields are present in this
// shape.
template <class T>
Result<Json> serialise(const T& x) {
  Writer w;
  Json out = w.write(x);
  return finish(w, std::move(out));
}

}  // namespace

std::string geometry_type_name(std::size_t kind_index) {
  static constexpr std::array<std::string_view, 6> kNames{"Point",           "LineString", "Polygon",
                                                          "MultiPoint",      "MultiLineString",
                                                          "MultiPolygon"};
  // An index past the table falls back to the first name instead of reading out of range.
  return std::string(kind_index < kNames.size() ? kNames[kind_index] : kNames[0]);
}

// The array has two elements even when a coordinate is not finite, so y stays at index 1.
Json point_to_json(double x, double y) {
  Json out = Json::array();
  out.push_back(float_json(x));
  out.push_back(float_json(y));
  return out;
}

std::string thing_to_text(const Thing& thing) { return display(thing); }

Result<Json> value_into_json(const Value& value, bool readable) {
  Writer w;
  // The value may hold definition statements at some depth, so the flag is set before writing
  // begins.
  w.hide_secrets = true;
  Json out = w.plain(value, readable);
  return finish(w, std::move(out));
}

Result<Json> geometry_into_json(const Geometry& geometry) {
  Writer w;
  Json out = w.geojson(geometry);
  return finish(w, std::move(out));
}

// Starts from the Value itself, so the outer variant name is kept: 1 gives {"Number":{"Int":1}},
// where value_into_json gives 1.
Result<Json> value_to_json(const Value& value) { return serialise(value); }
Result<Json> to_json(const Thing& thing) { return serialise(thing); }
Result<Json> to_json(const Id& id) { return serialise(id); }
Result<Json> to_json(const Kind& kind) { return serialise(kind); }
Result<Json> to_json(const Mock& mock) { return serialise(mock); }
Result<Json> to_json(const Output& output) { return serialise(output); }
Result<Json> to_json(const Idiom& idiom) { return serialise(idiom); }
Result<Json> to_json(const Statement& statement) { return serialise(statement); }

template <class T>
Result<Json> ast_to_json(const T& x) {
  return serialise(x);
}

// The template body is defined here, so the types to be used elsewhere are instantiated
// explicitly. R and X do the same thing and exist only while the type list is being included.
#define R(T) template Result<Json> ast_to_json<T>(const T&);
#define X(T) R(T)
#include "engine/sql/describe/record_types.def"
#undef X
#undef R

// Gives a named, non-template function for a type; the body is the same serialise call, so the
// output follows the type's field table.
#define TOLVANE_JSON_FORM(name, T) \
  Result<Json> name(const T& x) { return serialise(x); }
TOLVANE_JSON_FORM(define_index_to_json, DefineIndexStatement)
TOLVANE_JSON_FORM(analyzer_definition_to_json, DefineAnalyzerStatement)
TOLVANE_JSON_FORM(event_definition_to_json, DefineEventStatement)
TOLVANE_JSON_FORM(param_definition_to_json, DefineParamStatement)
TOLVANE_JSON_FORM(index_kind_to_json, Index)
TOLVANE_JSON_FORM(search_params_to_json, SearchParams)
TOLVANE_JSON_FORM(mtree_params_to_json, MTreeParams)
TOLVANE_JSON_FORM(scoring_to_json, Scoring)
TOLVANE_JSON_FORM(distance_to_json, Distance)
TOLVANE_JSON_FORM(distance1_to_json, Distance1)
TOLVANE_JSON_FORM(filter_to_json, Filter)
TOLVANE_JSON_FORM(permission_to_json, Permission)
TOLVANE_JSON_FORM(permissions_to_json, Permissions)
#undef TOLVANE_JSON_FORM

}  // namespace tolvane::sql

namespace tolvane::iam {

// serialise sits in an unnamed namespace, so these functions have to be defined in the same source
// file to reach it.
Result<sql::Json> actor_to_json(const Actor& actor) { return sql::serialise(actor); }
Result<sql::Json> resource_to_json(const Resource& res) { return sql::serialise(res); }
Result<sql::Json> resource_kind_to_json(ResourceKind kind) { return sql::serialise(kind); }
Result<sql::Json> level_to_json(const Level& level) { return sql::serialise(level); }

}  // namespace tolvane::iam
