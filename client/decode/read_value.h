// Caller types taken straight from engine values by their field tables, with no JSON in between.
//
//   sql::Value v = ...;                                     // a reply
//   std::optional<std::vector<CameraModel>> cameras = client::read_value<std::vector<CameraModel>>(v);
//
// This is the quick road of from_value (from_value.h): it takes only the shapes the JSON road
// reads to the same result, and answers nullopt for anything else, so the caller then takes the
// JSON road, which decides and words the failure exactly as before. Taken directly:
//   bool from Bool; integers from an Int in the width's range; floats from an Int or a finite
//   Float (a 32-bit one within its range); texts from a Strand (NUL-free where the record's rule
//   says so); optionals from None or Null (absent) or their content; lists from an Array; record
//   ids from a Thing whose id part is a number or a text; records (map form) from an Object:
//   keys that name no field are skipped, a missing required field leaves the quick road, and a
//   missing optional or one that is None or Null keeps the record's default.
// A record type with a JSON decoder of its own takes the quick road only when it also declares
// `bool value_read_check(sql::DecodeTag<T>, const sql::Object&)` (found by argument-dependent
// lookup), which says its decoder is the field-table rules plus a rule on the record's entries
// that this check tells; a false check leaves the quick road. Everything else (engine values,
// enums, unions, tuples, maps, sequence-form records) always takes the JSON road.
//
// The value is checked whole first, without a copy; only then are its texts and lists moved out
// into the record. So on nullopt the value is as it was, whole for the JSON road; on success what
// is left of it is only fit to be released. The checks of read_detail are also those of the app's
// reply writer, which writes a reply straight from a value it would read
// (desktop/models/codec_impl.h). Pure; thread-safe.
#pragma once

#include <cmath>
#include <cstdlib>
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
std::optional<T> read_value(sql::Value& v);

namespace read_detail {

template <class T>
concept HasJsonDecoder = requires(sql::Json&& j, sql::DecodeContext& c) {
  json_decode(sql::DecodeTag<T>{}, std::move(j), c);
};

template <class T>
concept HasReadCheck = requires(const sql::Object& o) {
  { value_read_check(sql::DecodeTag<T>{}, o) } -> std::same_as<bool>;
};


// Which road a type takes: a record read by its field table, or none at all.
template <class T>
constexpr bool reads_as_record() {
  if constexpr (HasJsonDecoder<T>) {
    return HasReadCheck<T> && sql::describe::is_record_with_fields<T>();
  } else {
    return sql::describe::is_record_with_fields<T>();
  }
}

inline bool is_none_or_null(const sql::Value& v) {
  return std::holds_alternative<sql::Value::None>(v.variant()) ||
         std::holds_alternative<sql::Value::Null>(v.variant());
}

template <class T>
bool integer_fits(const sql::Value& v) {
  const auto* n = std::get_if<sql::Number>(&v.variant());
  if (n == nullptr) return false;
  const auto* i = std::get_if<std::int64_t>(n);
  if (i == nullptr) return false;  // a Float is a type error even when whole
  if constexpr (std::is_unsigned_v<T>) {
    return *i >= 0 && static_cast<std::uint64_t>(*i) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  } else {
    return *i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
           *i <= static_cast<std::int64_t>(std::numeric_limits<T>::max());
  }
}

// The number as a double, if it is an Int or a Float (a Decimal arrives as text on the JSON road).
inline std::optional<double> number_as_double(const sql::Value& v) {
  const auto* n = std::get_if<sql::Number>(&v.variant());
  if (n == nullptr) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(n)) return static_cast<double>(*i);
  if (const auto* f = std::get_if<double>(n)) return *f;
  return std::nullopt;
}

// Whether a number of the value `d` reads as a T.
template <class T>
bool double_fits(double d) {
  if (!std::isfinite(d)) return false;
  if constexpr (sizeof(T) == 4) {
    // 2^128 - 2^103: from here on a float rounds to infinity.
    constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;
    if (std::fabs(d) >= kFloatOverflow) return false;
  }
  return true;
}

template <class T>
bool float_fits(const sql::Value& v) {
  auto d = number_as_double(v);
  return d && double_fits<T>(*d);
}

inline bool text_fits(const sql::Value& v, bool nul_free) {
  const auto* s = std::get_if<sql::Strand>(&v.variant());
  return s != nullptr && (!nul_free || s->value.find('\0') == std::string::npos);
}

inline bool thing_fits(const sql::Value& v) {
  const auto* t = std::get_if<sql::Thing>(&v.variant());
  return t != nullptr && (std::holds_alternative<std::int64_t>(t->id) || std::holds_alternative<std::string>(t->id));
}

using sql::describe::FieldAt;
using sql::describe::FieldType;

template <class T>
bool fits(const sql::Value& v);

