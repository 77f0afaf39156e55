// The object:: built-ins that turn an object into lists and back: entries, keys, values (in field
// name order) and from_entries. The single object (or array) argument is checked by the shape.
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/sql/text/display.h"

namespace tolvane::fnc {
namespace {

// The kind word of a value in the from_entries error.
std::string entry_kind_name(const sql::Value& value) {
  static constexpr std::string_view kGeometry[] = {"geometry<point>",      "geometry<line>",
                                                   "geometry<polygon>",    "geometry<multipoint>",
                                                   "geometry<multiline>",  "geometry<multipolygon>",
                                                   "geometry<collection>"};
  const auto& v = value.variant();
  if (const auto* n = std::get_if<sql::Number>(&v)) {
    static constexpr std::string_view kNumber[] = {"int", "float", "decimal"};
    return std::string(kNumber[n->index()]);
  }
  if (const auto* g = std::get_if<sql::Geometry>(&v)) return std::string(kGeometry[g->index()]);
  switch (v.index()) {
    case 0: return "none";
    case 1: return "null";
    case 2: return "bool";
    case 4: return "string";
    case 5: return "duration";
    case 6: return "datetime";
    case 7: return "uuid";
    case 8: return "array";
    case 9: return "object";
    case 11: return "bytes";
    default: return "incorrect type";
  }
}

}  // namespace

// object::entries(object): [name, value] pairs in name order.
Result<sql::Value> object_entries(std::string_view name, Args args) {
  auto [object] = TRY(decode_args<arg::Object>(name, std::move(args)));
  sql::Array out;
  out.values.reserve(object.entries.size());
  for (auto& [key, value] : object.entries) {
    out.values.push_back(sql::Value(sql::Array{{sql::Value(sql::Strand{key}), std::move(value)}}));
  }
  return sql::Value(std::move(out));
}

// object::keys(object): the field names in order.
Result<sql::Value> object_keys(std::string_view name, Args args) {
  auto [object] = TRY(decode_args<arg::Object>(name, std::move(args)));
  sql::Array out;
  out.values.reserve(object.entries.size());
  for (const auto& entry : object.entries) out.values.push_back(sql::Value(sql::Strand{entry.first}));
  return sql::Value(std::move(out));
}

// object::values(object): the field values in name order.
Result<sql::Value> object_values(std::string_view name, Args args) {
  auto [object] = TRY(decode_args<arg::Object>(name, std::move(args)));
  sql::Array out;
  out.values.reserve(object.entries.size());
  for (auto& entry : object.entries) out.values.push_back(std::move(entry.second));
  return sql::Value(std::move(out));
}

// object::from_entries(array): an object from [name, value] pairs; the last pair of a name wins.
// A name that is no string is named by its display text.
Result<sql::Value> object_from_entries(std::string_view name, Args args) {
  auto [entries] = TRY(decode_args<arg::Array>(name, std::move(args)));
  // Gathered in the given order, then sorted once, the last pair of a name kept: inserting each
  // pair into the sorted entries out of order would move the later ones every time.
  sql::Object::Entries::container_type pairs;
  pairs.reserve(entries.values.size());
  for (sql::Value& entry : entries.values) {
    auto* pair = std::get_if<sql::Array>(&entry.variant());
    if (pair == nullptr || pair->values.size() != 2) {
      return fail(invalid_arguments(name, "Expected entries, found " + entry_kind_name(entry)));
    }
    sql::Value& key = pair->values[0];
    std::string field = std::holds_alternative<sql::Strand>(key.variant())
                            ? std::move(std::get<sql::Strand>(key.variant()).value)
                            : sql::display(key);
    pairs.emplace_back(std::move(field), std::move(pair->values[1]));
  }
  sql::Object out;
  out.entries = sql::Object::Entries::from_unsorted(std::move(pairs), sql::Object::Entries::Repeated::kLaterWins);
  return sql::Value(std::move(out));
}

}  // namespace tolvane::fnc
