#include "engine/idx/readable_index.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/iam/types/action.h"
#include "engine/key/thing.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/stored_link_proofs.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::idx {
namespace {

// Whether two paths may reach the same value: they lead with different field names, or they do
// not. A path led by anything but a field name (a wildcard, a graph step) may meet any other.
bool readable_index_paths_meet(std::span<const sql::Part> a, const sql::Idiom& b) {
  if (a.empty() || b.parts.empty()) return true;
  const auto* x = std::get_if<sql::Part::Field>(&a.front());
  const auto* y = std::get_if<sql::Part::Field>(&b.parts.front());
  return x == nullptr || y == nullptr || x->name == y->name;
}

// A step that reads the value it stands on and nothing else: anything else (a condition, a graph
// step, a method, a value) may read any record.
bool readable_index_plain_step(const sql::Part& p) {
  return std::holds_alternative<sql::Part::Field>(p) || std::holds_alternative<sql::Part::All>(p) ||
         std::holds_alternative<sql::Part::Flatten>(p) || std::holds_alternative<sql::Part::Last>(p) ||
         std::holds_alternative<sql::Part::First>(p) || std::holds_alternative<sql::Part::Index>(p);
}

// What a select permission leaves of an index over what it guards.
IndexReach readable_index_permission(const sql::Permission& p) {
  if (std::holds_alternative<sql::Permission::Full>(p)) return IndexReach::kFull;
  if (std::holds_alternative<sql::Permission::Specific>(p)) return IndexReach::kRows;
  return IndexReach::kNone;
}

IndexReach readable_index_worse(IndexReach a, IndexReach b) { return std::max(a, b); }

// A kind whose values are never a record link: a scalar, an object or a shape (a type is enforced
// on every write, so a field of such a type leads nowhere).
template <class K>
constexpr bool readable_index_never_links =
    std::is_same_v<K, sql::Kind::Null> || std::is_same_v<K, sql::Kind::Bool> || std::is_same_v<K, sql::Kind::Bytes> ||
    std::is_same_v<K, sql::Kind::Datetime> || std::is_same_v<K, sql::Kind::Decimal> ||
    std::is_same_v<K, sql::Kind::Duration> || std::is_same_v<K, sql::Kind::Float> || std::is_same_v<K, sql::Kind::Int> ||
    std::is_same_v<K, sql::Kind::Number> || std::is_same_v<K, sql::Kind::Object> || std::is_same_v<K, sql::Kind::Point> ||
    std::is_same_v<K, sql::Kind::String> || std::is_same_v<K, sql::Kind::Uuid> || std::is_same_v<K, sql::Kind::Geometry>;

// The tables a value of `kind` may link to: nothing for a kind proven never to be a link, the named
// tables of a record kind, and every table (`all`) for any other kind (`any` among them).
void readable_index_kind_tables(const sql::Kind& kind, bool& all, std::vector<std::string>& out) {
  std::visit(
      [&]<class K>(const K& k) {
        if constexpr (readable_index_never_links<K>) {
          // leads nowhere
        } else if constexpr (std::is_same_v<K, sql::Kind::Record>) {
          if (k.tables.empty()) all = true;
          for (const sql::Table& t : k.tables) out.push_back(t.value);
        } else if constexpr (std::is_same_v<K, sql::Kind::Option> || std::is_same_v<K, sql::Kind::Array> ||
                             std::is_same_v<K, sql::Kind::Set>) {
          readable_index_kind_tables(*k.kind, all, out);
        } else if constexpr (std::is_same_v<K, sql::Kind::Either>) {
          for (const sql::Kind& inner : k.kinds) readable_index_kind_tables(inner, all, out);
        } else {
          all = true;
        }
      },
      static_cast<const sql::Kind::variant&>(kind));
}

// Adds the tables of the links `v` holds where a path step meets it: a link, or the links among an
// array's elements (a step maps over them).
void readable_index_links_in(const sql::Value& v, std::set<std::string>& out) {
  if (const auto* t = std::get_if<sql::Thing>(&v.variant())) {
    out.insert(t->tb);
  } else if (const auto* a = std::get_if<sql::Array>(&v.variant())) {
    for (const sql::Value& e : a->values) readable_index_links_in(e, out);
  }
}

}  // namespace

