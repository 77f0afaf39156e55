// Fixed-width framing of index-tree node bodies: every number at its full width, little-endian.
//
//   count, byte-string length := u64        enum variant index := u32
//   byte string := len:u64 byte[len]        list := count:u64 element*
//
// The vectors and the M-tree node bodies that list them are the index's own
// (engine/idx/trees/vector_codec.h); the values of their entries are written here. The node-kind
// byte in front of a body and the meaning of the fields are the trees' own. Counts read back come
// from stored data: a list reserves at most 1 MiB before its elements arrive, and a list longer
// than the input ends at the end of the input with "failed to fill whole buffer".
// Plain functions over a caller-owned buffer or cursor; thread-compatible.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::sql::stored {

void fixed_count_write(std::uint64_t n, StoredBytes& out);
void byte_string_fixed_write(std::span<const std::uint8_t> bytes, StoredBytes& out);
void node_ids_fixed_write(std::span<const std::uint64_t> ids, StoredBytes& out);

// The value of one M-tree leaf entry (an object's distance to its parent and its serialised doc-id
// set), and of one internal entry (child node, distance to the parent, covering radius).
void mtree_leaf_value_write(double parent_dist, std::span<const std::uint8_t> doc_ids, StoredBytes& out);
void mtree_routing_value_write(std::uint64_t node, double parent_dist, double radius, StoredBytes& out);

CodecResult<std::uint64_t> fixed_count_read(StoredReader& in);
// `count` elements of a fixed-width number type (u8, u32, u64, i16, i32, i64, f32, f64).
template <class T>
CodecResult<std::vector<T>> fixed_list_read(StoredReader& in, std::uint64_t count);
// The same appended to any list that reserves and pushes back (a vector index's elements).
template <class T, class List>
CodecResult<void> fixed_list_read_into(StoredReader& in, std::uint64_t count, List& out) {
  constexpr std::size_t kReserveBytes = std::size_t{1} << 20;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kReserveBytes / sizeof(T))));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto e = in.le<T>();
    if (!e) return std::unexpected(std::move(e).error());
    out.push_back(*e);
  }
  return {};
}
CodecResult<std::vector<std::uint8_t>> byte_string_fixed_read(StoredReader& in);
CodecResult<std::vector<std::uint64_t>> node_ids_fixed_read(StoredReader& in);

}  // namespace tolvane::sql::stored
