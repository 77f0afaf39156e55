#include "engine/idx/trees/vector.h"

#include <fmt/format.h>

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

}  // namespace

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

std::size_t Vector::len() const {
  return std::visit([](const auto& v) { return v.size(); }, elements);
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
