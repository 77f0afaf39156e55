// Object: a map from text keys to values. Keys are unique and kept in ascending unsigned byte order
// of their UTF-8 text (std::string compares through char_traits<char>, which compares as unsigned
// char), so iteration, comparison and every encoding visit the entries in that order. The entries
// live in one sorted vector (sorted_entries.h): an insertion or erasure moves them, so no
// reference into an object's entries outlives a change of that object's keys.
#pragma once

// The definition only: Value holds it in place, so value.h includes this before Value is complete.
// Code that uses it includes engine/sql/value/object.h (which is value.h).

#include <concepts>
#include <string>

#include "engine/sql/fwd.h"
#include "engine/sql/value/detail/sorted_entries.h"

namespace tolvane::sql {

struct Object {
  using Entries = SortedEntries<Value>;
  Entries entries;
  // A template, so that it is formed where it is used, with Value complete: comparing the entries
  // needs std::pair<std::string, Value>, which some compilers form at once for a defaulted
  // comparison, while Value is still incomplete here.
  template <std::same_as<Object> O>
  friend bool operator==(const O& a, const O& b) {
    return a.entries == b.entries;
  }
};

}  // namespace tolvane::sql

