// Field tables of the value model and syntax tree: the machinery.
//
// Every record has a compile-time table of its fields (Boost.Describe), so that equality, hashing,
// copying, the JSON writer and reader, the stored and key codecs and the debug text can be written
// once over the tables and specialised only where a type has its own rule. The tables themselves
// are in model.h; include it only from code that walks records generically (it is heavy).
//
// Shapes of described types:
//   record      named fields, in declaration order (Thing {tb, id});
//   tuple       positional fields; a tuple of one field is a newtype (Strand(text), Cond(value));
//   arm record  an alternative of a union whose payload is its named fields (Expression::Binary);
//   arm tuple   an alternative of a union whose payload is its fields by position (Mock::Count).
// Unions (structs deriving from std::variant) have a table of their variant names. An alternative
// of a union is, by its type: an arm record or arm tuple as above; a unit variant when it is an
// empty struct without a field table (Part::All); otherwise a newtype variant whose payload is that
// type (Value::Strand holds a Strand).
//
// A member name with a trailing underscore (delete_, default_, assert_) stands for the name without
// it; field_name() drops it.
#pragma once

#include <algorithm>
#include <array>
#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tolvane::sql::describe {

enum class Shape : std::uint8_t { kRecord, kTuple, kArmRecord, kArmTuple };

template <class... A>
constexpr std::size_t count_alternatives(const std::variant<A...>*) {
  return sizeof...(A);
}

template <class U>
inline constexpr std::size_t alternative_count = count_alternatives(static_cast<const U*>(nullptr));

template <class T>
concept Described = boost::describe::has_describe_members<T>::value;

template <class T>
concept Shaped = requires {
  tolvane_shape(static_cast<const T*>(nullptr));
};

template <class T>
concept Union = requires {
  tolvane_union_names(static_cast<const T*>(nullptr));
};

template <class T>
concept DescribedEnum = boost::describe::has_describe_enumerators<T>::value;

template <Shaped T>
constexpr Shape shape_of() {
  return tolvane_shape(static_cast<const T*>(nullptr));
}

template <class T>
concept Named = requires {
  tolvane_type_name(static_cast<const T*>(nullptr));
};

template <Named T>
constexpr std::string_view type_name() {
  return tolvane_type_name(static_cast<const T*>(nullptr));
}

template <Union U>
constexpr auto union_names() {
  return tolvane_union_names(static_cast<const U*>(nullptr));
}

// The union as its std::variant base, for std::visit and index().
template <class... A>
std::variant<A...>& as_variant(std::variant<A...>& v) {
  return v;
}
template <class... A>
const std::variant<A...>& as_variant(const std::variant<A...>& v) {
  return v;
}

constexpr std::string_view field_name(std::string_view member) {
  if (!member.empty() && member.back() == '_') member.remove_suffix(1);
  return member;
}

template <Described T>
using Members = boost::describe::describe_members<T, boost::describe::mod_public>;

template <Described T>
inline constexpr std::size_t field_count = boost::mp11::mp_size<Members<T>>::value;

template <Described T>
constexpr std::array<std::string_view, field_count<T>> field_names() {
  std::array<std::string_view, field_count<T>> names{};
  std::size_t i = 0;
  boost::mp11::mp_for_each<Members<T>>([&](auto d) { names[i++] = field_name(d.name); });
  return names;
}

// The field indices of T in the order of their names: the key order of the object a record of T is
// stored as.
template <Described T>
constexpr std::array<std::size_t, field_count<T>> fields_in_key_order() {
  constexpr auto names = field_names<T>();
  std::array<std::size_t, field_count<T>> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  return order;
}

// The descriptor of a type's I-th field, and that field's type.
template <class T, std::size_t I>
using FieldAt = boost::mp11::mp_at_c<Members<T>, I>;
template <class T, std::size_t I>
using FieldType = std::remove_cvref_t<decltype(std::declval<T&>().*FieldAt<T, I>::pointer)>;

// A record of named fields, at least one: the kind the field-table readers read field by field.
template <class T>
constexpr bool is_record_with_fields() {
  if constexpr (Shaped<T>) {
    return shape_of<T>() == Shape::kRecord && field_count<T> > 0;
  } else {
    return false;
  }
}

// Calls f(name, member) for each field of `x`, in declaration order.
template <Described T, class F>
void for_each_field(T& x, F&& f) {
  boost::mp11::mp_for_each<Members<T>>([&](auto d) { f(field_name(d.name), x.*d.pointer); });
}
template <Described T, class F>
void for_each_field(const T& x, F&& f) {
  boost::mp11::mp_for_each<Members<T>>([&](auto d) { f(field_name(d.name), x.*d.pointer); });
}

}  // namespace tolvane::sql::describe

// Used at namespace scope, in the namespace of the type.
#define TOLVANE_DESCRIBE_SHAPE(T, Members, ShapeName)                                  \
  BOOST_DESCRIBE_STRUCT(T, (), Members)                                                \
  [[maybe_unused]] constexpr ::tolvane::sql::describe::Shape tolvane_shape(const T*) { \
    return ::tolvane::sql::describe::Shape::ShapeName;                                 \
  }                                                                                    \
  [[maybe_unused]] constexpr ::std::string_view tolvane_type_name(const T*) { return #T; }

#define TOLVANE_DESCRIBE_RECORD(T, Members) TOLVANE_DESCRIBE_SHAPE(T, Members, kRecord)
#define TOLVANE_DESCRIBE_TUPLE(T, Members) TOLVANE_DESCRIBE_SHAPE(T, Members, kTuple)
#define TOLVANE_DESCRIBE_ARM_RECORD(T, Members) TOLVANE_DESCRIBE_SHAPE(T, Members, kArmRecord)
#define TOLVANE_DESCRIBE_ARM_TUPLE(T, Members) TOLVANE_DESCRIBE_SHAPE(T, Members, kArmTuple)

// The variant names of a union, in variant order; their number must match the alternatives.
#define TOLVANE_DESCRIBE_UNION(T, ...)                                            \
  [[maybe_unused]] constexpr auto tolvane_union_names(const T*) {                 \
    constexpr auto names = ::std::to_array<::std::string_view>({__VA_ARGS__});    \
    static_assert(names.size() == ::tolvane::sql::describe::alternative_count<T>, \
                  "one name per alternative");                                    \
    return names;                                                                 \
  }                                                                               \
  [[maybe_unused]] constexpr ::std::string_view tolvane_type_name(const T*) { return #T; }
