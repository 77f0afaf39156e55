// The vector values of vector indexes and the distance metrics between them: the least part that
// errors need to carry and show (an error holds a VectorHandle or a Distance as an err::Held).
// A vector is complete before it is shared and never changes afterwards, so a VectorHandle may be
// copied and read from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/err/held.h"
#include "engine/err/result.h"
#include "engine/idx/trees/vector_elements.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

enum class VectorType : std::uint8_t { F64, F32, I64, I32, I16 };

std::string_view name(VectorType type);  // "F64" ... "I16"

struct Vector;
using VectorHandle = std::shared_ptr<const Vector>;

// One vector of a single element kind; the alternative order follows VectorType.
struct Vector {
  // A short vector's elements in place (vector_elements.h).
  using Elements = std::variant<VectorElements<double>, VectorElements<float>, VectorElements<std::int64_t>,
                                VectorElements<std::int32_t>, VectorElements<std::int16_t>>;
  Elements elements;

  // An empty vector of `type` with room for `capacity` elements.
  static Vector with_capacity(VectorType type, std::size_t capacity);

  VectorType type() const { return static_cast<VectorType>(elements.index()); }
  std::size_t len() const;
  // The elements as numbers: float kinds as floats, integer kinds as integers.
  std::vector<sql::Number> numbers() const;

  // Appends a number in the element type: F64 as a float (a Decimal without a float 0.0), F32 that
  // float narrowed, I64 truncated toward zero and saturated (NaN 0, a Decimal out of range 0),
  // I32 and I16 the I64 value's low bits.
  void push_number(const sql::Number& number);

  // The query vector of a nearest-neighbour search: the array's length must be `dimension`
  // (InvalidVectorDimension, before any element is looked at); every element must be a Number
  // (InvalidVectorType with the element's display text; nested arrays are not flattened).
  static Result<VectorHandle> from_query_array(VectorType type, std::size_t dimension, sql::Array array);
  // Appends the numbers of a document value, nested arrays flattened depth first; anything else
  // fails with InvalidVectorValue carrying its raw text.
  Result<void> collect_numbers(sql::Value value);
  // A document's vector for an index: collect_numbers, then the length must be `dimension`.
  static Result<Vector> from_value(VectorType type, std::size_t dimension, sql::Value value);

  // Whether every element is a number other than an infinity (integer kinds always are): only
  // such a vector has a distance to another.
  bool finite() const;

  // The kind's name, then the elements in brackets: F64([1.0, 2.5]). Float elements always show
  // a fractional part.
  std::string debug() const;

  friend bool operator==(const Vector&, const Vector&) = default;
};

// The order of vectors as node-map keys: by type, then element by element (the first unordered
// float pair makes the vectors equal), then the shorter first.
std::weak_ordering vector_compare(const Vector& a, const Vector& b);

// Debug form of a handle: the vector's own debug form ("None" for an empty handle).
std::string debug(const VectorHandle& vector);

// A distance metric. Minkowski carries the order of its norm; the other metrics ignore `order`.
struct Distance {
  enum class Kind : std::uint8_t { Chebyshev, Cosine, Euclidean, Hamming, Jaccard, Manhattan, Minkowski, Pearson };
  Kind kind = Kind::Euclidean;
  std::int64_t order = 0;

  static Distance minkowski(std::int64_t order) { return {Kind::Minkowski, order}; }

  // The metric keyword: "CHEBYSHEV", ..., "MINKOWSKI 3", "PEARSON".
  std::string to_string() const;
  // The variant name: "Euclidean", "Minkowski(Int(3))".
  std::string debug() const;

  friend bool operator==(const Distance& a, const Distance& b) {
    return a.kind == b.kind && (a.kind != Kind::Minkowski || a.order == b.order);
  }
};

}  // namespace tolvane::idx

namespace tolvane::err {

// A held vector is shared, not copied; two handles are equal when they share a vector or hold
// equal ones. It is only ever shown in its debug form.
template <>
struct HeldText<idx::VectorHandle> {
  static std::string display(const idx::VectorHandle& v) { return idx::debug(v); }
  static std::string debug(const idx::VectorHandle& v) { return idx::debug(v); }
  static bool equal(const idx::VectorHandle& a, const idx::VectorHandle& b) { return a == b || (a && b && *a == *b); }
};

template <>
struct HeldText<idx::Distance> {
  static std::string display(const idx::Distance& d) { return d.to_string(); }
  static std::string debug(const idx::Distance& d) { return d.debug(); }
};

}  // namespace tolvane::err
