// Text forms of values, arrays and objects: the one switch over the kinds of value, which hands
// every other kind to the writer of its own file.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/text/escape.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::display_detail {
namespace {

// In pretty mode the break replaces the space after the comma, so no line ends in a blank.
FmtResult write_items_separator(Formatter& f) {
  if (!f.pretty) return f.write(", ");
  TEXT_TRY(f.write(","));
  pretty_break(f);
  return {};
}

}  // namespace

// Writes the bare list without brackets, and always hands write_joined the same separator, unlike
// write_array, which breaks lines in pretty mode.
FmtResult write_values(const std::vector<Value>& values, Formatter& f) {
  return write_joined(f, values, ", ", [](Formatter& g, const Value& v) { return write_value(v, g); });
}

FmtResult write_array(const std::vector<Value>& values, Formatter& f) {
  TEXT_TRY(f.write("["));
  if (!values.empty()) {
    // The indent lives only inside this block, so an empty array is written as [] and the closing
    // bracket comes after the indent has ended.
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

// Writes the entries without braces, so that write_object_literal can put them around the result
// and object_entries_display can give them out bare. An empty object writes nothing.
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

// Whether the object literal of `object` would read back as a geometry: a type of geometry and its
// coordinates or members, and nothing else.
bool geometry_shaped(const Object& object) {
  static constexpr std::string_view kTypes[] = {"Point",      "LineString",      "Polygon",           "MultiPoint",
                                                "MultiLineString", "MultiPolygon", "GeometryCollection"};
  // Exactly two entries are asked for: the type and one member. A third key of any name means the
  // object cannot be taken for a geometry.
  if (object.entries.size() != 2) return false;
  const auto type = object.entries.find("type");
  if (type == object.entries.end()) return false;
  const auto* name = std::get_if<Strand>(&type->second.variant());
  if (name == nullptr || std::ranges::find(kTypes, std::string_view(name->value)) == std::end(kTypes)) return false;
  // The member is looked up by name only; neither its value nor its fit with the type is checked.
  // An object such as { type: 'Point', geometries: 1 } therefore counts too, which only costs it
  // the longer call form in write_object.
  return object.entries.find("coordinates") != object.entries.end() || object.entries.find("geometries") != object.entries.end();
}

// Both quotes must occur in the same key. An object with the keys it's and q"t does not count,
// because each of them can be quoted with the other sign.
bool holds_both_quotes_key(const Object& object) {
  return std::ranges::any_of(object.entries, [](const auto& entry) {
    return entry.first.find('\'') != std::string::npos && entry.first.find('"') != std::string::npos;
  });
}

// Chooses between the literal and a call that builds the same object. The geometry test applies
// only while ReadBackValues is active, so ordinary display keeps the literal for such objects,
// whereas a both-quotes key forces the call in either mode.
FmtResult write_object(const Object& object, Formatter& f) {
  // No key form of the object literal holds both quotes; the built-in makes the object from texts.
  if (holds_both_quotes_key(object) || (ReadBackValues::active() && geometry_shaped(object))) {
    // Each entry becomes a two-element array of key text and value, so keys k and x with values 1
    // and 2 give [k, 1], [x, 2] inside the outer brackets, with the keys written as strands. The
    // separators here stay on one line even in pretty mode; only the values may break.
    TEXT_TRY(f.write("object::from_entries(["));
    bool first = true;
    for (const auto& [key, value] : object.entries) {
      if (!first) TEXT_TRY(f.write(", "));
      first = false;
      TEXT_TRY(f.write("["));
      TEXT_TRY(write_strand(key, f));
      TEXT_TRY(f.write(", "));
      TEXT_TRY(write_value(value, f));
      TEXT_TRY(f.write("]"));
    }
    return f.write("])");
  }
  return write_object_literal(object, f);
}

// Writes the literal without testing the keys, so callers that need text which reads back must
// first rule out keys holding both quotes, as write_object and write_thing do.
FmtResult write_object_literal(const Object& object, Formatter& f) {
  // The inner spaces belong to the braces and not to the entries, so outside pretty mode an empty
  // object has two spaces between its braces, and in pretty mode none.
  TEXT_TRY(f.write(f.pretty ? "{" : "{ "));
  if (!object.entries.empty()) {
    PrettyIndent indent(f);
    TEXT_TRY(write_entries(object, f));
  }
  return f.write(f.pretty ? "}" : " }");
}

FmtResult write_value(const Value& v, Formatter& f) {
  // Arrays, objects and casts come back through this function for each nested value, so a guard
  // here bounds the recursion. It must be a named local that lives until the return, and too deep
  // a value ends in an error instead of exhausting the stack.
  DepthGuard depth;
  if (!depth.ok()) return fmt_beyond_limit(kTooDeep);
  // std::visit throws on a variant that lost its value to an exception, so that state is caught
  // first and written as NONE.
  if (v.valueless_by_exception()) return f.write("NONE");
  // The visitor is instantiated once per kind, and if constexpr keeps just the matching branch,
  // which lets each branch use members that other kinds lack.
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
          return write_datetime(payload, f);
        } else if constexpr (std::is_same_v<T, Uuid>) {
          return write_uuid(payload, f);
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
          // Ordinary display writes the bare name. While ReadBackValues is active the table is
          // written as a type::table call on its name as a strand, so the text itself says that it
          // is a table.
          if (!ReadBackValues::active()) return write_ident(payload.value, f);
          TEXT_TRY(f.write("type::table("));
          TEXT_TRY(write_strand(payload.value, f));
          return f.write(")");
        } else if constexpr (std::is_same_v<T, Mock>) {
          return write_mock(payload, f);
        } else if constexpr (std::is_same_v<T, Regex>) {
          return regex_display(payload, f);
        } else if constexpr (std::is_same_v<T, Box<Cast>>) {
          // The kind goes between angle brackets and the operand follows after a space, as in
          // <int> '1'. The operand takes one more level of the depth guard.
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
          // A kind added to Value without a branch above fails to compile here instead of being
          // passed to the model writer.
          static_assert(std::is_same_v<T, Box<Model>>);
          return write_model(*payload, f);
        }
      },
      v.variant());
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

using namespace display_detail;

// This and the next two functions enter through top_level, while the writers call each other
// directly, so nested arrays and objects do not pass through it again.
FmtResult value_display(const Value& value, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_value(value, g); });
}
FmtResult array_display(const Array& array, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_array(array.values, g); });
}
FmtResult object_display(const Object& object, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_object(object, g); });
}
// Both of these write fragments without enclosing brackets and call their writer directly, without
// top_level.
FmtResult object_entries_display(const Object& object, Formatter& f) { return write_entries(object, f); }
FmtResult values_display(const std::vector<Value>& values, Formatter& f) { return write_values(values, f); }

}  // namespace tolvane::sql
