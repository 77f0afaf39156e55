// Decoding typed records from JSON values, driven by the records' field tables.
//
//   struct Camera { sql::Thing id; std::string name; std::optional<std::string> note; };
//   TOLVANE_DESCRIBE_RECORD(Camera, (id, name, note))
//   Decoded<Camera> camera = sql::from_json<Camera>(std::move(json));
//
// Shapes accepted (each failure is one message, see decode_error.h):
//   record        a JSON object keyed by field name (map form) or an array of the fields in
//                 declaration order (sequence form). Keys are compared byte for byte; keys that
//                 name no field are skipped unread; a key twice is "duplicate field"; after the
//                 last entry the first required field never seen, in declaration order, is
//                 "missing field". A std::optional field is absent on a missing key or null and
//                 is never filled with a default. The array must hold every field (optional ones
//                 as null): too short is "invalid length i, expected struct R with N elements",
//                 too long "invalid length L, expected fewer elements in array".
//   record of no fields   null only ("unit struct R").
//   tuple of one field    the field's own JSON form (a wrapper has no shape of its own).
//   tuple of more         an array only ("tuple struct R").
//   union / enum  externally tagged: "Name" for a variant without content, {"Name": content}
//                 otherwise; the content of a struct variant is an object, of a tuple variant an
//                 array.
//   lists, pairs, maps, optionals, booleans, integers (range checked by width), floats, texts.
// Engine types with a form of their own (Value, Thing, Id, Datetime, Duration, Uuid and the
// others declared below) are decoded by engine/sql/json/decode.cpp.
//
// Nesting is bounded: a value more than kMaxDepth arrays or objects deep is refused with
// "recursion limit exceeded", so hostile input cannot exhaust the stack.
//
// Decoders consume their input: texts and lists are moved out of the JSON value. They are pure
// and may run on any thread.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/mp11.hpp>

#include "engine/sql/describe/core.h"
#include "engine/sql/describe/traits.h"
#include "engine/sql/fwd.h"
#include "engine/sql/json/decode_error.h"
#include "engine/sql/json/json.h"
#include "engine/util/box.h"

namespace tolvane::sql {

class Decimal;
struct Ident;
struct Regex;
struct Script;
struct Range;
struct Bound;
namespace geo {
struct Point;
}
namespace arms::part {
struct Method;
}

class DecodeContext {
 public:
  static constexpr int kMaxDepth = 128;
  // Enters one level of nesting; false when that is one too many.
  bool enter() { return ++depth_ <= kMaxDepth; }
  void leave() { --depth_; }

