// Whether an index reads only what the session may read: a session judged by permissions may use
// an index, or be told what a unique entry holds, only when the table's select permission is FULL
// and no field the index reads (or any field inside it) has a select permission other than FULL.
// Otherwise the index's entries would choose records, or name values and holders, by what the
// session may not see; its conditions are then judged as the table scan judges them, over the
// records as the session may read them. A session that is not judged sees every index.
#pragma once

#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/kvs/definition_handles.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/index.h"

namespace tolvane::idx {

class ReadableIndexes {
 public:
  // Reads the table's select permission and its field definitions once, for a judged session only.
  static Result<ReadableIndexes> load(const dbs::Frame& frame, std::string_view table);

  bool readable(const sql::DefineIndexStatement& ix) const;

 private:
  bool judged_ = false;
  bool table_hidden_ = false;
  kvs::SharedDefs<sql::DefineFieldStatement> fields_;
};

// The same answer for one index, its definitions read for it alone.
Result<bool> index_readable(const dbs::Frame& frame, const sql::DefineIndexStatement& ix);

}  // namespace tolvane::idx
