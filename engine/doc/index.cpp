// The index step: the plain and unique index entries of the record's table follow its change.
// For each index the column values are computed on the record as found and as changed; when they
// differ (or DEFINE INDEX forces the rewrite) the old entries are removed and the new ones written.
// A unique entry held by another record fails the step with IndexExists (IndexExistsHidden for a
// session that may not read the index's fields). A full-text index opens
// for writing, indexes the new values (or removes the deleted record's document) and writes its
// changed structures back; an MTREE index moves the record's vectors likewise. In a rebuild
// (DEFINE INDEX) those two stay open across the records and are written back once at its end
// (idx/rebuild_writers.h); a full-text index stays open across the records of a write statement
// too, written back when the statement ends (idx/statement_writers.h says what reads it earlier).
//
// The transaction lock is held only around the storage calls, never across evaluation.
//
// A new INSERT row that meets another record in a unique index is retried on that record; before
// it is, unindex takes back what this step wrote for the abandoned id.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/forced_definition.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/eval/compute.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/index_entry.h"
#include "engine/idx/mtree_handle.h"
#include "engine/idx/readable_index.h"
#include "engine/idx/rebuild_writers.h"
#include "engine/idx/unique_equal_holder.h"
#include "engine/idx/value_combinations.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::doc {
namespace {

using ColumnValues = std::optional<std::vector<sql::Value>>;

// Entries are kept by what would be stored: a number turned into an equal one of another kind has
// its entry keyed anew, as the record holding it now is.
bool index_step_same(std::span<const sql::Value> a, std::span<const sql::Value> b) {
  return std::ranges::equal(a, b, sql::value_same);
}
bool index_step_same(const ColumnValues& a, const ColumnValues& b) {
  if (!a || !b) return !a && !b;
  return index_step_same(std::span<const sql::Value>(*a), std::span<const sql::Value>(*b));
}

Result<ColumnValues> index_step_columns(const dbs::Frame& frame, const sql::DefineIndexStatement& ix,
                                        const DocumentVersion& version) {
  const sql::Value& record = version.value();
  if (std::holds_alternative<sql::Value::None>(record.variant()) ||
      std::holds_alternative<sql::Value::Null>(record.variant()))
    return std::nullopt;
  const eval::CurrentDoc doc = version.cursor();
  // Computed without permissions: an entry holds the same whoever writes the record, and a path
  // through a link reads the linked record whole (readable_index.h says who may use it).
  const dbs::Options unchecked = frame.opt().with_perms(false);
  const dbs::Frame inner = frame.with(unchecked).with_doc(&doc);
  std::vector<sql::Value> out;
  out.reserve(ix.cols.idioms.size());
  for (const sql::Idiom& col : ix.cols.idioms) out.push_back(TRY(eval::compute(col, inner)));
  return out;
}

// One record's values of a plain or unique index's columns. An index of one column whose path is
// fields through objects, reaching no list, reads that value where it lies in the record, as
// computing the path would give it: a large field is indexed without being copied. Any other is
// computed.
struct EntryValues {
  const sql::Value* in_place = nullptr;  // the one column's value, in the record
  std::vector<sql::Value> computed;      // else each column's value
  std::span<const sql::Value> values() const {
    return in_place != nullptr ? std::span<const sql::Value>(in_place, 1) : std::span<const sql::Value>(computed);
  }
};
using EntryColumns = std::optional<EntryValues>;

// The value the one column `col` names in `record`, where it is: null where its path is not fields
// through objects, or what it reaches is a list (whose elements are entries of their own) or a
// value computing the path would evaluate (no plain data).
const sql::Value* index_step_in_place(const dbs::Frame& frame, const sql::Value& record, const sql::Idiom& col) {
  static const sql::Value kNone;
  if (col.parts.empty()) return nullptr;
  const sql::Value* at = &record;
  for (const sql::Part& part : col.parts) {
    const auto* field = std::get_if<sql::Part::Field>(&part);
    const auto* object = std::get_if<sql::Object>(&at->variant());
    if (field == nullptr || object == nullptr) return nullptr;
    auto entry = object->entries.find(field->name.value);
    if (entry == object->entries.end()) return &kNone;
    at = &entry->second;
  }
  if (std::holds_alternative<sql::Array>(at->variant()) || !eval::computes_to_itself(*at, frame.opt())) return nullptr;
  return at;
}

Result<EntryColumns> index_step_entry_columns(const dbs::Frame& frame, const sql::DefineIndexStatement& ix,
                                              const DocumentVersion& version) {
  const sql::Value& record = version.value();
  if (std::holds_alternative<sql::Value::None>(record.variant()) ||
      std::holds_alternative<sql::Value::Null>(record.variant()))
    return std::nullopt;
  EntryValues out;
  if (ix.cols.idioms.size() == 1) out.in_place = index_step_in_place(frame, record, ix.cols.idioms.front());
  if (out.in_place == nullptr) out.computed = std::move(*TRY(index_step_columns(frame, ix, version)));
  return out;
}

bool index_step_all_null(std::span<const sql::Value> fd) {
  for (const sql::Value& v : fd)
    if (!std::holds_alternative<sql::Value::None>(v.variant()) &&
        !std::holds_alternative<sql::Value::Null>(v.variant()))
      return false;
  return true;
}

// Calls `each` with every value array `values` holds an entry for (idx/value_combinations.h).
template <class Each>
Result<void> index_step_each_entry(const sql::DefineIndexStatement& ix, EntryValues values, Each each) {
  if (values.in_place != nullptr) return each(values.values());
  idx::ValueCombinations walk(std::move(values.computed), ix.cols);
  while (auto fd = walk.next()) TRY(each(std::span<const sql::Value>(*fd)));
  return {};
}

// Removes the entries of `old_values` and writes those of `new_values` for record `rid`;
// `old_stored`: the old values are those of the record as stored.
Result<void> index_step_update(const dbs::Frame& frame, const sql::DefineIndexStatement& ix, const sql::Thing& rid,
                               EntryColumns old_values, bool old_stored, EntryColumns new_values) {
  const bool unique = std::holds_alternative<sql::Index::Uniq>(ix.index);
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  const sql::Id* id = unique ? nullptr : &rid.id;
  const kvs::Val own = TRY(idx::index_entry_value(rid));
  auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
  if (old_values) {
    // A plain entry's key holds the record's id, and a value read where it lies in the stored
    // record is the one the entry was written for when the record was stored: the entry is there,
    // the record's own, and goes without being read first. A unique entry may be another record's,
    // a computed value (through a link, say) may have moved since its entry was written, and the
    // entries of a record never stored may not all have been written.
    const bool own_entry = !unique && old_stored && old_values->in_place != nullptr;
    TRY(index_step_each_entry(ix, std::move(*old_values), [&](std::span<const sql::Value> fd) -> Result<void> {
      const kvs::Key k = TRY(idx::index_entry_key(ns, db, ix, fd, id));
      if (own_entry) return g->del(k);
      // An entry that is gone, or held by another record, is not ours to remove.
      auto removed = g->delete_if(k, kvs::ValRef(own));
      if (!removed && !removed.error().is<err::TxConditionNotMet>()) return removed;
      return {};
    }));
  }
  if (new_values) {
    auto conflict = [&](const sql::Thing& holder, std::span<const sql::Value> fd) {
      return idx::index_exists_error(holder, ix, std::vector<sql::Value>(fd.begin(), fd.end()));
    };
    TRY(index_step_each_entry(ix, std::move(*new_values), [&](std::span<const sql::Value> fd) -> Result<void> {
      if (unique && index_step_all_null(fd)) return {};
      if (unique) {
        // An equal value may lie under another key: a number of another kind, a decimal of another
        // scale, a regular expression beside the texts it matches.
        const idx::IndexPlace at{ns, db, ix};
        if (auto holder = TRY(idx::unique_equal_holder(*g, at, fd, rid))) return fail(conflict(*holder, fd));
      }
      const kvs::Key k = TRY(idx::index_entry_key(ns, db, ix, fd, id));
      auto put = g->put_if(k, own, std::nullopt);
      if (put) return {};
      auto held = TRY(g->get(k));
      if (!held) return put;  // the write failed for another reason than a present entry
      const sql::Thing holder = TRY(idx::index_entry_thing(*held));
      // The same record meeting its own entry (an array repeating an element) is no conflict.
      if (holder == rid) return {};
      return fail(conflict(holder, fd));
    }));
  }
  return {};
}

// The full-text step: the new values replace what the index held for the record; without new
// values (a deleted record) its document goes. `old_values`, when given, are what the index took
// of the record before: the terms they share with the new ones, as often, keep their postings
// untouched. A rebuild's records share one writer (`carried`), finished once after the last of
// them; so do the records a statement writes (the context's writers, written out at its end or
// before anything reads the index). A write outside both opens and finishes its own.
Result<void> index_step_full_text(const dbs::Frame& frame, const sql::DefineIndexStatement& ix,
                                  const sql::SearchParams& params, const sql::Thing& rid, ColumnValues old_values,
                                  ColumnValues new_values, idx::RebuildWriters* carried) {
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  kvs::SharedTransaction& txn = frame.txn();
  const rt::Cancellation& cancel = frame.ctx().cancellation();
  auto open = [&]() {
    return idx::FullTextIndex::open(*frame.ctx().index_stores(), txn, cancel, key::index_key_names_new(ns, db, ix),
                                    params, idx::TreeStoreMode::Write);
  };
  auto step = [&](idx::FullTextIndex& index) -> Result<void> {
    if (new_values) return index.index_document(txn, cancel, rid, std::move(*new_values), std::move(old_values));
    return index.remove_document(txn, cancel, rid);
  };
  if (carried == nullptr) carried = frame.ctx().statement_writers();
  if (carried == nullptr || !carried->carries(txn)) {
    auto index = TRY(open());
    TRY(step(index));
    return index.finish(txn, cancel);
  }
  const std::string kept_as = idx::RebuildWriters::identity(ns, db, ix.what.value, ix.name.value);
  // Kept from an earlier statement of the block, they are held: its reads must not write them out.
  TRY(carried->take_back(txn, cancel));
  idx::RebuildWriters::StepGuard guard(*carried);
  idx::FullTextIndex* index = carried->full_text(kept_as);
  if (index == nullptr) index = &carried->keep(txn, kept_as, TRY(open()));
  TRY(step(*index));
  guard.done();
  return carried->write_out_near_budget(txn, cancel);
}

// An MTREE index: the record's old vectors leave the tree, its new ones join it, all under the
// statement's transaction, locked for the whole step. A rebuild's records share one writer, and
// so do a statement's, as for a full-text index: the tree's path and its doc-id nodes are then
// loaded once and written once, not once per record.
Result<void> index_step_mtree(const dbs::Frame& frame, const sql::DefineIndexStatement& ix,
                              const sql::MTreeParams& params, const sql::Thing& rid, const ColumnValues& old_values,
                              const ColumnValues& new_values, idx::RebuildWriters* carried) {
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  kvs::SharedTransaction& txn = frame.txn();
  const rt::Cancellation& cancel = frame.ctx().cancellation();
  auto g = TRY(txn.lock(cancel));
  kvs::Transaction& tx = *g;
  auto open = [&]() {
    return idx::MTreeHandle::open(*frame.ctx().index_stores(), tx, key::index_key_names_new(ns, db, ix), params,
                                  idx::TreeStoreMode::Write);
  };
  auto step = [&](idx::MTreeHandle& index) -> Result<void> {
    if (old_values) TRY(index.remove_record(tx, rid, *old_values));
    if (new_values) TRY(index.add_record(tx, rid, *new_values));
    return {};
  };
  if (carried == nullptr) carried = frame.ctx().statement_writers();
  if (carried == nullptr || !carried->carries(txn)) {
    auto index = TRY(open());
    TRY(step(index));
    return index.finish(tx);
  }
  const std::string kept_as = idx::RebuildWriters::identity(ns, db, ix.what.value, ix.name.value);
  carried->take_back(tx);
  idx::RebuildWriters::StepGuard guard(*carried);
  idx::MTreeHandle* index = carried->mtree(kept_as);
  if (index == nullptr) index = &carried->keep(txn, kept_as, TRY(open()));
  TRY(step(*index));
  guard.done();
  g.unlock();
  return carried->write_out_near_budget(txn, cancel);
}

bool index_step_plain(const sql::DefineIndexStatement& ix) {
  return !std::holds_alternative<sql::SearchParams>(ix.index) && !std::holds_alternative<sql::MTreeParams>(ix.index);
}

// One index's change for one record: the one version and the other of a record as the step sees
// them (none for a record created or deleted); unchanged values change nothing unless `forced`.
// `old_stored`: the old version is the record as stored.
Result<void> index_step_change(const dbs::Frame& frame, const sql::DefineIndexStatement& ix, const sql::Thing& rid,
                               const DocumentVersion* old_version, bool old_stored,
                               const DocumentVersion* new_version, bool forced, idx::RebuildWriters* carried) {
  if (index_step_plain(ix)) {
    EntryColumns old_values = old_version ? TRY(index_step_entry_columns(frame, ix, *old_version)) : std::nullopt;
    EntryColumns new_values = new_version ? TRY(index_step_entry_columns(frame, ix, *new_version)) : std::nullopt;
    const bool same = old_values && new_values ? index_step_same(old_values->values(), new_values->values())
                                               : !old_values && !new_values;
    if (!forced && same) return {};
    return index_step_update(frame, ix, rid, std::move(old_values), old_stored, std::move(new_values));
  }
  ColumnValues old_values = old_version ? TRY(index_step_columns(frame, ix, *old_version)) : std::nullopt;
  ColumnValues new_values = new_version ? TRY(index_step_columns(frame, ix, *new_version)) : std::nullopt;
  if (!forced && index_step_same(old_values, new_values)) return {};
  if (const auto* params = std::get_if<sql::SearchParams>(&ix.index)) {
    // A forced step (a rebuild) sets every posting: what the index holds may not be what the old
    // values give.
    ColumnValues previous = forced ? std::nullopt : std::move(old_values);
    return index_step_full_text(frame, ix, *params, rid, std::move(previous), std::move(new_values), carried);
  }
  return index_step_mtree(frame, ix, std::get<sql::MTreeParams>(ix.index), rid, old_values, new_values, carried);
}

// A unique conflict as the session may be told it: a session that may not read what the index
// reads learns that the value is taken, not the value nor the record holding it. Nor is a new
// INSERT row retried on the holder for it, which would answer the holder. A write made without
// permission checks (an event's) keeps the conflict whole, so an INSERT there may still become an
// update of the holder; where its error leaves for the session's statement it is judged for that
// session (idx::unique_conflict_for_session).
Result<EngineError> index_step_conflict_for_session(const dbs::Frame& frame, const sql::DefineIndexStatement& ix,
                                                    EngineError e) {
  const auto* conflict = e.get_if<err::IndexExists>();
  if (conflict == nullptr) return e;
  if (TRY(idx::index_readable(frame, ix))) return e;
  return EngineError(err::IndexExistsHidden{conflict->index});
}

}  // namespace

