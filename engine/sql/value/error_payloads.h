// How the engine error holds a Value, a record id (Thing) or a path (Idiom): include this where an
// error payload is made from one of them (err::CoerceTo{value, "string"}) or read back
// (payload.from.get<sql::Value>()). The error shows them in their display and debug texts.
#pragma once

#include <string>

#include "engine/err/held.h"
#include "engine/sql/fwd.h"

namespace tolvane::err {

template <>
struct HeldText<sql::Value> {
  static std::string display(const sql::Value& value);
  static std::string debug(const sql::Value& value);
};

template <>
struct HeldText<sql::Thing> {
  static std::string display(const sql::Thing& thing);
  static std::string debug(const sql::Thing& thing);
};

template <>
struct HeldText<sql::Idiom> {
  static std::string display(const sql::Idiom& idiom);
  static std::string debug(const sql::Idiom& idiom);
};

}  // namespace tolvane::err
