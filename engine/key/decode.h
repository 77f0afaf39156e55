// The decoders of the key kinds that scans read back: the one implementation for every caller
// (node agent, heartbeat and live-query bookkeeping, change-feed reader, table scans, edge scans,
// export).
//
// Each reads its record's fields in key order from the front of the bytes: a separator is one byte
// taken as it is (not compared with the catalogue byte: callers' ranges bring only keys of the
// kind), a name the bytes up to the next 0x00 (borrowed from the key, so the record lives no
// longer than the bytes), numbers big-endian, node/live-query ids and versionstamps raw, record
// Ids in the ordered Id encoding (owned). Bytes after the last field are ignored. Failures are
// Decode holding the first failing read's KeyDecodeError:
//   too few bytes for a separator or fixed-width field   Io "failed to fill whole buffer"
//   a name without its 0x00                              "Encountered unexpected EOF when deserializing UTF8"
//   a name that is not UTF-8                             "Attempted to deserialize invalid UTF8"
//   an Id or Dir index out of range                      "... variant index 0 <= i < 5" / "< 3"
// Empty names decode to empty texts. Plain functions; any thread.
#pragma once

#include "engine/err/result.h"
#include "engine/key/change.h"
#include "engine/key/graph.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/key/thing.h"
#include "engine/key/ts.h"

namespace tolvane::key {

Result<Ts> ts_key_read(kvs::KeyRef key);
Result<Hb> hb_key_read(kvs::KeyRef key);
Result<Lq> lq_key_read(kvs::KeyRef key);
Result<Cf> cf_key_read(kvs::KeyRef key);
Result<TableLq> table_lq_key_read(kvs::KeyRef key);
Result<KeyThing> thing_key_read(kvs::KeyRef key);
Result<KeyGraph> graph_key_read(kvs::KeyRef key);

// The records borrow their names from the key: a key about to be destroyed cannot be read.
Result<Ts> ts_key_read(kvs::Key&&) = delete;
Result<Lq> lq_key_read(kvs::Key&&) = delete;
Result<Cf> cf_key_read(kvs::Key&&) = delete;
Result<TableLq> table_lq_key_read(kvs::Key&&) = delete;
Result<KeyThing> thing_key_read(kvs::Key&&) = delete;
Result<KeyGraph> graph_key_read(kvs::Key&&) = delete;

}  // namespace tolvane::key