Result<kvs::SharedDefs<sql::DefineIndexStatement>> Document::index_step_defs(const Frame& frame) const {
  const dbs::Options& opt = frame.opt();
  kvs::SharedTransaction& txn = frame.txn();
  // An import keeps the indexes too: a dump holds the records but no index entries, so a record
  // it restores without its entries would be missing from every indexed answer.
  if (!id) return nullptr;
  const auto* forced = std::get_if<dbs::Force::Index>(&opt.force());
  const bool targeted = forced != nullptr;
  kvs::SharedDefs<sql::DefineIndexStatement> defs;
  if (opt.force().is_all()) {
    defs = TRY(index_defs(opt, txn));
  } else if (targeted && dbs::forced_index_applies(
                              forced->indexes && !forced->indexes->empty() ? &forced->indexes->front() : nullptr, &*id)) {
    defs = forced->indexes;
  } else {
    if (!changed() && !targeted) return nullptr;
    defs = TRY(index_defs(opt, txn));
  }
  // No index, nothing to keep: the table definition is not looked up (nor created) for it.
  if (!defs || defs->empty()) return nullptr;
  const auto tb = TRY(table_def(opt, txn));
  if (tb->drop) return nullptr;
  return defs;
}

Result<void> Document::index(const Frame& frame, const Stm&) {
  const auto defs = TRY(index_step_defs(frame));
  if (!defs) return {};
  const auto* forced = std::get_if<dbs::Force::Index>(&frame.opt().force());
  const bool targeted = forced != nullptr;
  // The rebuild's own indexes share its writers; another table's records open their own.
  idx::RebuildWriters* carried = targeted && defs == forced->indexes ? forced->writers.get() : nullptr;
  for (const sql::DefineIndexStatement& ix : *defs) {
    auto changed = index_step_change(frame, ix, *id, &initial, true, &current, targeted, carried);
    if (!changed) return fail(TRY(index_step_conflict_for_session(frame, ix, std::move(changed).error())));
  }
  return {};
}

Result<void> Document::unindex(const Frame& frame) {
  const auto defs = TRY(index_step_defs(frame));
  if (!defs) return {};
  // The record was never stored, so whatever the index holds for its id came from this step: its
  // new values are taken out as if the record were deleted. Entries of other records stay (a
  // unique entry is removed only while it still names this id), and an index the step did not
  // reach holds nothing to take.
  const sql::Value& written = current.value();
  if (std::holds_alternative<sql::Value::None>(written.variant()) ||
      std::holds_alternative<sql::Value::Null>(written.variant()))
    return {};
  for (const sql::DefineIndexStatement& ix : *defs) {
    TRY(index_step_change(frame, ix, *id, &current, false, nullptr, true, nullptr));
  }
  return {};
}

}  // namespace tolvane::doc
