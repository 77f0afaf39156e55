// The change-feed collector: deletes the change-feed entries a database no longer has to keep.
//
// One retention holds for a whole database: the longest of its own CHANGEFEED expiry and those of
// its tables, in whole seconds (a fraction of a second does not count; no change feed counts 0).
// The entries older than the retention are those stamped before the versionstamp the database
// recorded at its latest timestamp entry not later than ts - retention (kvs versionstamps); with
// no such entry, or with ts below the retention, nothing is deleted. The timestamp entries between
// the database's oldest one and that latest one go too, so the timestamps kept are bounded by the
// retention, not by how long the database has been ticked.
//
// Every function works in the transaction it is given and never commits or cancels it; the first
// failure stops the walk and is returned, what was deleted before it stays deleted in the
// transaction. Names come from the stored definitions. One caller at a time per transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/kvs/fwd.h"

namespace tolvane::cf {

// Keys deleted per scan when the caller gives no limit.
inline constexpr std::uint32_t kGcBatch = 100;

// Every namespace, in listing order.
Result<void> gc_all(kvs::Transaction& tx, std::uint64_t ts, std::optional<std::uint32_t> limit);
// Every database of `ns`, in listing order, each with its own retention; change-feed entries
// first, then timestamp entries, `limit` (or kGcBatch) keys per scan.
Result<void> gc_namespace(kvs::Transaction& tx, std::string_view ns, std::optional<std::uint32_t> limit,
                          std::uint64_t ts);
// The entries of one database stamped before `watermark`, `limit` (or kGcBatch) keys per scan.
Result<void> gc_database(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                         const kvs::Versionstamp& watermark, std::optional<std::uint32_t> limit);

}  // namespace tolvane::cf
