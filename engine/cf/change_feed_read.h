// Reading a database's change feed back: from a versionstamp (its counter) or from the latest
// second recorded at or before a time, in versionstamp order, optionally for one table only.
//
// At most `limit` entries (100 when none is given) are read in one scan, counted before the table
// filter, so a filtered read may hold fewer although more follow. Consecutive entries of one
// versionstamp form one VersionedChanges, their tables in key (name) order. A time with no
// recorded second at or before it is Internal "no versionstamp associated to this timestamp
// exists yet"; an entry that does not decode is Internal with the decoder's text (the engine
// wrote it, so the store is damaged), and nothing is skipped.
//
// A reader held to a value budget (`budget`, a statement's) holds a change set whole or not at all:
// a set whose stored bytes pass a record's share of that budget (cnf::record_size_limit), or whose
// decoding is refused memory while no earlier set is held, is ChangeSetTooLarge, naming its
// versionstamp and the counter after it, from which SINCE reads on past it. Memory refused while
// earlier sets are held is the budget's own refusal (a smaller LIMIT reads them). Entries are read
// as they stand: a commit that an earlier build wrote as several entries under consecutive
// versionstamps reads back as several sets, since nothing in them tells one commit's parts from
// commits of their own.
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
                                                       std::optional<std::uint32_t> limit,
                                                       std::optional<std::uint64_t> budget);

}  // namespace tolvane::cf
