// The forced-definition predicates.
#include "engine/dbs/forced_definition.h"

#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/value/thing.h"

namespace tolvane::dbs {

bool forced_table_applies(const sql::DefineTableStatement* first, const sql::Thing* rid) {
  // The null test on first must precede the read of its view; a plain table definition has no view
  // and never applies.
  if (first == nullptr || !first->view || rid == nullptr) return false;
  // One matching source is enough: with sources cam_a and person, a person record matches on the
  // second pass.
  for (const sql::Table& source : first->view->what.tables)
    if (source.value == rid->tb) return true;
  return false;
}

bool forced_index_applies(const sql::DefineIndexStatement* first, const sql::Thing* rid) {
  return first != nullptr && rid != nullptr && first->what.value == rid->tb;
}

}  // namespace tolvane::dbs
