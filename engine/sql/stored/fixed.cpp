/*
 * Encodes and decodes counts, byte strings, id lists and M-tree entry values without tags or
 * revisions. Writers add to the caller's buffer, so the order of calls is the stored layout.
 * Readers move one shared cursor through the same order, count first, and pass the first failure
 * up unchanged.
 */
#include "engine/sql/stored/fixed.h"

#include <algorithm>
#include <cstring>

namespace tolvane::sql::stored {
void fixed_count_write(std::uint64_t n, StoredBytes& out) { StoredWriter(out).le(n); }

void byte_string_fixed_write(std::span<const std::uint8_t> bytes, StoredBytes& out) {
  StoredWriter w(out);
  // The explicit type pins the prefix to 8 bytes whatever the width of size_t: a 3-byte string
  // takes 8 + 3 = 11 bytes, an empty one 8.
  w.le<std::uint64_t>(bytes.size());
  w.raw(bytes);
}

void node_ids_fixed_write(std::span<const std::uint64_t> ids, StoredBytes& out) {
  StoredWriter w(out);
  w.le<std::uint64_t>(ids.size());
  for (std::uint64_t id : ids) w.le(id);
}

void mtree_leaf_value_write(double parent_dist, std::span<const std::uint8_t> doc_ids, StoredBytes& out) {
  // The distance must go first; the length-prefixed doc ids then follow in the same buffer.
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

// The body is visible only in this source, so an element type used elsewhere needs its own
// instantiation below.
template <class T>
CodecResult<std::vector<T>> fixed_list_read(StoredReader& in, std::uint64_t count) {
  std::vector<T> out;
  // On failure the elements already read are dropped with `out`; the caller gets only the error.
  if (auto read = fixed_list_read_into<T>(in, count, out); !read) return std::unexpected(std::move(read).error());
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

CodecResult<std::vector<std::uint8_t>> byte_string_fixed_read(StoredReader& in) {
  auto count = fixed_count_read(in);
  if (!count) return std::unexpected(std::move(count).error());
  // Taking the whole run before building the vector means an oversized length fails without
  // allocating for it.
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
