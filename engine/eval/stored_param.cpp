#include "engine/eval/stored_param.h"

#include "engine/kvs/catalogue.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/param.h"

namespace tolvane::eval {

Result<StoredParam> fetch_stored_param(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                       std::string_view name) {
  auto def = kvs::catalogue::get_cached<kvs::def::Param>(tx, ns, db, name);
  if (def.has_value()) return StoredParam(std::move(*def));
  // Only absence reads as NONE; a store or decoding failure is the caller's error.
  if (def.error().is<err::PaNotFound>()) return StoredParam(std::nullopt);
  return fail(std::move(def).error());
}

}  // namespace tolvane::eval
