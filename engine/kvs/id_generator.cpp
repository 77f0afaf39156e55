/*
 * Draws u32 ids from generators whose state lives under one store key per scope. A draw takes the
 * generator from the transaction's cache or decodes it from the store, advances it in memory,
 * caches the advanced copy and then writes the encoded state. Decoding and encoding mirror each
 * other, so a state that is read and not advanced encodes to the same fields. Decoding errors are
 * returned before any id is handed out.
 */
#include "engine/kvs/id_generator.h"

#include <roaring/roaring.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "engine/key/namespace.h"
#include "engine/key/database.h"
#include "engine/key/root.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/transaction.h"

namespace tolvane::kvs {
namespace {

struct RoaringFree {
  void operator()(roaring_bitmap_t* r) const { roaring_bitmap_free(r); }
};
using RoaringPtr = std::unique_ptr<roaring_bitmap_t, RoaringFree>;

std::unexpected<EngineError> idgen_codec_fail(err::BinaryCodecError e) { return fail(err::BinaryCodec{std::move(e)}); }
std::unexpected<EngineError> idgen_eof() { return idgen_codec_fail(err::BinaryCodecError::io(err::IoError::unexpected_eof())); }

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of `p`
// matters. The caller checks that sizeof(T) bytes are there.
template <class T>
T idgen_read_le(const std::uint8_t* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(p[i]) << (8 * i);
  return v;
}

template <class T>
void idgen_write_le(Val& out, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Result<std::vector<std::uint32_t>> idgen_decode_bitmap(ValRef bytes) {
  const char* buf = reinterpret_cast<const char*>(bytes.data());
  // The bitmap must fill its declared length exactly.
  if (roaring_bitmap_portable_deserialize_size(buf, bytes.size()) != bytes.size()) {
    return idgen_codec_fail(err::BinaryCodecError::custom("invalid Roaring bitmap"));
  }
  // The returned bitmap is owned by the pointer from here on, so each later return frees it; null
  // means the bytes were refused.
  RoaringPtr bitmap(roaring_bitmap_portable_deserialize_safe(buf, bytes.size()));
  if (!bitmap) return idgen_codec_fail(err::BinaryCodecError::custom("invalid Roaring bitmap"));
  // The array call writes one value per member without a bound of its own, so the vector must have
  // the full cardinality first. The ids come out ascending, which is what makes the front of the
  // list the lowest free id.
  std::vector<std::uint32_t> ids(roaring_bitmap_get_cardinality(bitmap.get()));
  roaring_bitmap_to_uint32_array(bitmap.get(), ids.data());
  return ids;
}

Result<std::uint32_t> idgen_next_in(Transaction& tx, Key key) {
  std::optional<entry::IdGenerator> cached;
  if (std::optional<CacheEntry> hit = tx_cache_get(tx.cache(), key)) {
    auto* gen = std::get_if<entry::IdGenerator>(&*hit);
    if (!gen) return fail(err::Unreachable{"a definition is cached under an id generator's key"});
    cached = std::move(*gen);
  }
  // A cached generator wins over the stored bytes, since it may already be ahead of them after a
  // failed write.
  if (!cached) {
    std::optional<Val> stored = TRY(tx.get(key));
    cached = TRY(id_generator_new(key, stored ? std::optional<ValRef>(*stored) : std::nullopt));
  }
  const std::uint32_t id = TRY(id_generator_next_id(*cached));
  // The cache receives a copy here because the next line moves the generator away.
  tx_cache_set(tx.cache(), key, CacheEntry(*cached));
  if (std::optional<KeyVal> pair = id_generator_finish(std::move(*cached))) TRY(tx.set(pair->first, pair->second));
  return id;
}

}  // namespace

Result<entry::IdGenerator> id_generator_new(Key key, std::optional<ValRef> stored) {
  entry::IdGenerator gen{std::move(key), std::nullopt, 0, false};
  if (!stored) return gen;
  ValRef in = *stored;
  // A stored value of no bytes is an error, unlike an absent one, which starts a fresh generator
  // at 0.
  if (in.empty()) return idgen_eof();
  const std::uint8_t present = in[0];
  in = in.subspan(1);
  if (present > 1) return idgen_codec_fail(err::BinaryCodecError{err::BinaryCodecError::InvalidTagEncoding{present}});
  if (present == 1) {
    if (in.size() < 8) return idgen_eof();
    const std::uint64_t len = idgen_read_le<std::uint64_t>(in.data());
    in = in.subspan(8);
    // Checking the u64 length against the bytes at hand comes first: it keeps `first` and
    // `subspan` in range and makes the casts to size_t lossless.
    if (in.size() < len) return idgen_eof();
    std::vector<std::uint32_t> ids = TRY(idgen_decode_bitmap(in.first(static_cast<std::size_t>(len))));
    in = in.subspan(static_cast<std::size_t>(len));
    // An empty bitmap is treated as no free ids, so such a state is written back with presence
    // byte 0.
    if (!ids.empty()) gen.available = std::move(ids);
  }
  if (in.size() < 4) return idgen_eof();
  gen.next = idgen_read_le<std::uint32_t>(in.data());
  return gen;
}

Result<std::uint32_t> id_generator_next_id(entry::IdGenerator& gen) {
  if (gen.available && !gen.available->empty()) {
    const std::uint32_t id = gen.available->front();
    gen.available->erase(gen.available->begin());
    // The list is dropped with its last id, so `available` is not left holding an empty list after
    // a draw.
    if (gen.available->empty()) gen.available.reset();
    gen.updated = true;
    return id;
  }
  // The next id must stay storable after this one, so the last u32 value is never handed out.
  if (gen.next == std::numeric_limits<std::uint32_t>::max()) {
    return fail(err::Internal{"the id generator has no id left to hand out"});
  }
  gen.updated = true;
  return gen.next++;
}

Val id_generator_state_bytes(const entry::IdGenerator& gen) {
  Val out;
  if (!gen.available || gen.available->empty()) {
    out.push_back(0);
  } else {
    RoaringPtr bitmap(roaring_bitmap_create());
    roaring_bitmap_add_many(bitmap.get(), gen.available->size(), gen.available->data());
    roaring_bitmap_remove_run_compression(bitmap.get());
    // Sized after run compression is removed, since that changes the serialized size. For free ids
    // {3, 5} the bitmap takes 20 bytes, so the state is 1 + 8 + 20 + 4 = 33 bytes.
    std::string buf(roaring_bitmap_portable_size_in_bytes(bitmap.get()), '\0');
    const std::size_t len = roaring_bitmap_portable_serialize(bitmap.get(), buf.data());
    out.push_back(1);
    idgen_write_le<std::uint64_t>(out, len);
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(len));
  }
  idgen_write_le<std::uint32_t>(out, gen.next);
  return out;
}

std::optional<KeyVal> id_generator_finish(entry::IdGenerator gen) {
  if (!gen.updated) return std::nullopt;
  Val bytes = id_generator_state_bytes(gen);
  return KeyVal(std::move(gen.key), std::move(bytes));
}

Result<std::uint32_t> next_namespace_id(Transaction& tx) {
  return idgen_next_in(tx, TRY(key::NamespaceIdentifier{}.encode()));
}

Result<std::uint32_t> next_database_id(Transaction& tx, std::uint32_t ns) {
  // The namespace is part of the key, so each namespace counts its databases from 0 on its own.
  return idgen_next_in(tx, TRY(key::DatabaseIdentifier{ns}.encode()));
}

Result<std::uint32_t> next_table_id(Transaction& tx, std::uint32_t ns, std::uint32_t db) {
  return idgen_next_in(tx, TRY(key::DatabaseTableIdentifier{ns, db}.encode()));
}

}  // namespace tolvane::kvs
