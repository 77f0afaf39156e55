/*
 * Writes a vector as a kind tag, an element count and the elements at their own width, and reads
 * it back in the same order. The tag is the variant index, so reordering the alternatives of
 * Vector::Elements would change the meaning of bytes already stored.
 */
#include "engine/idx/trees/vector_codec.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace tolvane::idx {

using sql::stored::CodecResult;
using sql::stored::fixed_count_read;
using sql::stored::fixed_list_read_into;
using sql::stored::StoredBytes;
using sql::stored::StoredReader;
using sql::stored::StoredWriter;

void vector_fixed_write(const Vector& vector, StoredBytes& out) {
  StoredWriter w(out);
  w.le<std::uint32_t>(static_cast<std::uint32_t>(vector.elements.index()));
  std::visit(
      [&](const auto& elements) {
        w.le<std::uint64_t>(elements.size());
        for (auto e : elements) w.le(e);
      },
      vector.elements);
}

CodecResult<Vector> vector_fixed_read(StoredReader& in) {
  auto variant = in.le<std::uint32_t>();
  if (!variant) return std::unexpected(std::move(variant).error());
  auto count = fixed_count_read(in);
  if (!count) return std::unexpected(std::move(count).error());
  // Read into the vector's own elements (a short vector's in place).
  auto as_vector = [&]<class T>(T) -> CodecResult<Vector> {
    VectorElements<T> elements;
    // A failed element read returns its error, and the partly filled list is dropped.
    if (auto read = fixed_list_read_into<T>(in, *count, elements); !read) return std::unexpected(std::move(read).error());
    return Vector{std::move(elements)};
  };
  switch (*variant) {
    // The argument's value is unused; it only selects T.
    case 0: return as_vector(double{});
    case 1: return as_vector(float{});
    case 2: return as_vector(std::int64_t{});
    case 3: return as_vector(std::int32_t{});
    case 4: return as_vector(std::int16_t{});
    // Reached after the count was read, so input that ends inside the count reports that error
    // instead.
    default: return std::unexpected(err::BinaryCodecError::custom(fmt::format("Unknown 'Vector' variant {}.", *variant)));
  }
}

}  // namespace tolvane::idx