 private:
  int depth_ = 0;
};

template <class T>
struct DecodeTag {};

// Engine types with a decoder of their own (engine/sql/json/decode.cpp).
Decoded<Value> json_decode(DecodeTag<Value>, Json&& j, DecodeContext& c);
Decoded<Thing> json_decode(DecodeTag<Thing>, Json&& j, DecodeContext& c);
Decoded<Id> json_decode(DecodeTag<Id>, Json&& j, DecodeContext& c);
Decoded<Datetime> json_decode(DecodeTag<Datetime>, Json&& j, DecodeContext& c);
Decoded<Duration> json_decode(DecodeTag<Duration>, Json&& j, DecodeContext& c);
Decoded<Uuid> json_decode(DecodeTag<Uuid>, Json&& j, DecodeContext& c);
Decoded<Decimal> json_decode(DecodeTag<Decimal>, Json&& j, DecodeContext& c);
Decoded<Number> json_decode(DecodeTag<Number>, Json&& j, DecodeContext& c);
Decoded<Strand> json_decode(DecodeTag<Strand>, Json&& j, DecodeContext& c);
Decoded<Ident> json_decode(DecodeTag<Ident>, Json&& j, DecodeContext& c);
Decoded<Table> json_decode(DecodeTag<Table>, Json&& j, DecodeContext& c);
Decoded<Param> json_decode(DecodeTag<Param>, Json&& j, DecodeContext& c);
Decoded<Object> json_decode(DecodeTag<Object>, Json&& j, DecodeContext& c);
Decoded<Array> json_decode(DecodeTag<Array>, Json&& j, DecodeContext& c);
Decoded<Bytes> json_decode(DecodeTag<Bytes>, Json&& j, DecodeContext& c);
Decoded<Regex> json_decode(DecodeTag<Regex>, Json&& j, DecodeContext& c);
Decoded<Geometry> json_decode(DecodeTag<Geometry>, Json&& j, DecodeContext& c);
Decoded<Idiom> json_decode(DecodeTag<Idiom>, Json&& j, DecodeContext& c);
Decoded<Kind> json_decode(DecodeTag<Kind>, Json&& j, DecodeContext& c);
Decoded<Statement> json_decode(DecodeTag<Statement>, Json&& j, DecodeContext& c);

// The JSON enum forms of a Value and of the id part of a record id, and a record id {tb, id}.
Decoded<Value> value_from_json(Json j);
Decoded<Thing> thing_from_json(Json j);
Decoded<Id> id_from_json(Json j);

// Points where a type departs from the field-table rules; the engine's own departures are
// specialised in decode.cpp.
// The record name in messages ("struct <name>").
template <class T>
constexpr std::string_view json_record_name() {
  return describe::type_name<T>();
}
// Whether a text field of T refuses NUL characters ("contained NUL byte").
template <class T>
constexpr bool json_text_nul_free(std::string_view field) {
  return false;
}
// The variant names an unknown-variant message lists.
template <class U>
constexpr auto json_variant_names() {
  return describe::union_names<U>();
}

// The engine's departures (here, so that every file decoding these types sees the same rules):
// name texts refuse NUL characters, a coordinate is named Coord, and a range bound lists its
// variants as Unbounded, Included, Excluded.
template <>
constexpr std::string_view json_record_name<geo::Point>() {
  return "Coord";
}
template <>
constexpr bool json_text_nul_free<Strand>(std::string_view) {
  return true;
}
template <>
constexpr bool json_text_nul_free<Ident>(std::string_view) {
  return true;
}
template <>
constexpr bool json_text_nul_free<Table>(std::string_view) {
  return true;
}
template <>
constexpr bool json_text_nul_free<Script>(std::string_view) {
  return true;
}
template <>
constexpr bool json_text_nul_free<Range>(std::string_view field) {
  return field == "tb";
}
template <>
constexpr bool json_text_nul_free<arms::part::Method>(std::string_view field) {
  return field == "name";
}
template <>
constexpr auto json_variant_names<Bound>() {
  return std::to_array<std::string_view>({"Unbounded", "Included", "Excluded"});
}

template <class T>
Decoded<T> decode_value(Json&& j, DecodeContext& c);

// The entry point: decodes a whole JSON value as a T.
template <class T>
Decoded<T> from_json(Json j) {
  DecodeContext c;
  return decode_value<T>(std::move(j), c);
}

namespace json_detail {

using describe::IsBox;
using describe::IsMap;
using describe::IsOptional;
using describe::IsTuple;
using describe::IsVector;
namespace dt = decode_text;

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_unsigned_v<T>) {
    if constexpr (sizeof(T) == 1) return "u8";
    if constexpr (sizeof(T) == 2) return "u16";
    if constexpr (sizeof(T) == 4) return "u32";
    if constexpr (sizeof(T) == 8) return "u64";
  } else {
    if constexpr (sizeof(T) == 1) return "i8";
    if constexpr (sizeof(T) == 2) return "i16";
    if constexpr (sizeof(T) == 4) return "i32";
    if constexpr (sizeof(T) == 8) return "i64";
  }
}

// Integers by the number's kind first: a float is a type error even when whole, an integer out
// of the width's range a value error.
template <class T>
Decoded<T> decode_integer(const Json& j) {
  constexpr std::string_view name = integer_name<T>();
  if (j.is_number_unsigned()) {
    const std::uint64_t v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return dt::invalid_value(j, name);
    return static_cast<T>(v);
  }
  if (j.is_number_integer()) {
    const std::int64_t v = j.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return dt::invalid_value(j, name);
    } else {
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return dt::invalid_value(j, name);
    }
    return static_cast<T>(v);
  }
  return dt::invalid_type(j, name);
}