template <class T, std::size_t I>
bool field_fits(const sql::Value& v) {
  using M = FieldType<T, I>;
  if constexpr (sql::describe::IsOptional<M>::value) {
    if (is_none_or_null(v)) return true;  // absent: the record's default stays
  }
  if constexpr (std::is_same_v<M, std::string>) {
    constexpr auto names = sql::describe::field_names<T>();
    return text_fits(v, sql::json_text_nul_free<T>(names[I]));
  } else {
    return fits<M>(v);
  }
}

// The field each entry fills, n for an entry that names none.
template <class T>
std::size_t field_index(std::string_view key) {
  constexpr auto names = sql::describe::field_names<T>();
  std::size_t i = 0;
  while (i < names.size() && names[i] != key) ++i;
  return i;
}

template <class T>
bool record_fits(const sql::Value& v) {
  const auto* o = std::get_if<sql::Object>(&v.variant());
  if (o == nullptr) return false;  // the sequence form, or no record at all
  if constexpr (HasJsonDecoder<T>) {
    if (!value_read_check(sql::DecodeTag<T>{}, *o)) return false;
  }
  constexpr std::size_t n = sql::describe::field_count<T>;
  std::size_t seen = 0;
  for (const auto& [key, value] : o->entries) {
    const std::size_t i = field_index<T>(key);
    if (i == n) continue;
    bool ok = false;
    boost::mp11::mp_with_index<n>(i, [&](auto I) { ok = field_fits<T, I>(value); });
    if (!ok) return false;
    ++seen;
  }
  if (seen == n) return true;
  // Object keys are unique, so a field was missed; only optional ones may be.
  constexpr auto names = sql::describe::field_names<T>();
  bool missing_required = false;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto I) {
    if constexpr (!sql::describe::IsOptional<FieldType<T, I>>::value) {
      if (!o->entries.contains(std::string(names[I]))) missing_required = true;
    }
  });
  return !missing_required;
}

// Whether the quick road takes `v` as a T, checked whole before anything moves.
template <class T>
bool fits(const sql::Value& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return std::holds_alternative<bool>(v.variant());
  } else if constexpr (std::is_integral_v<T>) {
    return integer_fits<T>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return float_fits<T>(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return text_fits(v, false);
  } else if constexpr (sql::describe::IsOptional<T>::value) {
    return is_none_or_null(v) || fits<typename T::value_type>(v);
  } else if constexpr (sql::describe::IsVector<T>::value) {
    const auto* a = std::get_if<sql::Array>(&v.variant());
    if (a == nullptr) return false;
    for (const auto& item : a->values)
      if (!fits<typename T::value_type>(item)) return false;
    return true;
  } else if constexpr (std::is_same_v<T, sql::Thing>) {
    return thing_fits(v);
  } else if constexpr (reads_as_record<T>()) {
    return record_fits<T>(v);
  } else {
    return false;
  }
}

template <class T>
T take(sql::Value& v);

template <class T>
T take_record(sql::Value& v) {
  auto& o = std::get<sql::Object>(v.variant());
  constexpr std::size_t n = sql::describe::field_count<T>;
  T out{};
  for (auto& [key, value] : o.entries) {
    const std::size_t i = field_index<T>(key);
    if (i == n) continue;
    boost::mp11::mp_with_index<n>(i, [&](auto I) {
      using M = FieldType<T, I>;
      if constexpr (sql::describe::IsOptional<M>::value) {
        if (is_none_or_null(value)) return;
      }
      out.*FieldAt<T, I>::pointer = take<M>(value);
    });
  }
  return out;
}

// `v` as a T; fits<T>(v) holds.
template <class T>
T take(sql::Value& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return std::get<bool>(v.variant());
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(std::get<std::int64_t>(std::get<sql::Number>(v.variant())));
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(*number_as_double(v));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return std::move(std::get<sql::Strand>(v.variant()).value);
  } else if constexpr (sql::describe::IsOptional<T>::value) {
    if (is_none_or_null(v)) return T{};
    return T{take<typename T::value_type>(v)};
  } else if constexpr (sql::describe::IsVector<T>::value) {
    auto& items = std::get<sql::Array>(v.variant()).values;
    T out;
    out.reserve(items.size());
    for (auto& item : items) out.push_back(take<typename T::value_type>(item));
    return out;
  } else if constexpr (std::is_same_v<T, sql::Thing>) {
    return std::move(std::get<sql::Thing>(v.variant()));
  } else if constexpr (reads_as_record<T>()) {
    return take_record<T>(v);
  } else {
    std::abort();  // no value fits a type without a quick road
  }
}

}  // namespace read_detail

template <class T>
std::optional<T> read_value(sql::Value& v) {
  if (!read_detail::fits<T>(v)) return std::nullopt;
  return read_detail::take<T>(v);
}

}  // namespace tolvane::client
