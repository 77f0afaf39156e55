#include "engine/kvs/catalogue.h"

#include <string>

#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::kvs {

// Created definitions carry their name alone: no id (none is drawn for them), no comment, no
// change feed, and a table grants nothing of its own (NONE for every action).
sql::DefineNamespaceStatement def::Namespace::fresh(const KeyKind& k) {
  sql::DefineNamespaceStatement d;
  d.name.value = std::string(k.ns);
  return d;
}

sql::DefineDatabaseStatement def::Database::fresh(const KeyKind& k) {
  sql::DefineDatabaseStatement d;
  d.name.value = std::string(k.db);
  return d;
}

sql::DefineTableStatement def::Table::fresh(const KeyKind& k) {
  sql::DefineTableStatement d;
  d.name.value = std::string(k.tb);
  d.permissions = sql::Permissions{sql::Permission::None{}, sql::Permission::None{}, sql::Permission::None{},
                                   sql::Permission::None{}};
  return d;
}

Result<void> catalogue::check_target_defined(Transaction& tx, std::string_view ns, std::string_view db,
                                             std::string_view tb, bool strict) {
  if (!strict) return {};
  TRY(get_cached<def::Namespace>(tx, ns));
  TRY(get_cached<def::Database>(tx, ns, db));
  TRY(get_cached<def::Table>(tx, ns, db, tb));
  return {};
}

}  // namespace tolvane::kvs
