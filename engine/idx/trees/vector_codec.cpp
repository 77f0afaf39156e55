#include "engine/idx/trees/vector_codec.h"

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace tolvane::idx {

using sql::stored::CodecResult;
using sql::stored::fixed_count_read;
using sql::stored::fixed_list_read;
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
  auto as_vector = [&](auto elements) -> CodecResult<Vector> {
    if (!elements) return std::unexpected(std::move(elements).error());
    return Vector{std::move(*elements)};
  };
  switch (*variant) {
    case 0: return as_vector(fixed_list_read<double>(in, *count));
    case 1: return as_vector(fixed_list_read<float>(in, *count));
    case 2: return as_vector(fixed_list_read<std::int64_t>(in, *count));
    case 3: return as_vector(fixed_list_read<std::int32_t>(in, *count));
    case 4: return as_vector(fixed_list_read<std::int16_t>(in, *count));
    default: return std::unexpected(err::BinaryCodecError::custom(fmt::format("Unknown 'Vector' variant {}.", *variant)));
  }
}

}  // namespace tolvane::idx
