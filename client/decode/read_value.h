// Caller types read straight from engine values by their field tables, with no JSON in between.
//
//   std::optional<std::vector<CameraModel>> cameras = client::read_value<std::vector<CameraModel>>(v);
//
// This is the quick road of from_value (from_value.h): it reads only the shapes the JSON road
// reads to the same result, and answers nullopt for anything else, so the caller then takes the
// JSON road, which decides and words the failure exactly as before. Read directly:
//   bool from Bool; integers from an Int in the width's range; floats from an Int or a finite
//   Float (a 32-bit one within its range); texts from a Strand (NUL-free where the record's rule
//   says so); optionals from None or Null (absent) or their content; lists from an Array; record
//   ids from a Thing whose id part is a number or a text; records (map form) from an Object:
//   keys that name no field are skipped, a missing required field leaves the quick road, and a
//   missing optional or one that is None or Null keeps the record's default.
// A record type with a JSON decoder of its own takes the quick road only when it also declares
// `bool value_read_check(sql::DecodeTag<T>, const T&)` (found by argument-dependent lookup),
// which says its decoder is the field-table rules plus that check; a false check leaves the
// quick road. Everything else (engine values, enums, unions, tuples, maps, sequence-form
// records) always takes the JSON road.
//
// The value is only read (texts are copied), so it is whole for the JSON road. Pure; thread-safe.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/mp11.hpp>

#include "engine/sql/describe/core.h"
#include "engine/sql/describe/traits.h"
#include "engine/sql/json/decode.h"
#include "engine/sql/value/value.h"

