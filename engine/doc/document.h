// Document: one record on its way through the per-record pipeline of a data statement.
//
//   initial  the record as it was before this statement (NONE when it was not stored)
//   current  the record as this statement leaves it; the steps change only this version
//   work     what the iterator handed over besides the record: nothing, an INSERT row, or the
//            two ends of a RELATE edge
//   id       the record id the record was produced under; none for a plain value
//
// Both versions start as borrowed views of the record's value (copy on first write): the first
// step that changes `current` makes it the document's own copy, so a SELECT or an unchanged record
// is never copied. The document borrows the record it was built from, which must outlive it.
//
// The steps are members, one family per file (allow/check, alter, reset, store, erase, purge,
// pluck, ...); the sequence of each statement kind is in sequences.cpp. Each step takes the
// statement's frame (context, options, shared transaction; no current document: a step that
// evaluates against the record makes its own) and the statement, and answers success (or, for
// pluck, the output) or an EngineError; Ignore drops the record silently. A step locks the
// transaction only around its own storage calls and never across an evaluation.
//
// Threads: a document is owned by the one task that processes its record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/dbs/iterable.h"
#include "engine/dbs/notification_sink.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"
#include "engine/eval/current_doc.h"
#include "engine/kvs/cache_entry.h"
#include "engine/kvs/definition_handles.h"
#include "engine/kvs/fwd.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/thing.h"

namespace tolvane::doc {

// One version of the record: its value (borrowed until first changed), and what the iterator told
// about where it came from.
class DocumentVersion {
 public:
  // `rid` is borrowed like the value: the record it comes from outlives the version.
  DocumentVersion(const sql::Value& value, const std::optional<sql::Thing>& rid, std::optional<std::uint64_t> doc_id,
                  std::optional<std::uint16_t> ir)
      : value_(&value), rid_(&rid), doc_id(doc_id), ir(ir) {}

  const sql::Value& value() const {
    if (const auto* p = std::get_if<const sql::Value*>(&value_)) return **p;
    return std::get<sql::Value>(value_);
  }
  // The value to change: the first call makes the owned copy. Each call (and each set_value)
  // gives the version a new stamp, so whatever was judged of the value before is judged again: a
  // change through a reference taken earlier must take value_mut() again.
  sql::Value& value_mut() {
    stamp_ = next_stamp();
    if (const auto* p = std::get_if<const sql::Value*>(&value_)) value_ = sql::Value(**p);
    return std::get<sql::Value>(value_);
  }
  void set_value(sql::Value v) {
    stamp_ = next_stamp();
    value_ = std::move(v);
  }
  bool is_owned() const { return value_.index() == 1; }
  // Equal stamps: the same value, unchanged in between (stamps are unique in the process).
  std::uint64_t stamp() const { return stamp_; }

  // The version as evaluation sees it (borrowed: the version must outlive the view).
  eval::CurrentDoc cursor() const {
    auto d = eval::CurrentDoc::borrowed(value(), *rid_);
    d.ir = ir;
    d.doc_id = doc_id;
    return d;
  }

 private:
  static std::uint64_t next_stamp();

  std::variant<const sql::Value*, sql::Value> value_;
  const std::optional<sql::Thing>* rid_;
  std::uint64_t stamp_ = next_stamp();

 public:
  std::optional<std::uint64_t> doc_id;
  std::optional<std::uint16_t> ir;
};

namespace arms::work {
struct Normal {
  bool operator==(const Normal&) const = default;
};
struct Insert {
  sql::Value row;
  bool operator==(const Insert&) const = default;
};
struct Relate {
  sql::Thing from;
  sql::Thing with;
  bool operator==(const Relate&) const = default;
};
}  // namespace arms::work

struct DocumentWork : std::variant<arms::work::Normal, arms::work::Insert, arms::work::Relate> {
  using Normal = arms::work::Normal;
  using Insert = arms::work::Insert;
  using Relate = arms::work::Relate;
  using variant::variant;
};

class Document {
 public:
  using Frame = dbs::Frame;
  using Opt = dbs::Options;
  using Txn = kvs::SharedTransaction;
  using Stm = dbs::IterationStatement;

  // A document over `record`, which it borrows: both versions view the record's value. An INSERT
  // row is moved out of the record into `work`, so the row is held once.
  explicit Document(dbs::ProcessedRecord& record);

  // Runs the sequence of the statement's kind over one record, with the one retry an INSERT that
  // meets another record in a unique index asks for. The answer is the record's output, Ignore, or
  // the first error.
  static Result<sql::Value> process(const Frame& frame, const Stm& stm, dbs::ProcessedRecord&& record);

