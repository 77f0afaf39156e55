#include "engine/cf/change_feed_writer.h"

#include <cstddef>
#include <span>
#include <utility>

#include "engine/cf/table_mutations_codec.h"
#include "engine/cnf/value_budget.h"
#include "engine/key/change.h"
#include "engine/key/database.h"
#include "engine/kvs/change_feed_buffer.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/stored/revision_error.h"

namespace tolvane::cf {

namespace {

// A table's changes of one commit go into entries of about this many bytes each (one change at
// least), under consecutive versionstamps: a reader decodes an entry whole, and a commit of many
// large records in one entry would be refused to every read that reaches it. A sixteenth of the
// least value budget, and the same at any budget, so that a store's feed does not depend on the
// budget it was written under.
constexpr std::size_t kEntryBytes = cnf::kValueBudgetLeast / 16;

}  // namespace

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
    const kvs::Key prefix = TRY(key::change_key_prefix(e.ns, e.db));
    const kvs::Key suffix = TRY(key::change_key_table_suffix(e.tb));
    const std::span<const kvs::Val> all(e.mutations);
    std::size_t first = 0;
    while (first < all.size()) {
      std::size_t last = first;
      std::size_t bytes = 0;
      while (last < all.size() && (last == first || bytes < kEntryBytes)) bytes += all[last++].size();
      const kvs::Versionstamp vs = TRY(tx.next_versionstamp(counter));
      kvs::Key key = prefix;
      key.insert(key.end(), vs.begin(), vs.end());
      key.insert(key.end(), suffix.begin(), suffix.end());
      TRY(tx.set(key, table_mutations_join(e.tb, all.subspan(first, last - first))));
      first = last;
    }
  }
  return {};
}

}  // namespace tolvane::cf
