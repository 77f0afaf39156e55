#include "engine/cf/change_feed_writer.h"

#include <utility>

#include "engine/cf/table_mutations_codec.h"
#include "engine/key/change.h"
#include "engine/key/database.h"
#include "engine/kvs/change_feed_buffer.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/stored/revision_error.h"

namespace tolvane::cf {

Result<void> record_table_mutation(kvs::Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                   const TableMutation& mutation) {
  auto bytes = table_mutation_encode(mutation);
  // Only a value nested past the codec's depth reaches here; it is refused rather than lost.
  if (!bytes) return fail(err::Internal{sql::stored::to_engine_error(std::move(bytes).error()).to_string()});
  return tx.record_change_feed_mutation(ns, db, tb, std::move(*bytes));
}

Result<void> record_record_change(kvs::Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                  const sql::Thing& id, const sql::Value* previous, const sql::Value& current) {
  auto bytes = record_set_encode(id, previous, current);
  if (!bytes) return fail(err::Internal{sql::stored::to_engine_error(std::move(bytes).error()).to_string()});
  return tx.record_change_feed_mutation(ns, db, tb, std::move(*bytes));
}

Result<void> write_change_feeds(kvs::Transaction& tx) {
  // Read where the buffer holds them, never copied: the writes below reach the store alone, and
  // only a change recorded by a document step adds to the buffer.
  for (const kvs::ChangeFeedEntry& e : tx.change_feeds().entries()) {
    if (tx.is_done()) return fail(err::TxFinished{});
    if (!tx.is_writable()) return fail(err::TxReadonly{});
    const kvs::Key counter = TRY((key::DatabaseVersionstamp{e.ns, e.db}.encode()));
    kvs::Key key = TRY(key::change_key_prefix(e.ns, e.db));
    const kvs::Key suffix = TRY(key::change_key_table_suffix(e.tb));
    const kvs::Versionstamp vs = TRY(tx.next_versionstamp(counter));
    key.insert(key.end(), vs.begin(), vs.end());
    key.insert(key.end(), suffix.begin(), suffix.end());
    // The entry's value is the transaction's pending write, as the buffer it is joined from is:
    // made outside the statement's account, so a commit is charged the same whether its tables
    // keep a feed or not.
    const rt::OutsideAccount outside;
    TRY(tx.set(key, table_mutations_join(e.tb, e.mutations)));
  }
  return {};
}

}  // namespace tolvane::cf
