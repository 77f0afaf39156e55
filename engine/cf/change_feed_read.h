// Reading a database's change feed back: from a versionstamp (its counter) or from the latest
// second recorded at or before a time, in versionstamp order, optionally for one table only.
//
// At most `limit` entries (100 when none is given) are read in one scan, counted before the table
// filter, so a filtered read may hold fewer although more follow. Consecutive entries of one
// versionstamp form one VersionedChanges, their tables in key (name) order. A time with no
// recorded second at or before it is Internal "no versionstamp associated to this timestamp
// exists yet"; an entry that does not decode is Internal with the decoder's text (the engine
// wrote it, so the store is damaged), and nothing is skipped.
// Runs inside a transaction the caller holds; no locks of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/cf/table_mutation.h"
#include "engine/err/result.h"
#include "engine/kvs/fwd.h"
#include "engine/sql/ast/statements/show.h"

namespace tolvane::cf {

inline constexpr std::uint32_t kDefaultChangeLimit = 100;

// The versionstamp of counter n: n big-endian, then 00 00.
kvs::Versionstamp versionstamp_of_counter(std::uint64_t n);

Result<std::vector<VersionedChanges>> change_feed_read(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                                       std::optional<std::string_view> tb, const sql::ShowSince& since,
                                                       std::optional<std::uint32_t> limit);

}  // namespace tolvane::cf