// Any number; a 32-bit float is the nearest one. A number beyond the float's range is refused:
// as an infinity it would be stored and then fail every read of its record.
template <class T>
Decoded<T> decode_float(const Json& j) {
  constexpr std::string_view name = sizeof(T) == 4 ? "f32" : "f64";
  if (!j.is_number()) return dt::invalid_type(j, name);
  double d = 0;
  if (j.is_number_unsigned()) {
    d = static_cast<double>(j.get<std::uint64_t>());
  } else if (j.is_number_integer()) {
    d = static_cast<double>(j.get<std::int64_t>());
  } else {
    d = j.get<double>();
  }
  if constexpr (sizeof(T) == 4) {
    // 2^128 - 2^103: from here on a float rounds to infinity.
    constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;
    if (std::isfinite(d) && std::fabs(d) >= kFloatOverflow) return dt::invalid_value(j, name);
  }
  if (!std::isfinite(d)) return dt::invalid_value(j, name);
  return static_cast<T>(d);
}

inline Decoded<std::string> decode_text(Json&& j, bool nul_free) {
  if (!j.is_string()) return dt::invalid_type(j, nul_free ? "a string without any NUL bytes" : "a string");
  auto& s = j.get_ref<std::string&>();
  if (nul_free && s.find('\0') != std::string::npos) return dt::custom("contained NUL byte");
  return std::move(s);
}

template <class T, class M>
Decoded<M> decode_field(Json&& j, DecodeContext& c, std::string_view field) {
  if constexpr (std::is_same_v<M, std::string>) {
    return decode_text(std::move(j), json_text_nul_free<T>(field));
  } else {
    return decode_value<M>(std::move(j), c);
  }
}

using describe::FieldAt;
using describe::FieldType;

template <class T>
constexpr std::array<bool, describe::field_count<T>> field_optional() {
  std::array<bool, describe::field_count<T>> out{};
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<describe::field_count<T>>>(
      [&](auto I) { out[I] = IsOptional<FieldType<T, I>>::value; });
  return out;
}

// Decodes field I of `out` from `j` (an optional one is absent on null).
template <class T, std::size_t I>
std::optional<DecodeError> decode_field_into(T& out, Json&& j, DecodeContext& c) {
  using M = FieldType<T, I>;
  if constexpr (IsOptional<M>::value) {
    if (j.is_null()) return std::nullopt;
  }
  constexpr auto names = describe::field_names<T>();
  auto r = decode_field<T, M>(std::move(j), c, names[I]);
  if (!r) return std::move(r.error());
  out.*FieldAt<T, I>::pointer = std::move(*r);
  return std::nullopt;
}

template <class T>
Decoded<T> decode_map_form(Json&& j, DecodeContext& c) {
  constexpr std::size_t n = describe::field_count<T>;
  constexpr auto names = describe::field_names<T>();
  constexpr auto optional = field_optional<T>();
  T out{};
  std::array<bool, n> seen{};
  for (auto& [key, value] : j.get_ref<Json::object_t&>()) {
    std::size_t i = 0;
    while (i < n && names[i] != key) ++i;
    if (i == n) continue;  // names no field
    if (seen[i]) return dt::duplicate_field(key);
    seen[i] = true;
    std::optional<DecodeError> err;
    if constexpr (n > 0) {
      boost::mp11::mp_with_index<n>(i, [&](auto I) { err = decode_field_into<T, I>(out, std::move(value), c); });
    }
    if (err) return std::unexpected(std::move(*err));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i] && !optional[i]) return dt::missing_field(names[i]);
  }
  return out;
}

