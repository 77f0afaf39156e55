// The u32 id generators of namespaces, databases and tables: their stored state and the drawing of
// an id inside a transaction.
//
// Stored state, little-endian, nothing between the fields: one presence byte (0: no free ids, 1:
// free ids follow), then when present a u64 byte length and the free ids as a portable 32-bit
// Roaring bitmap written without run containers, then the u32 next never-used id. A fresh state is
// 00 followed by the next id.
//
// next_*_id: the generator is taken from the transaction's definition cache, else read from the
// store (nothing stored: no free ids, next 0); the lowest free id is handed out, else the next
// one; the advanced generator goes back into the cache (before the write, and it stays when the
// write fails) and its state is written with `set`. Ids are never released. The last u32 value
// is never handed out: a generator that reaches it refuses further ids instead of wrapping to 0.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/kvs/cache_entry.h"
#include "engine/kvs/fwd.h"

namespace tolvane::kvs {

// A generator under `key` from its stored bytes (absent: empty). Bytes that do not decode:
// BinaryCodec.
Result<entry::IdGenerator> id_generator_new(Key key, std::optional<ValRef> stored);

// Hands out the lowest free id, else the next one, and marks the generator updated.
Result<std::uint32_t> id_generator_next_id(entry::IdGenerator& gen);

// The stored form of the state.
Val id_generator_state_bytes(const entry::IdGenerator& gen);

// The key and state to write back; nothing when no id was taken.
std::optional<KeyVal> id_generator_finish(entry::IdGenerator gen);

Result<std::uint32_t> next_namespace_id(Transaction& tx);
Result<std::uint32_t> next_database_id(Transaction& tx, std::uint32_t ns);
Result<std::uint32_t> next_table_id(Transaction& tx, std::uint32_t ns, std::uint32_t db);

}  // namespace tolvane::kvs
