#include "engine/sql/value_ops/stored_param.h"

#include "engine/kvs/transaction.h"
#include "engine/sql/statements/define/param.h"

namespace tolvane::sql {

// This becomes a call of Transaction::get_param_cached(ns, db, name), with its PaNotFound mapped
// to nullopt and every other error returned as it is. Until the transaction's definition cache
// exists, a stored parameter cannot be read, and saying so is better than reading it as NONE.
Result<StoredParam> fetch_stored_param(kvs::Transaction&, std::string_view, std::string_view,
                                       std::string_view) {
  return fail(err::Unimplemented{
      "reading a stored parameter needs the transaction's definition cache, which is not built yet"});
}

}  // namespace tolvane::sql
