#include "engine/sql/stored/fixed.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include <fmt/format.h>

namespace tolvane::sql::stored {
namespace {

constexpr std::size_t kReserveBytes = std::size_t{1} << 20;

template <class T>
void put_all(const std::vector<T>& elements, StoredWriter& w) {
  w.le<std::uint64_t>(elements.size());
  for (T e : elements) w.le(e);
}

}  // namespace

void fixed_count_write(std::uint64_t n, StoredBytes& out) { StoredWriter(out).le(n); }

void vector_fixed_write(const idx::Vector& vector, StoredBytes& out) {
  StoredWriter w(out);
  w.le<std::uint32_t>(static_cast<std::uint32_t>(vector.elements.index()));
  std::visit([&](const auto& elements) { put_all(elements, w); }, vector.elements);
}

void byte_string_fixed_write(std::span<const std::uint8_t> bytes, StoredBytes& out) {
  StoredWriter w(out);
  w.le<std::uint64_t>(bytes.size());
  w.raw(bytes);
}

void node_ids_fixed_write(std::span<const std::uint64_t> ids, StoredBytes& out) {
  StoredWriter w(out);
  w.le<std::uint64_t>(ids.size());
  for (std::uint64_t id : ids) w.le(id);
}

void mtree_leaf_value_write(double parent_dist, std::span<const std::uint8_t> doc_ids, StoredBytes& out) {
  StoredWriter(out).le(parent_dist);
  byte_string_fixed_write(doc_ids, out);
}

void mtree_routing_value_write(std::uint64_t node, double parent_dist, double radius, StoredBytes& out) {
  StoredWriter w(out);
  w.le(node);
  w.le(parent_dist);
  w.le(radius);
}

CodecResult<std::uint64_t> fixed_count_read(StoredReader& in) { return in.le<std::uint64_t>(); }

template <class T>
CodecResult<std::vector<T>> fixed_list_read(StoredReader& in, std::uint64_t count) {
  std::vector<T> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kReserveBytes / sizeof(T))));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto e = in.le<T>();
    if (!e) return std::unexpected(std::move(e).error());
    out.push_back(*e);
  }
  return out;
}

template CodecResult<std::vector<std::uint8_t>> fixed_list_read<std::uint8_t>(StoredReader&, std::uint64_t);
template CodecResult<std::vector<std::uint32_t>> fixed_list_read<std::uint32_t>(StoredReader&, std::uint64_t);
template CodecResult<std::vector<std::uint64_t>> fixed_list_read<std::uint64_t>(StoredReader&, std::uint64_t);
template CodecResult<std::vector<std::int16_t>> fixed_list_read<std::int16_t>(StoredReader&, std::uint64_t);
template CodecResult<std::vector<std::int32_t>> fixed_list_read<std::int32_t>(StoredReader&, std::uint64_t);
template CodecResult<std::vector<std::int64_t>> fixed_list_read<std::int64_t>(StoredReader&, std::uint64_t);
template CodecResult<std::vector<float>> fixed_list_read<float>(StoredReader&, std::uint64_t);
template CodecResult<std::vector<double>> fixed_list_read<double>(StoredReader&, std::uint64_t);

CodecResult<idx::Vector> vector_fixed_read(StoredReader& in) {
  auto variant = in.le<std::uint32_t>();
  if (!variant) return std::unexpected(std::move(variant).error());
  auto count = fixed_count_read(in);
  if (!count) return std::unexpected(std::move(count).error());
  auto as_vector = [&](auto elements) -> CodecResult<idx::Vector> {
    if (!elements) return std::unexpected(std::move(elements).error());
    return idx::Vector{std::move(*elements)};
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

CodecResult<std::vector<std::uint8_t>> byte_string_fixed_read(StoredReader& in) {
  auto count = fixed_count_read(in);
  if (!count) return std::unexpected(std::move(count).error());
  auto bytes = in.take(*count);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

CodecResult<std::vector<std::uint64_t>> node_ids_fixed_read(StoredReader& in) {
  auto count = fixed_count_read(in);
  if (!count) return std::unexpected(std::move(count).error());
  return fixed_list_read<std::uint64_t>(in, *count);
}

}  // namespace tolvane::sql::stored
