// The drops of the index store registry that read definitions or build key prefixes.
#include "engine/idx/trees/index_store_registry.h"

#include "engine/key/database.h"
#include "engine/key/namespace.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/statements/define/index.h"

namespace tolvane::idx {

namespace {

// The names built here give each tree its node 0 key, under which its caches are filed; `ix.index`
// selects the tree kinds to drop, so a plain or unique index erases nothing.
void registry_drop_index(IndexStoreRegistry& registry, std::string_view ns, std::string_view db,
                         const sql::DefineIndexStatement& ix) {
  registry.drop_index_stores(key::index_key_names_new(ns, db, ix), ix.index);
}

}  // namespace

Result<void> IndexStoreRegistry::drop_named_index_stores(kvs::Transaction& tx, std::string_view ns,
                                                         std::string_view db, std::string_view tb,
                                                         std::string_view ix) {
  // The definition tells which trees the index has, so it must still be readable through `tx` when
  // this is called.
  auto def = TRY(kvs::catalogue::get_cached<kvs::def::Index>(tx, ns, db, tb, ix));
  registry_drop_index(*this, ns, db, *def);
  return {};
}

Result<void> IndexStoreRegistry::drop_table_stores(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                                   std::string_view tb) {
  auto defs = TRY(kvs::catalogue::list<kvs::def::Index>(tx, ns, db, tb));
  // Each tree is dropped under its own locking, so other threads can meet some of the table's
  // trees dropped and others still filed.
  for (const auto& def : *defs) registry_drop_index(*this, ns, db, def);
  return {};
}

Result<void> IndexStoreRegistry::drop_namespace_stores(std::string_view ns) {
  // Needs no definitions: entries are matched by the leading bytes of their keys. A failed encode
  // returns before anything is erased.
  drop_prefix(TRY(key::NamespaceRoot{ns}.encode()));
  return {};
}

Result<void> IndexStoreRegistry::drop_database_stores(std::string_view ns, std::string_view db) {
  // The scan covers every filed entry in all three families, not just this database's.
  drop_prefix(TRY(key::DatabaseRoot{ns, db}.encode()));
  return {};
}

}  // namespace tolvane::idx
