// The FETCH stage of Iterator::output.
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/idiom.h"

namespace tolvane::dbs {

Result<void> Iterator::output_fetch(const Frame& frame, const sql::Fetchs& fetchs) {
  // Paths run in clause order over all results, so a later path such as a.b reads through the
  // records an earlier a put in place.
  for (const sql::Fetch& fetch : fetchs.fetchs) {
    for (sql::Value& r : results) TRY(eval::value_fetch(r, frame, fetch.value.parts));
  }
  return {};
}

}  // namespace tolvane::dbs