std::atomic<std::uint64_t> stored_link_passes_made{0};

std::uint64_t stored_link_passes() { return stored_link_passes_made.load(std::memory_order_relaxed); }

Result<bool> ReadableIndexes::stored_links_within(const dbs::Frame& frame, const std::string& table,
                                                  std::span<const sql::Part> prefix,
                                                  const std::vector<std::string>& targets) {
  for (const Proof& p : proven_) {
    if (p.table == table && std::ranges::equal(p.prefix, prefix)) return p.holds;
  }
  // A pass an earlier statement made serves while no write of the table's records may have
  // changed what it found (kvs/stored_link_proofs.h); the proof is of the records alone, so the
  // path and the tables it was judged against name it.
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  const kvs::Key head = TRY(key::key_thing_head(ns, db, table));
  kvs::LinkProofKey key{sql::display(sql::Idiom{std::vector<sql::Part>(prefix.begin(), prefix.end())}), targets};
  std::ranges::sort(key.targets);
  std::optional<bool> kept;
  {
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    kept = g->kept_link_proof(head, key);
  }
  bool holds = false;
  if (kept) {
    holds = *kept;
  } else {
    holds = TRY(scan_links_within(frame, table, prefix, targets));
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    g->keep_link_proof(head, key, holds);
  }
  proven_.push_back({table, std::vector<sql::Part>(prefix.begin(), prefix.end()), holds});
  return holds;
}

Result<bool> ReadableIndexes::scan_links_within(const dbs::Frame& frame, const std::string& table,
                                                std::span<const sql::Part> prefix,
                                                const std::vector<std::string>& targets) {
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  std::optional<kvs::RangeCursor> page =
      kvs::RangeCursor{TRY(key::key_thing_prefix(ns, db, table)), TRY(key::key_thing_suffix(ns, db, table))};
  std::set<std::string> linked;
  stored_link_passes_made.fetch_add(1, std::memory_order_relaxed);
  while (page) {
    kvs::ScanBatch batch;
    {
      auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
      batch = TRY(g->scan(*page, 1000));
    }
    for (const kvs::KeyVal& pair : batch.pairs) {
      // A record that does not decode proves nothing.
      Result<sql::Value> record = sql::stored::value_from_stored_slice(pair.second);
      if (!record) return false;
      readable_index_links_in(sql::value_pick(*record, prefix), linked);
      for (const std::string& tb : linked) {
        if (std::ranges::find(targets, tb) == targets.end()) return false;
      }
    }
    page = std::move(batch.next);
  }
  return true;
}

Result<ReadableIndexes> ReadableIndexes::load(const dbs::Frame& frame, std::string_view table) {
  ReadableIndexes out;
  out.judged_ = frame.opt().check_perms(iam::Action::View);
  out.table_ = std::string(table);
  return out;
}

Result<const ReadableIndexes::TableView*> ReadableIndexes::view(const dbs::Frame& frame, const std::string& table) {
  if (auto seen = tables_.find(table); seen != tables_.end()) return &seen->second;
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
  TableView out;
  auto def = kvs::catalogue::get_cached<kvs::def::Table>(*g, ns, db, table);
  if (def) {
    out.table = readable_index_permission((*def)->permissions.select);
  } else if (!def.error().is<err::TbNotFound>()) {
    return fail(std::move(def).error());
  }
  out.fields = TRY(kvs::catalogue::list<kvs::def::Field>(*g, ns, db, table));
  return &tables_.emplace(table, std::move(out)).first->second;
}

Result<const std::vector<std::string>*> ReadableIndexes::every_table(const dbs::Frame& frame) {
  if (!every_table_) {
    const std::string_view ns = TRY(frame.opt().ns());
    const std::string_view db = TRY(frame.opt().db());
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    const auto defs = TRY(kvs::catalogue::list<kvs::def::Table>(*g, ns, db));
    std::vector<std::string> names;
    if (defs) {
      for (const sql::DefineTableStatement& t : *defs) names.push_back(t.name.value);
    }
    every_table_ = std::move(names);
  }
  return &*every_table_;
}

