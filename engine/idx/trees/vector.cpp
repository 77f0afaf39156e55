/*
 * Builds vectors of one element kind from query arrays and document values, orders them as keys,
 * and renders vectors and distance metrics as text. Both construction paths fix the kind first
 * through with_capacity and then append through push_number, which converts each number to that
 * kind. Everything else visits whichever variant alternative is active. The index numbers used
 * here must match the order of VectorType, because type() is a plain cast of the variant index.
 */
#include "engine/idx/trees/vector.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "engine/sql/text/display.h"
#include "engine/util/debug_text.h"

namespace tolvane::idx {
namespace {

// Vector elements keep their full digits, as the index reports have always shown them.
std::string element_debug(double v) { return util::float_with_point(v); }
std::string element_debug(float v) { return util::float_with_point(v); }
template <class I>
std::string element_debug(I v) {
  return fmt::format("{}", static_cast<std::int64_t>(v));
}

double vector_number_float(const sql::Number& n) { return sql::number_as_float(n); }

// Narrowing with IEEE rounding: past the largest float (and half its last step) an infinity,
// which a plain cast leaves undefined.
float vector_narrow(double d) {
  // Halfway between the largest float and the next step up. The midpoint itself rounds to infinity
  // under ties-to-even, hence >= below; 3.5e38 becomes infinity, while anything under the midpoint
  // casts to a finite float.
  constexpr double kFloatOverflow = 3.4028235677973366e38;
  if (std::isfinite(d) && std::fabs(d) >= kFloatOverflow)
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

std::int64_t vector_number_int(const sql::Number& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n)) return *i;
  // A Decimal that does not fit becomes 0, whereas a double that does not fit saturates below: the
  // two kinds differ for the same large value.
  if (const auto* d = std::get_if<sql::Decimal>(&n)) return d->to_i64().value_or(0);
  const double f = std::get<double>(n);
  // NaN must go first: it fails both range tests and would reach the cast, which is undefined for
  // it.
  if (std::isnan(f)) return 0;
  // The literal rounds to 2^63, the first double that no longer fits, so >= leaves only values the
  // cast can hold.
  if (f >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

// Float elements compare by IEEE order; an unordered pair is reported as such.
template <class T>
std::partial_ordering vector_element_cmp(T a, T b) {
  return a <=> b;
}

}  // namespace

Vector Vector::with_capacity(VectorType type, std::size_t capacity) {
  Vector v;
  switch (type) {
    case VectorType::F64: v.elements.emplace<0>(); break;
    case VectorType::F32: v.elements.emplace<1>(); break;
    case VectorType::I64: v.elements.emplace<2>(); break;
    case VectorType::I32: v.elements.emplace<3>(); break;
    case VectorType::I16: v.elements.emplace<4>(); break;
  }
  // Reserving comes after the switch, since visit acts on the alternative that is active now and
  // emplace would discard earlier storage.
  std::visit([&](auto& e) { e.reserve(capacity); }, v.elements);
  return v;
}

void Vector::push_number(const sql::Number& number) {
  switch (type()) {
    case VectorType::F64: std::get<0>(elements).push_back(vector_number_float(number)); break;
    case VectorType::F32: std::get<1>(elements).push_back(vector_narrow(vector_number_float(number))); break;
    case VectorType::I64: std::get<2>(elements).push_back(vector_number_int(number)); break;
    case VectorType::I32:
      // Keeps the low 32 bits instead of saturating: 4294967301 becomes 5. A double of 1e30
      // saturates to the largest 64-bit integer first, whose low bits then read as -1.
      std::get<3>(elements).push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(vector_number_int(number))));
      break;
    case VectorType::I16:
      // The same wrap at 16 bits: 70000 is stored as 4464 and 40000 as -25536.
      std::get<4>(elements).push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(vector_number_int(number))));
      break;
  }
}

Result<VectorHandle> Vector::from_query_array(VectorType type, std::size_t dimension, sql::Array array) {
  if (array.values.size() != dimension) return fail(err::InvalidVectorDimension{array.values.size(), dimension});
  Vector v = with_capacity(type, array.values.size());
  for (const sql::Value& element : array.values) {
    const auto* n = std::get_if<sql::Number>(&element.variant());
    if (!n) return fail(err::InvalidVectorType{sql::display(element), "Number"});
    v.push_number(*n);
  }
  // The vector becomes const here, so all its elements must have been appended by this point.
  return std::make_shared<const Vector>(std::move(v));
}

