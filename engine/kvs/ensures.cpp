// Namespaces, databases and tables created on demand: the plain ensure operations of the DEFINE
// statements and the cached ones of the document pipeline, one pattern for both.
#include <memory>
#include <string>
#include <utility>

#include "engine/key/database.h"
#include "engine/key/namespace.h"
#include "engine/key/root.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/stored/definitions.h"

namespace tolvane::kvs {
namespace {

namespace stored = sql::stored;

// What a level needs to create itself: its not-found error, the key category of its write, its
// key, its fresh definition and the definition's stored form.
struct NamespaceLevel {
  using Def = sql::DefineNamespaceStatement;
  using NotFound = err::NsNotFound;
  static constexpr key::KeyCategory kCategory = key::KeyCategory::Namespace;
};
struct DatabaseLevel {
  using Def = sql::DefineDatabaseStatement;
  using NotFound = err::DbNotFound;
  static constexpr key::KeyCategory kCategory = key::KeyCategory::DatabaseAlias;
};
struct TableLevel {
  using Def = sql::DefineTableStatement;
  using NotFound = err::TbNotFound;
  static constexpr key::KeyCategory kCategory = key::KeyCategory::DatabaseTable;
};

// Created definitions carry their name alone: no id (none is drawn for them), no comment, no
// change feed, and a table grants nothing of its own (NONE for every action).
sql::DefineNamespaceStatement fresh_namespace(std::string_view ns) {
  sql::DefineNamespaceStatement d;
  d.name.value = std::string(ns);
  return d;
}

sql::DefineDatabaseStatement fresh_database(std::string_view db) {
  sql::DefineDatabaseStatement d;
  d.name.value = std::string(db);
  return d;
}

sql::DefineTableStatement fresh_table(std::string_view tb) {
  sql::DefineTableStatement d;
  d.name.value = std::string(tb);
  d.permissions = sql::Permissions{sql::Permission::None{}, sql::Permission::None{}, sql::Permission::None{},
                                   sql::Permission::None{}};
  return d;
}

Result<Val> stored_form(const sql::DefineNamespaceStatement& d) { return stored::namespace_definition_to_bytes(d); }
Result<Val> stored_form(const sql::DefineDatabaseStatement& d) { return stored::database_definition_to_bytes(d); }
Result<Val> stored_form(const sql::DefineTableStatement& d) { return stored::table_definition_to_bytes(d); }

// The answer of the lookup when it found the definition, failed otherwise than with the level's
// not-found error, or missed in strict mode; else the fresh definition, written with put_new (so
// a read-only transaction refuses it with TxReadonly) and answered through `wrap`.
template <class Level, class Found, class Wrap>
Result<Found> ensure_defined(Transaction& tx, Result<Found> found, bool strict, Result<Key> encoded,
                             typename Level::Def fresh, Wrap&& wrap) {
  if (found.has_value() || !found.error().template is<typename Level::NotFound>() || strict) return found;
  const Key key = TRY(std::move(encoded));
  const Val bytes = TRY(stored_form(fresh));
  TRY(tx.put_new(Level::kCategory, key, bytes));
  return std::forward<Wrap>(wrap)(std::move(fresh));
}

template <class T>
T owned(T def) {
  return def;
}

template <class T>
SharedDef<T> shared(T def) {
  return std::make_shared<const T>(std::move(def));
}

}  // namespace

Result<sql::DefineNamespaceStatement> Transaction::ensure_namespace(std::string_view ns, bool strict) {
  return ensure_defined<NamespaceLevel>(*this, get_namespace_def(ns), strict, key::Namespace{ns}.encode(),
                                        fresh_namespace(ns), owned<sql::DefineNamespaceStatement>);
}

Result<sql::DefineDatabaseStatement> Transaction::ensure_database(std::string_view ns, std::string_view db,
                                                                  bool strict) {
  return ensure_defined<DatabaseLevel>(*this, get_database_def(ns, db), strict, key::DatabaseAlias{ns, db}.encode(),
                                       fresh_database(db), owned<sql::DefineDatabaseStatement>);
}

Result<sql::DefineTableStatement> Transaction::ensure_table(std::string_view ns, std::string_view db,
                                                            std::string_view tb, bool strict) {
  return ensure_defined<TableLevel>(*this, get_table_def(ns, db, tb), strict,
                                    key::DatabaseTable{ns, db, tb}.encode(), fresh_table(tb),
                                    owned<sql::DefineTableStatement>);
}

Result<SharedDef<sql::DefineNamespaceStatement>> Transaction::ensure_cached_namespace(std::string_view ns,
                                                                                      bool strict) {
  return ensure_defined<NamespaceLevel>(*this, get_cached_namespace_def(ns), strict, key::Namespace{ns}.encode(),
                                        fresh_namespace(ns), shared<sql::DefineNamespaceStatement>);
}

Result<SharedDef<sql::DefineDatabaseStatement>> Transaction::ensure_cached_database(std::string_view ns,
                                                                                    std::string_view db,
                                                                                    bool strict) {
  return ensure_defined<DatabaseLevel>(*this, get_cached_database_def(ns, db), strict,
                                       key::DatabaseAlias{ns, db}.encode(), fresh_database(db),
                                       shared<sql::DefineDatabaseStatement>);
}

Result<SharedDef<sql::DefineTableStatement>> Transaction::ensure_cached_table(std::string_view ns,
                                                                              std::string_view db,
                                                                              std::string_view tb, bool strict) {
  return ensure_defined<TableLevel>(*this, get_cached_table_def(ns, db, tb), strict,
                                    key::DatabaseTable{ns, db, tb}.encode(), fresh_table(tb),
                                    shared<sql::DefineTableStatement>);
}

}  // namespace tolvane::kvs