  // ---- tests ----
  bool is_new() const;   // the record was not stored before this statement
  bool changed() const;  // current would not be stored as initial is (sql::document_changed)

  // ---- definitions of the record's table (need `id` and a selected namespace and database) ----
  // Created with its namespace and database on first use unless the options are strict; creating
  // needs the right to edit tables at database level.
  Result<kvs::SharedDef<sql::DefineTableStatement>> table_def(const Opt& opt, Txn& txn) const;
  // The table's definition as the transaction's cache answers it (the caller holds the lock; not
  // defined: TbNotFound, nothing created). The cache keeps the answer for the later steps and
  // records while it has replaced, removed and cleared nothing since (kvs::catalogue::table_cached).
  Result<kvs::SharedDef<sql::DefineTableStatement>> cached_table(kvs::Transaction& tx, std::string_view ns,
                                                                 std::string_view db) const;
  // The table's fields, indexes, events, views and live queries as kvs::catalogue::table_lists
  // answers them (the caller holds the lock), kept by the cache for the later steps and records
  // while it shares its store's: there the answer cannot change.
  std::optional<kvs::SharedDef<kvs::TableLists>> table_lists(kvs::Transaction& tx, std::string_view ns,
                                                             std::string_view db) const;
  Result<kvs::SharedDefs<sql::DefineTableStatement>> foreign_table_defs(const Opt& opt, Txn& txn) const;
  Result<kvs::SharedDefs<sql::DefineFieldStatement>> field_defs(const Opt& opt, Txn& txn) const;
  Result<kvs::SharedDefs<sql::DefineIndexStatement>> index_defs(const Opt& opt, Txn& txn) const;

  // ---- the sequences (sequences.cpp) ----
  Result<sql::Value> select(const Frame& frame, const Stm& stm);
  Result<sql::Value> create(const Frame& frame, const Stm& stm);
  Result<sql::Value> update(const Frame& frame, const Stm& stm);
  Result<sql::Value> relate(const Frame& frame, const Stm& stm);
  Result<sql::Value> delete_(const Frame& frame, const Stm& stm);
  Result<sql::Value> insert(const Frame& frame, const Stm& stm);
  Result<sql::Value> insert_new(const Frame& frame, const Stm& stm);
  Result<sql::Value> insert_existing(const Frame& frame, const Stm& stm);

  // ---- the steps ----
  Result<void> empty(const Frame& frame, const Stm& stm);  // SELECT of a missing record
  Result<void> check(const Frame& frame, const Stm& stm);  // WHERE
  Result<void> allow(const Frame& frame, const Stm& stm);  // table permissions
  // The table's select permission over one version of the record, judged as the permission step
  // judges (Ignore when refused); nothing is judged for a plain value or while viewing is granted.
  Result<void> selectable(const Frame& frame, const DocumentVersion& version) const;
  Result<void> merge(const Frame& frame, const Stm& stm);  // INSERT row
  Result<void> alter(const Frame& frame, const Stm& stm);  // data clause
  Result<void> field(const Frame& frame, const Stm& stm);
  Result<void> reset(const Frame& frame, const Stm& stm);
  Result<void> clean(const Frame& frame, const Stm& stm);
  Result<void> edges(const Frame& frame, const Stm& stm);
  Result<void> store(const Frame& frame, const Stm& stm);
  Result<void> index(const Frame& frame, const Stm& stm);
  // Takes back the entries the index step wrote for a new record that will not be stored.
  Result<void> unindex(const Frame& frame);
  Result<void> table(const Frame& frame, const Stm& stm);
  Result<void> lives(const Frame& frame, const Stm& stm);
  Result<void> changefeeds(const Frame& frame, const Stm& stm);
  Result<void> event(const Frame& frame, const Stm& stm);
  Result<void> erase(const Frame& frame, const Stm& stm);
  Result<void> purge(const Frame& frame, const Stm& stm);
  Result<sql::Value> pluck(const Frame& frame, const Stm& stm);
  // pluck of a SELECT of `*` over a record that evaluates to itself.
  Result<sql::Value> pluck_record(const Frame& frame, const sql::SelectStatement& s);
  // RETURN DIFF: the operations from `before` to `after` as their value; DiffTooLarge when making
  // them passes what the statement may hold.
  Result<sql::Value> diff_output(const Frame& frame, const sql::Value& before, const sql::Value& after) const;