Result<void> Vector::collect_numbers(sql::Value value) {
  // Depth first without recursion: a stack of arrays and the next position in each.
  if (auto* n = std::get_if<sql::Number>(&value.variant())) {
    // A bare number counts as one element, so from_value accepts it where the dimension is 1.
    push_number(*n);
    return {};
  }
  if (!std::holds_alternative<sql::Array>(value.variant())) return fail(err::InvalidVectorValue{value.as_raw_string()});
  // The stack points into `value`, which this call owns and leaves unmodified during the walk, so
  // the pointers stay good.
  std::vector<std::pair<const sql::Array*, std::size_t>> stack{{&std::get<sql::Array>(value.variant()), 0}};
  while (!stack.empty()) {
    auto& [array, at] = stack.back();
    if (at == array->values.size()) {
      stack.pop_back();
      continue;
    }
    // The position advances before any descent, so the outer array resumes after the nested one:
    // [1, [2, 3], 4] appends 1, 2, 3, 4. It also has to happen before emplace_back, which may move
    // the stack and invalidate `array` and `at`.
    const sql::Value& element = array->values[at++];
    if (const auto* n = std::get_if<sql::Number>(&element.variant())) {
      push_number(*n);
    } else if (const auto* inner = std::get_if<sql::Array>(&element.variant())) {
      stack.emplace_back(inner, 0);
    } else {
      // Numbers appended before the failure stay in this vector; from_value drops the whole vector
      // in that case.
      return fail(err::InvalidVectorValue{element.as_raw_string()});
    }
  }
  return {};
}

Result<Vector> Vector::from_value(VectorType type, std::size_t dimension, sql::Value value) {
  Vector v = with_capacity(type, dimension);
  TRY(v.collect_numbers(std::move(value)));
  // Checked after flattening, so [[1, 2], [3, 4]] satisfies a dimension of 4, not 2.
  if (v.len() != dimension) return fail(err::InvalidVectorDimension{v.len(), dimension});
  return v;
}

std::weak_ordering vector_compare(const Vector& a, const Vector& b) {
  if (a.elements.index() != b.elements.index()) return a.elements.index() <=> b.elements.index();
  return std::visit(
      [&](const auto& x) -> std::weak_ordering {
        // The index check above guarantees that `b` holds the same alternative, so this get cannot
        // throw.
        const auto& y = std::get<std::remove_cvref_t<decltype(x)>>(b.elements);
        const std::size_t n = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < n; ++i) {
          const std::partial_ordering c = vector_element_cmp(x[i], y[i]);
          // A NaN on either side ends the comparison at once: [1, NaN, 5] and [1, 2] come out
          // equivalent, with later elements and lengths ignored.
          if (c == std::partial_ordering::unordered) return std::weak_ordering::equivalent;
          if (c < 0) return std::weak_ordering::less;
          if (c > 0) return std::weak_ordering::greater;
        }
        return x.size() <=> y.size();
      },
      a.elements);
}

std::string_view name(VectorType type) {
  switch (type) {
    case VectorType::F64: return "F64";
    case VectorType::F32: return "F32";
    case VectorType::I64: return "I64";
    case VectorType::I32: return "I32";
    case VectorType::I16: return "I16";
  }
  return "F64";
}

bool Vector::finite() const {
  return std::visit(
      [](const auto& v) {
        for (const auto e : v) {
          if (!std::isfinite(static_cast<double>(e))) return false;
        }
        // An empty vector counts as finite.
        return true;
      },
      elements);
}

std::size_t Vector::len() const {
  return std::visit([](const auto& v) { return v.size(); }, elements);
}

std::vector<sql::Number> Vector::numbers() const {
  std::vector<sql::Number> out;
  out.reserve(len());
  std::visit(
      [&](const auto& values) {
        for (const auto e : values) {
          // Integers bypass double, which would lose digits beyond 2^53.
          if constexpr (std::is_floating_point_v<std::remove_cvref_t<decltype(e)>>) {
            out.emplace_back(static_cast<double>(e));
          } else {
            out.emplace_back(static_cast<std::int64_t>(e));
          }
        }
      },
      elements);
  return out;
}

std::string Vector::debug() const {
  std::string out(name(type()));
  out += "([";
  std::visit(
      [&](const auto& v) {
        for (std::size_t i = 0; i < v.size(); ++i) {
          if (i) out += ", ";
          out += element_debug(v[i]);
        }
      },
      elements);
  out += "])";
  return out;
}

std::string debug(const VectorHandle& vector) { return vector ? vector->debug() : "None"; }

// Errors holding a Distance use this spelling for display and debug() for their debug form,
// through HeldText.
std::string Distance::to_string() const {
  switch (kind) {
    case Kind::Chebyshev: return "CHEBYSHEV";
    case Kind::Cosine: return "COSINE";
    case Kind::Euclidean: return "EUCLIDEAN";
    case Kind::Hamming: return "HAMMING";
    case Kind::Jaccard: return "JACCARD";
    case Kind::Manhattan: return "MANHATTAN";
    case Kind::Minkowski: return fmt::format("MINKOWSKI {}", order);
    case Kind::Pearson: return "PEARSON";
  }
  return "EUCLIDEAN";
}

std::string Distance::debug() const {
  switch (kind) {
    case Kind::Chebyshev: return "Chebyshev";
    case Kind::Cosine: return "Cosine";
    case Kind::Euclidean: return "Euclidean";
    case Kind::Hamming: return "Hamming";
    case Kind::Jaccard: return "Jaccard";
    case Kind::Manhattan: return "Manhattan";
    case Kind::Minkowski: return fmt::format("Minkowski(Int({}))", order);
    case Kind::Pearson: return "Pearson";
  }
  return "Euclidean";
}

}  // namespace tolvane::idx
