// The FETCH stage of Iterator::output.
#include "engine/dbs/iterator.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::dbs {

Result<void> Iterator::output_fetch(const Context& ctx, const Options& opt, kvs::SharedTransaction& txn,
                                    const sql::Fetchs& fetchs) {
  for (const sql::Fetch& fetch : fetchs.fetchs) {
    for (sql::Value& r : results) TRY(sql::value_fetch(r, ctx, opt, txn, fetch.value.parts));
  }
  return {};
}

}  // namespace tolvane::dbs