  // ---- live queries (lives.cpp) ----
  // The live queries on the record's table, in id order, through the transaction's cache.
  Result<kvs::SharedDefs<sql::LiveStatement>> live_queries(const Opt& opt, Txn& txn) const;
  // Judges the change for each listed live query under its own session and authentication and
  // sends a notification to each local one that may see it. `deleting`: the record was deleted
  // (judged as it was before); otherwise a new record is a creation, any other an update. A
  // live query whose evaluations fail is skipped with a warning; a closed channel is Channel.
  Result<void> check_lqs_and_send_notifications(const Opt& opt, bool deleting, Txn& txn,
                                                const std::vector<const sql::LiveStatement*>& lives,
                                                dbs::NotificationSink sender) const;
  // The definitions a live query is judged by, read once through the writer's transaction (so a
  // definition the writer made is in force), while its expressions run in a read-only one.
  struct LiveDefs {
    Result<kvs::SharedDef<sql::DefineTableStatement>> table;
    Result<kvs::SharedDefs<sql::DefineFieldStatement>> fields;
  };
  // The table's select permission for the live query's owner (Ignore when refused), then its
  // WHERE clause over the record as the owner may read it (Ignore when it does not hold), in the
  // live query's frame.
  Result<void> lq_may_view(const Frame& live, const LiveDefs& defs) const;
  Result<void> lq_condition_holds(const Frame& live, const sql::LiveStatement& lq) const;
  // The record before the change as the live query's owner may read it ($before, and the base
  // of a DIFF): NONE when the table's select permission refused the owner that version, so a
  // record that only now comes into its view tells nothing of what it held before.
  Result<eval::CurrentDoc> lq_before(const Frame& live, const LiveDefs& defs) const;
  // What a notification carries: the record before a deletion; otherwise the live query's
  // projection of the record, or the changes from initial to current for a DIFF live query.
  // Fields the owner may not read and the edge marker are removed.
  Result<sql::Value> lq_output(const Frame& live, const LiveDefs& defs, const sql::LiveStatement& lq,
                               bool deleting) const;

  // The version as the session may read it: a copy without the fields whose select permission
  // refuses them (judged against the version), or a view of the version itself when none is
  // refused or permissions do not apply. Every expression the session wrote (conditions,
  // projections, data clauses, RETURN) runs over this, never over the stored record.
  Result<eval::CurrentDoc> readable(const Frame& frame, const DocumentVersion& version) const;
  Result<eval::CurrentDoc> readable(const Frame& frame, const kvs::SharedDefs<sql::DefineFieldStatement>& defs,
                                    const DocumentVersion& version) const;
  // The places of `out` whose field select permission refuses them, judged against `judged`,
  // while permissions apply for viewing under the frame's options; removed by
  // hide_unreadable_fields.
  Result<std::vector<sql::Idiom>> unreadable_paths(const Frame& frame,
                                                   const kvs::SharedDefs<sql::DefineFieldStatement>& defs,
                                                   const DocumentVersion& judged, const sql::Value& out) const;
  Result<void> hide_unreadable_fields(const Frame& frame, const DocumentVersion& judged, sql::Value& out) const;
  // Whether a field's select permission may hide a part of a record (none but FULL ones).
  static bool any_field_restricted(const kvs::SharedDefs<sql::DefineFieldStatement>& defs);
  Result<void> hide_unreadable_fields(const Frame& frame, const kvs::SharedDefs<sql::DefineFieldStatement>& defs,
                                      const DocumentVersion& judged, sql::Value& out) const;

  DocumentVersion initial;
  DocumentVersion current;
  DocumentWork work;
  // Borrowed from the record, like the versions' values: the record outlives the document.
  const std::optional<sql::Thing>& id;
  // The record key of `id` as the scan read it, where it did (dbs::ProcessedRecord::key).
  const std::optional<kvs::Key>& read_key;
  // The record's value when its owner gives it up after this document: the output step may move
  // it into the output instead of copying it, while `current` still views it.
  sql::Value* spare = nullptr;

 private:
  // What changed() answered, for the versions' stamps then: the steps after the data clause ask it
  // again and again of versions nothing changes any more.
  struct KeptChange {
    std::uint64_t initial;
    std::uint64_t current;
    bool changed;
  };
  mutable std::optional<KeptChange> kept_change_;

  // The indexes the index step visits for this record (null: none).
  Result<kvs::SharedDefs<sql::DefineIndexStatement>> index_step_defs(const Frame& frame) const;
};

}  // namespace tolvane::doc
