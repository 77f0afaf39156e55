// DEFINE FIELD: the field definition stored under its table (created on demand with the namespace
// and database unless strict), keyed by the text of its path. A list type (array or set, also
// inside an option or either) gives its elements a definition of their own for each nesting
// level, path[*], path[*][*] ..., written first: a stored element definition keeps everything but
// its new kind, a new one has the field's FLEXIBLE flag and full permissions (the field's own
// permissions, judged first on the whole list, still hold over its elements). The table's cached
// field list is dropped at the end.
#include "engine/eval/statements/define_frame.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/kvs/cache.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/kind_inner.h"

namespace tolvane::eval {
namespace {

sql::DefineFieldStatement fresh_element_definition(const sql::DefineFieldStatement& s, sql::Idiom path) {
  sql::DefineFieldStatement d;
  d.name = std::move(path);
  d.what = s.what;
  d.flex = s.flex;
  d.permissions = sql::Permissions{sql::Permission::Full{}, sql::Permission::Full{}, sql::Permission::Full{},
                                   sql::Permission::Full{}};
  return d;
}

Result<void> define_element_fields(kvs::Transaction& tx, const sql::DefineFieldStatement& s, std::string_view ns,
                                   std::string_view db) {
  std::optional<sql::Kind> kind = sql::kind_inner(*s.kind);
  if (!kind) return {};
  // Read once, before any element is written: each level finds the definitions as they were.
  const auto existing = TRY(kvs::catalogue::list<kvs::def::Field>(tx, ns, db, s.what.value));
  sql::Idiom path = s.name;
  while (kind) {
    std::optional<sql::Kind> next = sql::kind_inner(*kind);
    path.parts.push_back(sql::Part(sql::Part::All{}));
    const auto base = std::ranges::find_if(*existing, [&](const sql::DefineFieldStatement& d) {
      return d.name.parts.size() == path.parts.size() && d.name == path;
    });
    sql::DefineFieldStatement element = base != existing->end() ? *base : fresh_element_definition(s, path);
    element.kind = std::move(*kind);
    TRY(define_store<kvs::def::Field>(tx, element, ns, db, s.what.value, sql::display(path)));
    kind = std::move(next);
  }
  return {};
}

}  // namespace

Result<sql::Value> define_field(const sql::DefineFieldStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Field, sql::Base::Db{}));
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const DefineDbNames at = TRY(define_db_parents(tx, frame.opt()));
  TRY(kvs::catalogue::ensure<kvs::def::Table>(tx, at.ns, at.db, s.what.value, frame.opt().strict()));
  if (s.kind) TRY(define_element_fields(tx, s, at.ns, at.db));
  TRY(define_store<kvs::def::Field>(tx, s, at.ns, at.db, s.what.value, sql::display(s.name)));
  // Records written later in this transaction must see the new definition.
  const kvs::Key listed = TRY(key::range_begin(key::with_names<key::TableField>(at.ns, at.db, s.what.value)));
  kvs::tx_cache_remove(tx.cache(), listed);
  return sql::Value();
}

}  // namespace tolvane::eval
