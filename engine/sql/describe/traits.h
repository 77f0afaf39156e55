// Type tests for the generic walks over the field tables (release, copy, debug text): which
// standard containers and holders a member is.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/sql/value/detail/sorted_entries.h"
#include "engine/util/box.h"

namespace tolvane::sql::describe {

// Answers at compile time, through a true or false base class, whether a type is one of a few
// holders or containers. Each primary template says false, and a partial specialisation says true
// for the matching template. Matching is on the exact type, so const std::vector<int> or a
// reference gives false and a caller has to strip qualifiers first.
template <class T>
struct IsBox : std::false_type {};
template <class T>
struct IsBox<Box<T>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
// SortedEntries answers as a map too, so a walk that asks IsMap handles both.
template <class V>
struct IsMap<SortedEntries<V>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};
// A pair answers as a tuple, which fits since std::get and std::tuple_size work on both.
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};

}  // namespace tolvane::sql::describe