template <class T>
Decoded<T> decode_sequence_form(Json&& j, DecodeContext& c, std::string_view length_text) {
  constexpr std::size_t n = describe::field_count<T>;
  auto& items = j.get_ref<Json::array_t&>();
  T out{};
  std::optional<DecodeError> err;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto I) {
    if (err) return;
    if (I >= items.size()) {
      err = dt::invalid_length(I, length_text).error();
      return;
    }
    err = decode_field_into<T, I>(out, std::move(items[I]), c);
  });
  if (err) return std::unexpected(std::move(*err));
  if (items.size() > n) return dt::invalid_length(items.size(), "fewer elements in array");
  return out;
}

template <class T>
Decoded<T> decode_record(Json&& j, DecodeContext& c) {
  constexpr std::string_view name = json_record_name<T>();
  if constexpr (describe::field_count<T> == 0) {
    if (!j.is_null()) return dt::invalid_type(j, std::string("unit struct ").append(name));
    return T{};
  } else {
    if (j.is_object()) return decode_map_form<T>(std::move(j), c);
    if (j.is_array())
      return decode_sequence_form<T>(std::move(j), c,
                                     dt::length_expectation("struct", name, describe::field_count<T>));
    return dt::invalid_type(j, std::string("struct ").append(name));
  }
}

template <class T>
Decoded<T> decode_tuple_struct(Json&& j, DecodeContext& c) {
  constexpr std::size_t n = describe::field_count<T>;
  if constexpr (n == 1) {
    // A wrapper: its content in the same JSON value, so at the same depth.
    const bool structured = j.is_structured();
    if (structured) c.leave();
    T out{};
    auto err = decode_field_into<T, 0>(out, std::move(j), c);
    if (structured) c.enter();
    if (err) return std::unexpected(std::move(*err));
    return out;
  } else {
    constexpr std::string_view name = json_record_name<T>();
    if (!j.is_array()) return dt::invalid_type(j, std::string("tuple struct ").append(name));
    return decode_sequence_form<T>(std::move(j), c, dt::length_expectation("tuple struct", name, n));
  }
}

template <class Tuple>
Decoded<Tuple> decode_tuple(Json&& j, DecodeContext& c) {
  constexpr std::size_t n = std::tuple_size_v<Tuple>;
  const std::string expected = "a tuple of size " + std::to_string(n);
  if (!j.is_array()) return dt::invalid_type(j, expected);
  auto& items = j.get_ref<Json::array_t&>();
  Tuple out{};
  std::optional<DecodeError> err;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto I) {
    if (err) return;
    if (I >= items.size()) {
      err = dt::invalid_length(I, expected).error();
      return;
    }
    using E = std::tuple_element_t<I, Tuple>;
    auto r = decode_value<E>(std::move(items[I]), c);
    if (!r) {
      err = std::move(r.error());
      return;
    }
    std::get<I>(out) = std::move(*r);
  });
  if (err) return std::unexpected(std::move(*err));
  if (items.size() > n) return dt::invalid_length(items.size(), "fewer elements in array");
  return out;
}

