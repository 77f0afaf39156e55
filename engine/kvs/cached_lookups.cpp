// The cached definition lookups of Transaction: the document pipeline's namespace, database and
// table, the index of REMOVE INDEX and ANALYZE, and the stored parameters of value evaluation.
#include <memory>
#include <string>
#include <utility>

#include "engine/key/database.h"
#include "engine/key/namespace.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/kvs/cached_read.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::kvs {
namespace {

// The definition under `key` through the cache as an entry of kind E; absent: `not_found()`,
// nothing cached.
template <class E, class NotFound>
Result<typename E::Handle> cached_definition(Transaction& tx, Result<Key> encoded, NotFound&& not_found) {
  using Def = typename E::Def;
  // A name the encoding refuses ends the lookup here, before the cache or the store is touched.
  const Key key = TRY(std::move(encoded));
  // The key is const, so read_through gets its own copy to move into the cache, while the loader
  // below goes on reading this one.
  return detail::read_through<E>(tx.cache(), key, [&]() -> Result<typename E::Handle> {
    // Forwarding not_found is sound because read_through runs its loader at most once per call.
    // The callers' lambdas hold their names by reference, which is enough since the loader
    // finishes before the lookup returns.
    Def def = TRY(detail::read_definition<Def>(tx, key, std::forward<NotFound>(not_found)));
    // The record is const because the cache entry and every caller share it. A caller's handle
    // keeps it alive even after the entry is gone.
    return std::make_shared<const Def>(std::move(def));
  });
}

}  // namespace

Result<SharedDef<sql::DefineNamespaceStatement>> Transaction::get_cached_namespace_def(std::string_view ns) {
  return cached_definition<entry::NamespaceDef>(*this, key::Namespace{ns}.encode(),
                                                [&] { return err::NsNotFound{std::string(ns)}; });
}

// One key is read, the database's own. With the namespace missing as well, the answer is still
// DbNotFound naming db, so a caller who needs to tell the two apart must look up the namespace
// first.
Result<SharedDef<sql::DefineDatabaseStatement>> Transaction::get_cached_database_def(std::string_view ns,
                                                                                     std::string_view db) {
  return cached_definition<entry::DatabaseDef>(*this, key::DatabaseAlias{ns, db}.encode(),
                                               [&] { return err::DbNotFound{std::string(db)}; });
}

Result<SharedDef<sql::DefineTableStatement>> Transaction::get_cached_table_def(std::string_view ns,
                                                                               std::string_view db,
                                                                               std::string_view tb) {
  return cached_definition<entry::TableDef>(*this, key::DatabaseTable{ns, db, tb}.encode(),
                                            [&] { return err::TbNotFound{std::string(tb)}; });
}

// All four names go into the key, but the error carries the index name alone.
Result<SharedDef<sql::DefineIndexStatement>> Transaction::get_cached_index_def(std::string_view ns,
                                                                               std::string_view db,
                                                                               std::string_view tb,
                                                                               std::string_view ix) {
  return cached_definition<entry::IndexDef>(*this, key::IndexDefinition{ns, db, tb, ix}.encode(),
                                            [&] { return err::IxNotFound{std::string(ix)}; });
}

// A parameter that is not defined leaves no entry behind, so each further ask for it reads the
// store again until it exists.
Result<SharedDef<sql::DefineParamStatement>> Transaction::get_param_cached(std::string_view ns, std::string_view db,
                                                                           std::string_view name) {
  return cached_definition<entry::ParamDef>(*this, key::DatabaseParameter{ns, db, name}.encode(),
                                            [&] { return err::PaNotFound{std::string(name)}; });
}

// In strict mode the levels are looked up from the outside in, and the first failure of any sort
// is returned. With the namespace defined and the database missing, the result is DbNotFound and
// the table is never looked up.
Result<void> Transaction::check_target_defined(std::string_view ns, std::string_view db, std::string_view tb,
                                               bool strict) {
  // Without strict the names are not even encoded, so a malformed one passes here.
  if (!strict) return {};
  // The handles go at once; the entries filled stay for the record steps that follow.
  TRY(get_cached_namespace_def(ns));
  TRY(get_cached_database_def(ns, db));
  TRY(get_cached_table_def(ns, db, tb));
  return {};
}

}  // namespace tolvane::kvs