// What the session may do with the part of column `col` from step `from` on, read on a record of
// `table`: the table and the fields it reads there, then, wherever the value reached may be a
// link, the rest of the path on every table it may lead to. Only the indexed table's own row
// clauses leave records to judge; anything hidden past a link hides the index.
Result<IndexReach> ReadableIndexes::path_reach(const dbs::Frame& frame, const std::string& table,
                                               const sql::Idiom& col, std::size_t from) {
  if (auto seen = reached_.find({table, from}); seen != reached_.end()) return seen->second;
  const std::span<const sql::Part> rest = std::span(col.parts).subspan(from);
  IndexReach out = IndexReach::kFull;
  if (!std::ranges::all_of(rest, readable_index_plain_step)) out = IndexReach::kNone;
  const TableView* tv = TRY(view(frame, table));
  out = readable_index_worse(out, tv->table);
  if (tv->fields) {
    for (const sql::DefineFieldStatement& field : *tv->fields) {
      if (!readable_index_paths_meet(rest, field.name)) continue;
      out = readable_index_worse(out, readable_index_permission(field.permissions.select));
    }
  }
  for (std::size_t to = from + 1; to < col.parts.size() && out != IndexReach::kNone; ++to) {
    bool all = true;
    std::vector<std::string> targets;
    const std::span<const sql::Part> prefix = std::span(col.parts).subspan(from, to - from);
    if (tv->fields) {
      for (const sql::DefineFieldStatement& field : *tv->fields) {
        if (!field.kind || !std::ranges::equal(field.name.parts, prefix)) continue;
        all = false;
        readable_index_kind_tables(*field.kind, all, targets);
        // A type holds for the records written after it was defined: it proves where the path
        // leads only once every stored record holds there what it allows.
        if (!all && !TRY(stored_links_within(frame, table, prefix, targets))) all = true;
        break;
      }
    }
    if (all) targets = *TRY(every_table(frame));
    if (!targets.empty()) may_link_ = true;
    for (const std::string& target : targets) {
      if (TRY(path_reach(frame, target, col, to)) != IndexReach::kFull) {
        out = IndexReach::kNone;
        break;
      }
    }
  }
  if (from > 0 && out == IndexReach::kRows) out = IndexReach::kNone;
  reached_.insert_or_assign({table, from}, out);
  return out;
}

Result<IndexReach> ReadableIndexes::reach(const dbs::Frame& frame, const sql::DefineIndexStatement& ix) {
  if (!judged_) return IndexReach::kFull;
  IndexReach out = IndexReach::kFull;
  may_link_ = false;
  for (const sql::Idiom& col : ix.cols.idioms) {
    reached_.clear();
    out = readable_index_worse(out, TRY(path_reach(frame, table_, col, 0)));
  }
  // Records proposed and judged one by one serve a text search only: an index of any other kind
  // would be told what to look up by the hidden values themselves (a range walks them in order).
  // Nor may the path pass a link: the records found are judged by the field in their readable
  // copy, which holds the link, not what it leads to.
  if (out == IndexReach::kRows && !std::holds_alternative<sql::SearchParams>(ix.index)) out = IndexReach::kNone;
  if (out == IndexReach::kRows && may_link_) out = IndexReach::kNone;
  return out;
}

Result<bool> index_readable(const dbs::Frame& frame, const sql::DefineIndexStatement& ix) {
  ReadableIndexes readable = TRY(ReadableIndexes::load(frame, ix.what.value));
  return readable.readable(frame, ix);
}

Result<EngineError> unique_conflict_for_session(const dbs::Frame& frame, EngineError e) {
  const auto* conflict = e.get_if<err::IndexExists>();
  if (conflict == nullptr || !frame.opt().check_perms(iam::Action::View)) return e;
  const sql::Thing& holder = conflict->thing.get<sql::Thing>();
  kvs::SharedDefs<sql::DefineIndexStatement> defs;
  {
    const std::string_view ns = TRY(frame.opt().ns());
    const std::string_view db = TRY(frame.opt().db());
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    defs = TRY(kvs::catalogue::list<kvs::def::Index>(*g, ns, db, holder.tb));
  }
  // An index not found again is not proven readable.
  if (defs) {
    for (const sql::DefineIndexStatement& ix : *defs) {
      if (sql::display(ix.name) == conflict->index && TRY(index_readable(frame, ix))) return e;
    }
  }
  return EngineError(err::IndexExistsHidden{conflict->index});
}

}  // namespace tolvane::idx