namespace tolvane::client {

template <class T>
std::optional<T> read_value(const sql::Value& v);

namespace read_detail {

template <class T>
concept HasJsonDecoder = requires(sql::Json&& j, sql::DecodeContext& c) {
  json_decode(sql::DecodeTag<T>{}, std::move(j), c);
};

template <class T>
concept HasReadCheck = requires(const T& x) {
  { value_read_check(sql::DecodeTag<T>{}, x) } -> std::same_as<bool>;
};

template <class T>
constexpr bool is_plain_record() {
  if constexpr (sql::describe::Shaped<T>) {
    return sql::describe::shape_of<T>() == sql::describe::Shape::kRecord && sql::describe::field_count<T> > 0;
  } else {
    return false;
  }
}

inline bool is_none_or_null(const sql::Value& v) {
  return std::holds_alternative<sql::Value::None>(v.variant()) ||
         std::holds_alternative<sql::Value::Null>(v.variant());
}

template <class T>
std::optional<T> read_integer(const sql::Value& v) {
  const auto* n = std::get_if<sql::Number>(&v.variant());
  if (n == nullptr) return std::nullopt;
  const auto* i = std::get_if<std::int64_t>(n);
  if (i == nullptr) return std::nullopt;  // a Float is a type error even when whole
  if constexpr (std::is_unsigned_v<T>) {
    if (*i < 0 || static_cast<std::uint64_t>(*i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return std::nullopt;
  } else {
    if (*i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        *i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
      return std::nullopt;
  }
  return static_cast<T>(*i);
}

template <class T>
std::optional<T> read_float(const sql::Value& v) {
  const auto* n = std::get_if<sql::Number>(&v.variant());
  if (n == nullptr) return std::nullopt;
  double d = 0;
  if (const auto* i = std::get_if<std::int64_t>(n)) {
    d = static_cast<double>(*i);
  } else if (const auto* f = std::get_if<double>(n)) {
    d = *f;
  } else {
    return std::nullopt;  // a Decimal arrives as text on the JSON road
  }
  if (!std::isfinite(d)) return std::nullopt;
  if constexpr (sizeof(T) == 4) {
    // 2^128 - 2^103: from here on a float rounds to infinity.
    constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;
    if (std::fabs(d) >= kFloatOverflow) return std::nullopt;
  }
  return static_cast<T>(d);
}

inline std::optional<std::string> read_text(const sql::Value& v, bool nul_free) {
  const auto* s = std::get_if<sql::Strand>(&v.variant());
  if (s == nullptr) return std::nullopt;
  if (nul_free && s->value.find('\0') != std::string::npos) return std::nullopt;
  return s->value;
}

inline std::optional<sql::Thing> read_thing(const sql::Value& v) {
  const auto* t = std::get_if<sql::Thing>(&v.variant());
  if (t == nullptr) return std::nullopt;
  if (!std::holds_alternative<std::int64_t>(t->id) && !std::holds_alternative<std::string>(t->id)) return std::nullopt;
  return *t;
}

template <class T, std::size_t I>
using FieldAt = boost::mp11::mp_at_c<sql::describe::Members<T>, I>;

template <class T, std::size_t I>
using FieldType = std::remove_cvref_t<decltype(std::declval<T&>().*FieldAt<T, I>::pointer)>;

// Field I of `out` from `v`; false leaves the quick road.
template <class T, std::size_t I>
bool read_field_into(T& out, const sql::Value& v) {
  using M = FieldType<T, I>;
  if constexpr (sql::describe::IsOptional<M>::value) {
    if (is_none_or_null(v)) return true;  // absent: the record's default stays
  }
  std::optional<M> r;
  if constexpr (std::is_same_v<M, std::string>) {
    constexpr auto names = sql::describe::field_names<T>();
    r = read_text(v, sql::json_text_nul_free<T>(names[I]));
  } else {
    r = read_value<M>(v);
  }
  if (!r) return false;
  out.*FieldAt<T, I>::pointer = std::move(*r);
  return true;
}

template <class T>
std::optional<T> read_record(const sql::Value& v) {
  const auto* o = std::get_if<sql::Object>(&v.variant());
  if (o == nullptr) return std::nullopt;  // the sequence form, or no record at all
  constexpr std::size_t n = sql::describe::field_count<T>;
  constexpr auto names = sql::describe::field_names<T>();
  T out{};
  std::size_t seen = 0;
  for (const auto& [key, value] : o->entries) {
    std::size_t i = 0;
    while (i < n && names[i] != key) ++i;
    if (i == n) continue;  // names no field
    bool ok = false;
    boost::mp11::mp_with_index<n>(i, [&](auto I) { ok = read_field_into<T, I>(out, value); });
    if (!ok) return std::nullopt;
    ++seen;
  }
  if (seen < n) {
    // Object keys are unique, so a field was missed; only optional ones may be.
    bool missing_required = false;
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto I) {
      if constexpr (!sql::describe::IsOptional<FieldType<T, I>>::value) {
        if (!o->entries.contains(std::string(names[I]))) missing_required = true;
      }
    });
    if (missing_required) return std::nullopt;
  }
  return out;
}

template <class V>
std::optional<V> read_list(const sql::Value& v) {
  const auto* a = std::get_if<sql::Array>(&v.variant());
  if (a == nullptr) return std::nullopt;
  V out;
  out.reserve(a->values.size());
  for (const auto& item : a->values) {
    auto r = read_value<typename V::value_type>(item);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace read_detail

template <class T>
std::optional<T> read_value(const sql::Value& v) {
  namespace rd = read_detail;
  if constexpr (std::is_same_v<T, bool>) {
    const auto* b = std::get_if<bool>(&v.variant());
    if (b == nullptr) return std::nullopt;
    return *b;
  } else if constexpr (std::is_integral_v<T>) {
    return rd::read_integer<T>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return rd::read_float<T>(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return rd::read_text(v, false);
  } else if constexpr (sql::describe::IsOptional<T>::value) {
    if (rd::is_none_or_null(v)) return T{};
    auto r = read_value<typename T::value_type>(v);
    if (!r) return std::nullopt;
    return T{std::move(*r)};
  } else if constexpr (sql::describe::IsVector<T>::value) {
    return rd::read_list<T>(v);
  } else if constexpr (std::is_same_v<T, sql::Thing>) {
    return rd::read_thing(v);
  } else if constexpr (rd::HasJsonDecoder<T>) {
    if constexpr (rd::HasReadCheck<T> && rd::is_plain_record<T>()) {
      auto r = rd::read_record<T>(v);
      if (!r || !value_read_check(sql::DecodeTag<T>{}, *r)) return std::nullopt;
      return r;
    } else {
      return std::nullopt;
    }
  } else if constexpr (rd::is_plain_record<T>()) {
    return rd::read_record<T>(v);
  } else {
    return std::nullopt;
  }
}

}  // namespace tolvane::client
