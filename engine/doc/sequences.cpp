// The step sequence of each statement kind, and the per-record entry with its INSERT retry.
//
//   SELECT  empty allow check pluck
//   CREATE  alter field reset clean allow store index table lives changefeeds event pluck
//   UPDATE  allow check alter field reset clean allow store index table lives changefeeds event pluck
//   RELATE  [allow] alter field reset clean allow edges store index table lives changefeeds event pluck
//   DELETE  allow check erase index purge table lives changefeeds event pluck
//   INSERT  new:      merge field reset clean allow index store table lives changefeeds event pluck
//           existing: allow alter field reset clean allow index store table lives changefeeds event pluck
//
// The table's permission is judged before the condition: a record the session may not reach is
// dropped before anything the session wrote runs on it.
//
// Every writing sequence first refuses a record of a table defined as a view, unless the write is
// the view step's own or an import restores the view's records.
//
// RELATE writes its graph keys only after the permission step that judges the edge as it will be
// stored, so a caller who may not create the edge leaves no keys behind. The bracketed first
// permission step of RELATE and the existing-record path of INSERT are chosen by whether the
// record is present (neither NONE nor NULL) before the first step.
#include <utility>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/processor_reads.h"
#include "engine/doc/document.h"
#include "engine/doc/view_feed.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/value/error_payloads.h"