template <class V>
Decoded<V> decode_list(Json&& j, DecodeContext& c) {
  using E = typename V::value_type;
  if (!j.is_array()) return dt::invalid_type(j, "a sequence");
  auto& items = j.get_ref<Json::array_t&>();
  V out;
  // The first reservation is capped at 1 MiB of elements, whatever the array claims.
  constexpr std::size_t kReserveCap = (std::size_t{1} << 20) / (sizeof(E) > 0 ? sizeof(E) : 1);
  out.reserve(items.size() < kReserveCap ? items.size() : kReserveCap);
  for (auto& item : items) {
    auto r = decode_value<E>(std::move(item), c);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

template <class M>
Decoded<M> decode_map(Json&& j, DecodeContext& c) {
  using V = typename M::mapped_type;
  if (!j.is_object()) return dt::invalid_type(j, "a map");
  M out;
  for (auto& [key, value] : j.get_ref<Json::object_t&>()) {
    auto r = decode_value<V>(std::move(value), c);
    if (!r) return std::unexpected(std::move(r.error()));
    out.insert_or_assign(key, std::move(*r));
  }
  return out;
}

// An enumeration value split into its variant name and its content (absent for a bare name).
struct Tagged {
  std::string name;
  std::optional<Json> content;
};

inline Decoded<Tagged> split_tagged(Json&& j) {
  if (j.is_string()) return Tagged{std::move(j.get_ref<std::string&>()), std::nullopt};
  if (j.is_object()) {
    auto& entries = j.get_ref<Json::object_t&>();
    if (entries.size() != 1) return dt::value_error("map", "map with a single key");
    auto& entry = *entries.begin();
    return Tagged{entry.first, std::move(entry.second)};
  }
  return dt::invalid_type(j, "string or map");
}

template <class E>
Decoded<E> decode_enum(Json&& j) {
  auto tagged = split_tagged(std::move(j));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  std::optional<E> found;
  std::vector<std::string_view> names;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
    names.push_back(d.name);
    if (!found && tagged->name == d.name) found = d.value;
  });
  if (!found) return dt::unknown_variant(tagged->name, names);
  if (tagged->content && !tagged->content->is_null()) return dt::invalid_type(*tagged->content, "unit");
  return *found;
}

// What an alternative of a union is: a struct variant, a tuple variant of N fields (a newtype
// variant when N is 1), a unit variant, or otherwise a newtype variant holding the type itself.
template <class A>
constexpr bool is_arm_record() {
  if constexpr (describe::Shaped<A>) {
    return describe::shape_of<A>() == describe::Shape::kArmRecord;
  } else {
    return false;
  }
}
template <class A>
constexpr bool is_arm_tuple() {
  if constexpr (describe::Shaped<A>) {
    return describe::shape_of<A>() == describe::Shape::kArmTuple;
  } else {
    return false;
  }
}
template <class A>
constexpr bool is_unit_arm() {
  if constexpr (describe::Described<A>) {
    return false;
  } else {
    return std::is_empty_v<A>;
  }
}
template <class A>
constexpr std::size_t arm_fields() {
  if constexpr (is_arm_tuple<A>()) {
    return describe::field_count<A>;
  } else {
    return 0;
  }
}

template <class U, std::size_t I, class A>
U make_union(A&& a) {
  if constexpr (std::is_constructible_v<U, std::in_place_index_t<I>, A&&>) {
    return U(std::in_place_index<I>, std::forward<A>(a));
  } else {
    U u;
    describe::as_variant(u).template emplace<I>(std::forward<A>(a));
    return u;
  }
}

template <class U, std::size_t I>
Decoded<U> decode_alternative(std::optional<Json>&& content, DecodeContext& c) {
  using V = std::remove_cvref_t<decltype(describe::as_variant(std::declval<U&>()))>;
  using A = std::variant_alternative_t<I, V>;
  constexpr std::string_view union_name = json_record_name<U>();
  constexpr std::string_view variant_name = describe::union_names<U>()[I];
  if constexpr (is_unit_arm<A>()) {
    if (content && !content->is_null()) return dt::invalid_type(*content, "unit");
    return make_union<U, I>(A{});
  } else if constexpr (is_arm_record<A>()) {
    if (!content) return dt::type_error(dt::kUnitVariant, "struct variant");
    if (!content->is_object()) return dt::invalid_type(*content, "struct variant");
    auto r = decode_map_form<A>(std::move(*content), c);
    if (!r) return std::unexpected(std::move(r.error()));
    return make_union<U, I>(std::move(*r));
  } else if constexpr (is_arm_tuple<A>() && arm_fields<A>() == 1) {
    if (!content) return dt::type_error(dt::kUnitVariant, "newtype variant");
    A a{};
    if (auto err = decode_field_into<A, 0>(a, std::move(*content), c)) return std::unexpected(std::move(*err));
    return make_union<U, I>(std::move(a));
  } else if constexpr (is_arm_tuple<A>()) {
    if (!content) return dt::type_error(dt::kUnitVariant, "tuple variant");
    if (!content->is_array()) return dt::invalid_type(*content, "tuple variant");
    std::string words = std::string("tuple variant ").append(union_name).append("::").append(variant_name);
    if (content->empty()) return dt::type_error("null", words);
    auto r = decode_sequence_form<A>(std::move(*content), c,
                                     dt::length_expectation("tuple variant", std::string(union_name) + "::" +
                                                                                 std::string(variant_name),
                                                            describe::field_count<A>));
    if (!r) return std::unexpected(std::move(r.error()));
    return make_union<U, I>(std::move(*r));
  } else {
    if (!content) return dt::type_error(dt::kUnitVariant, "newtype variant");
    auto r = decode_value<A>(std::move(*content), c);
    if (!r) return std::unexpected(std::move(r.error()));
    return make_union<U, I>(std::move(*r));
  }
}

