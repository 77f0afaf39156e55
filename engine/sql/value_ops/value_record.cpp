/*
 * Finds the record by unwrapping one-element arrays until a record id, an object or anything else
 * settles the answer. It owns the value, so the id can be moved out.
 */
#include "engine/sql/value_ops/value_record.h"

#include <utility>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

std::optional<Thing> value_record(Value value) {
  // A loop rather than recursion: arrays of one element may nest deeply.
  while (true) {
    if (auto* thing = std::get_if<Thing>(&value.variant())) return std::move(*thing);
    if (auto* object = std::get_if<Object>(&value.variant())) {
      const auto it = object->entries.find("id");
      if (it == object->entries.end()) return std::nullopt;
      auto* thing = std::get_if<Thing>(&it->second.variant());
      if (thing == nullptr) return std::nullopt;
      return std::move(*thing);
    }
    auto* array = std::get_if<Array>(&value.variant());
    if (array == nullptr || array->values.size() != 1) return std::nullopt;
    // The element leaves through a local because assigning to value replaces the array that holds
    // it.
    Value only = std::move(array->values.front());
    value = std::move(only);
  }
}

}  // namespace tolvane::sql
