// Helpers shared by the record tests.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/models/codec.h"
#include "engine/sql/json/json.h"
#include "engine/sql/value/value.h"

namespace tolvane::desktop::models::testing {

inline Json json(std::string_view text) { return Json::parse(text); }

// "ok" or the decoder's message.
template <class T>
std::string outcome(const Decoded<T>& r) {
  return r ? std::string("ok") : r.error().message;
}

inline const sql::Object& object_of(const sql::Value& v) {
  return std::get<sql::Object>(static_cast<const sql::ValueVariant&>(v));
}

// The keys of an Object value, in the engine's order.
inline std::vector<std::string> keys_of(const sql::Value& v) {
  std::vector<std::string> out;
  for (const auto& [k, _] : object_of(v).entries) out.push_back(k);
  return out;
}

inline const sql::Value& member(const sql::Value& v, const std::string& key) { return object_of(v).entries.at(key); }

template <class A>
bool holds(const sql::Value& v) {
  return std::holds_alternative<A>(static_cast<const sql::ValueVariant&>(v));
}

template <class A>
const A& as(const sql::Value& v) {
  return std::get<A>(static_cast<const sql::ValueVariant&>(v));
}

// The ids a save and a read must hand back unchanged.
inline const std::vector<std::string>& round_trip_ids() {
  static const std::vector<std::string> ids{"cam_01", "r1", "3f0c-77a1", "a1-b2", "17", "101", "", "x\xE2\x9F\xA9y",
                                            "0f8e2c1a-5b6d-4e7f-8a9b-0c1d2e3f4a5b"};
  return ids;
}

}  // namespace tolvane::desktop::models::testing

namespace tolvane::desktop::models::testing {

// One row of a by-keys table: `set` (an object) overwrites or adds members of the base record,
// `drop` names members to take out.
struct Patch {
  Patch() = default;
  Patch(const char* s, std::vector<std::string> d = {}) : set(s), drop(std::move(d)) {}
  const char* set = "{}";
  std::vector<std::string> drop;
};

inline Json patched(Json base, const Patch& p) {
  base.update(json(p.set));
  for (const auto& k : p.drop) base.erase(k);
  return base;
}

// The base record as an array in field order with element `i` dropped or more appended.
inline Json positional(const Json& object) {
  Json out = Json::array();
  for (const auto& [k, v] : object.items()) out.push_back(v);
  return out;
}

}  // namespace tolvane::desktop::models::testing
