#include "engine/idx/readable_index.h"

#include <algorithm>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/iam/types/action.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::idx {
namespace {

// Whether two paths may reach the same value: they lead with different field names, or they do
// not. A path led by anything but a field name (a wildcard, a graph step) may meet any other.
bool readable_index_paths_meet(const sql::Idiom& a, const sql::Idiom& b) {
  if (a.parts.empty() || b.parts.empty()) return true;
  const auto* x = std::get_if<sql::Part::Field>(&a.parts.front());
  const auto* y = std::get_if<sql::Part::Field>(&b.parts.front());
  return x == nullptr || y == nullptr || x->name == y->name;
}

bool readable_index_full(const sql::Permission& p) { return std::holds_alternative<sql::Permission::Full>(p); }

}  // namespace

Result<ReadableIndexes> ReadableIndexes::load(const dbs::Frame& frame, std::string_view table) {
  ReadableIndexes out;
  if (!frame.opt().check_perms(iam::Action::View)) return out;
  out.judged_ = true;
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
  auto def = kvs::catalogue::get_cached<kvs::def::Table>(*g, ns, db, table);
  if (def) {
    out.table_hidden_ = !readable_index_full((*def)->permissions.select);
  } else if (!def.error().is<err::TbNotFound>()) {
    return fail(std::move(def).error());
  }
  out.fields_ = TRY(kvs::catalogue::list<kvs::def::Field>(*g, ns, db, table));
  return out;
}

bool ReadableIndexes::readable(const sql::DefineIndexStatement& ix) const {
  if (!judged_) return true;
  if (table_hidden_) return false;
  if (!fields_) return true;
  return std::ranges::none_of(*fields_, [&](const sql::DefineFieldStatement& field) {
    if (readable_index_full(field.permissions.select)) return false;
    return std::ranges::any_of(ix.cols.idioms,
                               [&](const sql::Idiom& col) { return readable_index_paths_meet(col, field.name); });
  });
}

Result<bool> index_readable(const dbs::Frame& frame, const sql::DefineIndexStatement& ix) {
  return TRY(ReadableIndexes::load(frame, ix.what.value)).readable(ix);
}

}  // namespace tolvane::idx
