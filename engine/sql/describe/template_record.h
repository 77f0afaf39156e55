// The record table of a class template: TOLVANE_DESCRIBE_RECORD for a template's instantiations.
//
//   template <class Form>
//   struct Room {
//     Form id;
//     std::string name;
//     TOLVANE_DESCRIBE_TEMPLATE_RECORD(Room, kRecordName, (id, name))
//   };
//   template <> inline constexpr std::string_view kRecordName<Room<Thing>> = "StoredRoom";
//
// Used inside the template's body (T is its own name). Each instantiation is named in messages by
// `NameOf<T>`, a variable template of texts its owner specialises per instantiation, since the
// template's name alone would be the same for all of them.
#pragma once

#include <string_view>

#include "engine/sql/describe/core.h"

#define TOLVANE_DESCRIBE_TEMPLATE_RECORD(T, NameOf, Members)                                 \
  BOOST_DESCRIBE_CLASS(T, (), Members, (), ())                                                \
  [[maybe_unused]] friend constexpr ::tolvane::sql::describe::Shape tolvane_shape(const T*) { \
    return ::tolvane::sql::describe::Shape::kRecord;                                          \
  }                                                                                           \
  [[maybe_unused]] friend constexpr ::std::string_view tolvane_type_name(const T*) {          \
    static_assert(!NameOf<T>.empty(), "every instantiation has a name of its own");           \
    return NameOf<T>;                                                                         \
  }
