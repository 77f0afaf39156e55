// The change-feed writer: records the changes of a transaction under change feeds, and writes
// them at commit.
//
// At commit every (namespace, database, table) changed in the transaction becomes one entry
//   Cf := D "#" vs "*" tb 0x00  ->  the table's TableMutations (table_mutations_codec.h)
// under the next versionstamp of its database (D "!vs"), so tables of one database changed in one
// transaction take consecutive counters, and a table's changes of one commit, however many, stand
// in one entry: a reader of the feed sees where each commit's changes to a table end. A reader
// that cannot hold an entry is refused it by name (change_feed_read.h). Nothing is written when
// nothing was recorded, not even a counter. The first failure ends the writing; what was written
// stays in the uncommitted transaction, which the caller then does not commit.
// Functions over a caller-locked transaction; no locks of their own.
#pragma once

#include <string_view>

#include "engine/cf/table_mutation.h"
#include "engine/err/result.h"
#include "engine/kvs/fwd.h"

namespace tolvane::cf {

Result<void> record_table_mutation(kvs::Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                   const TableMutation& mutation);
// A record's new value (with its previous one where given) recorded as record_table_mutation
// records its RecordSet (RecordSetWithPrevious), read where the values are.
Result<void> record_record_change(kvs::Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                  const sql::Thing& id, const sql::Value* previous, const sql::Value& current);

Result<void> write_change_feeds(kvs::Transaction& tx);

}  // namespace tolvane::cf
