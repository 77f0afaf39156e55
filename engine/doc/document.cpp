// The document record, its two tests and the definition lookups of its table.
#include "engine/doc/document.h"

#include <atomic>

#include "engine/dbs/options.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::doc {
namespace {

DocumentWork work_of(dbs::RecordValue& value) {
  if (auto* m = std::get_if<dbs::RecordValue::Merge>(&value)) return DocumentWork::Insert{std::move(m->data)};
  if (const auto* r = std::get_if<dbs::RecordValue::Relate>(&value)) return DocumentWork::Relate{r->from, r->with};
  return DocumentWork::Normal{};
}

// The table of a document that has a record id; the callers check that it has one.
Result<std::string_view> table_of(const std::optional<sql::Thing>& id) {
  if (!id) return fail(err::Unreachable{"a table definition was asked for a value without a record id"});
  return std::string_view(id->tb);
}

// Whether two records differ in a field both hold at their top, of one plain kind in one and a
// kind or plain value apart in the other: found so, they differ as the whole walk would find them
// (unequal numbers are never one stored number either), and the walk is spared. False says
// nothing: the walk decides.
bool differ_at_top(const sql::Value& a, const sql::Value& b) {
  const auto* oa = std::get_if<sql::Object>(&a.variant());
  const auto* ob = std::get_if<sql::Object>(&b.variant());
  if (oa == nullptr || ob == nullptr) return false;
  auto ia = oa->entries.begin();
  auto ib = ob->entries.begin();
  while (ia != oa->entries.end() && ib != ob->entries.end()) {
    if (ia->first < ib->first) {
      ++ia;
      continue;
    }
    if (ib->first < ia->first) {
      ++ib;
      continue;
    }
    const sql::Value& va = ia->second;
    const sql::Value& vb = ib->second;
    if (va.variant().index() != vb.variant().index()) return true;
    if (const auto* na = std::get_if<sql::Number>(&va.variant())) {
      if (!sql::number_eq(*na, std::get<sql::Number>(vb.variant()))) return true;
    } else if (const auto* sa = std::get_if<sql::Strand>(&va.variant())) {
      if (sa->value != std::get<sql::Strand>(vb.variant()).value) return true;
    } else if (const auto* ba = std::get_if<bool>(&va.variant())) {
      if (*ba != std::get<bool>(vb.variant())) return true;
    }
    ++ia;
    ++ib;
  }
  return false;
}

}  // namespace

Document::Document(dbs::ProcessedRecord& record)
    : initial(record.value.current(), record.thing, record.doc_id, record.iterator_ref),
      current(record.value.current(), record.thing, record.doc_id, record.iterator_ref),
      work(work_of(record.value)),
      id(record.thing),
      read_key(record.key) {}

bool Document::is_new() const { return std::holds_alternative<sql::Value::None>(initial.value().variant()); }

std::uint64_t DocumentVersion::next_stamp() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool Document::changed() const {
  if (const auto& k = kept_change_; k && k->initial == initial.stamp() && k->current == current.stamp()) {
    return k->changed;
  }
  // Two views of one value (nothing wrote the record) need no walk.
  const bool answer = &initial.value() != &current.value() &&
                      (differ_at_top(initial.value(), current.value()) ||
                       sql::document_changed(initial.value(), current.value()));
  kept_change_ = KeptChange{initial.stamp(), current.stamp(), answer};
  return answer;
}

Result<kvs::SharedDef<sql::DefineTableStatement>> Document::table_def(const Opt& opt, Txn& txn) const {
  const std::string_view tb = TRY(table_of(id));
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  // One lock for the lookup, the right to create and the creation.
  auto g = txn.lock();
  auto found = cached_table(*g, ns, db);
  if (found || !found.error().is<err::TbNotFound>()) return found;
  TRY(opt.is_allowed(iam::Action::Edit, iam::ResourceKind::Table, sql::Base::Db{}));
  TRY(kvs::catalogue::ensure_cached<kvs::def::Namespace>(*g, ns, opt.strict()));
  TRY(kvs::catalogue::ensure_cached<kvs::def::Database>(*g, ns, db, opt.strict()));
  return kvs::catalogue::ensure_cached<kvs::def::Table>(*g, ns, db, tb, opt.strict());
}

Result<kvs::SharedDef<sql::DefineTableStatement>> Document::cached_table(kvs::Transaction& tx, std::string_view ns,
                                                                         std::string_view db) const {
  const std::string_view tb = TRY(table_of(id));
  return kvs::catalogue::table_cached(tx, ns, db, tb);
}

std::optional<kvs::SharedDef<kvs::TableLists>> Document::table_lists(kvs::Transaction& tx, std::string_view ns,
                                                                     std::string_view db) const {
  if (!id) return std::nullopt;
  return kvs::catalogue::table_lists(tx, ns, db, id->tb);
}

namespace {

template <class K>
Result<kvs::SharedDefs<typename K::Def>> list_of(const Document& doc, const dbs::Options& opt,
                                                 kvs::SharedTransaction& txn) {
  const std::string_view tb = TRY(table_of(doc.id));
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  auto g = txn.lock();
  return kvs::catalogue::list_of_table<K>(*g, doc.table_lists(*g, ns, db), ns, db, tb);
}

}  // namespace

Result<kvs::SharedDefs<sql::DefineTableStatement>> Document::foreign_table_defs(const Opt& opt, Txn& txn) const {
  return list_of<kvs::def::View>(*this, opt, txn);
}

Result<kvs::SharedDefs<sql::DefineFieldStatement>> Document::field_defs(const Opt& opt, Txn& txn) const {
  return list_of<kvs::def::Field>(*this, opt, txn);
}

Result<kvs::SharedDefs<sql::DefineIndexStatement>> Document::index_defs(const Opt& opt, Txn& txn) const {
  return list_of<kvs::def::Index>(*this, opt, txn);
}

}  // namespace tolvane::doc