namespace tolvane::doc {
namespace {

bool present(const sql::Value& v) {
  return !std::holds_alternative<sql::Value::None>(v.variant()) && !std::holds_alternative<sql::Value::Null>(v.variant());
}

// The record of the second pass: the stored value of `thing` in a payload of the first pass's kind.
dbs::ProcessedRecord retry_record(DocumentWork work, sql::Value stored, sql::Thing thing) {
  dbs::RecordValue value;
  if (auto* i = std::get_if<DocumentWork::Insert>(&work)) {
    value = dbs::RecordValue::Merge{std::move(stored), std::move(i->row)};
  } else if (auto* r = std::get_if<DocumentWork::Relate>(&work)) {
    value = dbs::RecordValue::Relate{std::move(r->from), std::move(stored), std::move(r->with)};
  } else {
    value = std::move(stored);
  }
  return dbs::ProcessedRecord::of(std::move(value), std::move(thing));
}

// A write into a view table that the view step did not make. The definition is only looked up:
// a table not defined yet is no view, and is left for the steps to define.
Result<void> refuse_view_write(const dbs::Frame& frame, const Document& doc) {
  const dbs::Options& opt = frame.opt();
  const std::optional<sql::Thing>& id = doc.id;
  if (!id || opt.import() || ViewFeed::feeding(id->tb)) return {};
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  auto def = doc.cached_table(*frame.txn().lock(), ns, db);
  if (!def) {
    if (def.error().is<err::TbNotFound>()) return {};
    return fail(std::move(def).error());
  }
  if ((*def)->view) return fail(err::TableIsView{id->tb});
  return {};
}

Result<sql::Value> run_sequence(Document& doc, const dbs::Frame& frame, const dbs::IterationStatement& stm) {
  switch (stm.kind()) {
    case dbs::IterationKind::Select: return doc.select(frame, stm);
    case dbs::IterationKind::Create: return doc.create(frame, stm);
    case dbs::IterationKind::Update: return doc.update(frame, stm);
    case dbs::IterationKind::Relate: return doc.relate(frame, stm);
    case dbs::IterationKind::Delete: return doc.delete_(frame, stm);
    case dbs::IterationKind::Insert: return doc.insert(frame, stm);
  }
  return fail(err::Unreachable{"a record reached the document pipeline with an unknown statement kind"});
}

}  // namespace

Result<sql::Value> Document::process(const Frame& frame, const Stm& stm, dbs::ProcessedRecord&& record) {
  for (int pass = 0;; ++pass) {
    DocumentWork work;
    sql::Thing thing;
    {
      Document doc(record);
      if (stm.kind() == dbs::IterationKind::Select) doc.spare = std::get_if<sql::Value>(&record.value);
      auto out = run_sequence(doc, frame, stm);
      if (out || !out.error().is<err::RetryWithId>()) return out;
      // Only a unique index naming a record that is not stored can ask twice.
      if (pass > 0) return fail(err::Unreachable{"a record asked to be retried a second time"});
      thing = out.error().get_if<err::RetryWithId>()->thing.get<sql::Thing>();
      work = std::move(doc.work);
    }
    sql::Value stored = TRY(dbs::read_record(frame.opt(), frame.txn(), thing.tb, thing.id));
    record = retry_record(std::move(work), std::move(stored), std::move(thing));
  }
}

#define STEP(name) TRY(name(frame, stm))

Result<sql::Value> Document::select(const Frame& frame, const Stm& stm) {
  STEP(empty);
  STEP(allow);
  STEP(check);
  return pluck(frame, stm);
}

Result<sql::Value> Document::create(const Frame& frame, const Stm& stm) {
  TRY(refuse_view_write(frame, *this));
  STEP(alter);
  STEP(field);
  STEP(reset);
  STEP(clean);
  STEP(allow);
  STEP(store);
  STEP(index);
  STEP(table);
  STEP(lives);
  STEP(changefeeds);
  STEP(event);
  return pluck(frame, stm);
}

Result<sql::Value> Document::update(const Frame& frame, const Stm& stm) {
  TRY(refuse_view_write(frame, *this));
  STEP(allow);
  STEP(check);
  STEP(alter);
  STEP(field);
  STEP(reset);
  STEP(clean);
  STEP(allow);
  STEP(store);
  STEP(index);
  STEP(table);
  STEP(lives);
  STEP(changefeeds);
  STEP(event);
  return pluck(frame, stm);
}

Result<sql::Value> Document::relate(const Frame& frame, const Stm& stm) {
  TRY(refuse_view_write(frame, *this));
  if (present(current.value())) STEP(allow);
  STEP(alter);
  STEP(field);
  STEP(reset);
  STEP(clean);
  STEP(allow);
  STEP(edges);
  STEP(store);
  STEP(index);
  STEP(table);
  STEP(lives);
  STEP(changefeeds);
  STEP(event);
  return pluck(frame, stm);
}

Result<sql::Value> Document::delete_(const Frame& frame, const Stm& stm) {
  TRY(refuse_view_write(frame, *this));
  STEP(allow);
  STEP(check);
  STEP(erase);
  STEP(index);
  STEP(purge);
  STEP(table);
  STEP(lives);
  STEP(changefeeds);
  STEP(event);
  return pluck(frame, stm);
}

Result<sql::Value> Document::insert(const Frame& frame, const Stm& stm) {
  TRY(refuse_view_write(frame, *this));
  if (present(current.value())) return insert_existing(frame, stm);
  return insert_new(frame, stm);
}

Result<sql::Value> Document::insert_new(const Frame& frame, const Stm& stm) {
  STEP(merge);
  STEP(field);
  STEP(reset);
  STEP(clean);
  STEP(allow);
  // A new row that meets a stored record in a unique index becomes an update of that record; the
  // entries already written for the new row's id go first. Only the row's own index step decides
  // it: a conflict met after, by a view's or an event's write, is that write's error, never a
  // record to move the row onto.
  if (auto indexed = index(frame, stm); !indexed) {
    if (const auto* e = indexed.error().get_if<err::IndexExists>()) {
      sql::Thing holder = e->thing.get<sql::Thing>();
      TRY(unindex(frame));
      return fail(err::RetryWithId{std::move(holder)});
    }
    return fail(std::move(indexed).error());
  }
  STEP(store);
  STEP(table);
  STEP(lives);
  STEP(changefeeds);
  STEP(event);
  return pluck(frame, stm);
}

Result<sql::Value> Document::insert_existing(const Frame& frame, const Stm& stm) {
  STEP(allow);
  STEP(alter);
  STEP(field);
  STEP(reset);
  STEP(clean);
  STEP(allow);
  STEP(index);
  STEP(store);
  STEP(table);
  STEP(lives);
  STEP(changefeeds);
  STEP(event);
  return pluck(frame, stm);
}

#undef STEP

}  // namespace tolvane::doc
