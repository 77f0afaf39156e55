// The store step: the record's current value written under its record key. An unchanged record
// costs one comparison and writes nothing; a table defined with DROP keeps no records. CREATE
// writes only an absent key, so creating a stored record is RecordExists, also when the new
// content equals the stored one (CREATE always tries the write); the other kinds overwrite
// without reading. A record whose stored form, or what it holds in memory, passes the record's
// share of the budget its statement runs under (engine/cnf/value_budget.h) is refused here,
// naming the record and the budget's setting, before anything of it is written: past that share
// some road could store it that another cannot read, update or export.
// The lock is held only around building the key and the write.
#include <string>
#include <string_view>

#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/key/thing.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/built_size.h"

namespace tolvane::doc {
namespace {

// The budget is named by its setting, or as the statement's own where one smaller than the
// process's holds it.
EngineError record_too_large(const sql::Thing& id, std::uint64_t limit, std::uint64_t budget) {
  return EngineError(err::RecordTooLarge{sql::display(id), limit, budget, std::string(cnf::value_budget_setting(budget))});
}

}  // namespace

Result<void> Document::store(const Frame& frame, const Stm& stm) {
  const dbs::Options& opt = frame.opt();
  kvs::SharedTransaction& txn = frame.txn();
  if (!changed() && !stm.is_create()) return {};
  if (!id) return fail(err::Unreachable{"the store step met a value without a record id"});
  const auto tb = TRY(table_def(opt, txn));
  if (tb->drop) return {};
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  // A record that takes in itself ("SET a = $this, b = $this") doubles with every write, whatever
  // the statement returns: what is written is measured against the record's share of the budget,
  // by its stored form, which the write makes anyway, and by what it holds in memory once read
  // (many small values take far more there than stored).
  const std::uint64_t budget = cnf::statement_value_budget();
  const std::uint64_t limit = cnf::record_size_limit(budget);
  const auto val = TRY(sql::stored::document_to_stored_bytes(current.value()));
  if (val.size() > limit || sql::held_size_up_to(current.value(), limit) > limit) {
    return fail(record_too_large(*id, limit, budget));
  }
  auto g = TRY(txn.lock(frame.ctx().cancellation()));
  kvs::Key made;
  if (!read_key) made = TRY(key::thing_key_new(ns, db, id->tb, id->id).encode());
  const kvs::KeyRef key = read_key ? kvs::KeyRef(*read_key) : kvs::KeyRef(made);
  if (!stm.is_create()) return g->set(key, val);
  auto put = g->put_new(key::KeyCategory::Thing, key, val);
  if (!put && put.error().is<err::TxKeyAlreadyExistsCategory>()) return fail(err::RecordExists{sql::display(*id)});
  return put;
}

}  // namespace tolvane::doc