template <class U>
Decoded<U> decode_union(Json&& j, DecodeContext& c) {
  auto tagged = split_tagged(std::move(j));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  constexpr auto names = describe::union_names<U>();
  std::size_t i = 0;
  while (i < names.size() && names[i] != tagged->name) ++i;
  if (i == names.size()) {
    constexpr auto listed = json_variant_names<U>();
    return dt::unknown_variant(tagged->name, listed);
  }
  Decoded<U> out = dt::custom("");
  boost::mp11::mp_with_index<names.size()>(
      i, [&](auto I) { out = decode_alternative<U, I>(std::move(tagged->content), c); });
  return out;
}

template <class T>
Decoded<T> decode_generic(Json&& j, DecodeContext& c) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return dt::invalid_type(j, "a boolean");
    return j.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    return decode_integer<T>(j);
  } else if constexpr (std::is_floating_point_v<T>) {
    return decode_float<T>(j);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return decode_text(std::move(j), false);
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return T{};
    auto r = decode_value<typename T::value_type>(std::move(j), c);
    if (!r) return std::unexpected(std::move(r.error()));
    return T{std::move(*r)};
  } else if constexpr (IsBox<T>::value) {
    auto r = decode_value<std::remove_cvref_t<decltype(*std::declval<T&>())>>(std::move(j), c);
    if (!r) return std::unexpected(std::move(r.error()));
    return T{std::move(*r)};
  } else if constexpr (IsVector<T>::value) {
    return decode_list<T>(std::move(j), c);
  } else if constexpr (IsMap<T>::value) {
    return decode_map<T>(std::move(j), c);
  } else if constexpr (IsTuple<T>::value) {
    return decode_tuple<T>(std::move(j), c);
  } else if constexpr (describe::DescribedEnum<T>) {
    return decode_enum<T>(std::move(j));
  } else if constexpr (describe::Union<T>) {
    return decode_union<T>(std::move(j), c);
  } else if constexpr (describe::Shaped<T>) {
    constexpr auto shape = describe::shape_of<T>();
    if constexpr (shape == describe::Shape::kRecord || shape == describe::Shape::kArmRecord) {
      return decode_record<T>(std::move(j), c);
    } else {
      return decode_tuple_struct<T>(std::move(j), c);
    }
  } else {
    static_assert(sizeof(T) == 0, "a type without a JSON decoder");
  }
}

class DepthGuard {
 public:
  explicit DepthGuard(DecodeContext& c) : c_(c) {}
  ~DepthGuard() { c_.leave(); }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  DecodeContext& c_;
};

}  // namespace json_detail

template <class T>
Decoded<T> decode_value(Json&& j, DecodeContext& c) {
  std::optional<json_detail::DepthGuard> guard;
  if (j.is_structured()) {
    guard.emplace(c);
    if (!c.enter()) return decode_text::custom("recursion limit exceeded");
  }
  if constexpr (requires { json_decode(DecodeTag<T>{}, std::move(j), c); }) {
    return json_decode(DecodeTag<T>{}, std::move(j), c);
  } else {
    return json_detail::decode_generic<T>(std::move(j), c);
  }
}

}  // namespace tolvane::sql
