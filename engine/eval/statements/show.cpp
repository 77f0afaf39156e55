// SHOW CHANGES: the change feed of the selected database, or of one of its tables, read back
// inside the statement's transaction.
#include <optional>
#include <string_view>
#include <utility>

#include "engine/cf/change_feed_read.h"
#include "engine/cf/changes_value.h"
#include "engine/cnf/value_budget.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute_delegates.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/resource.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/ast/statements/show.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {

Result<sql::Value> statement_compute(const sql::ShowStatement& s, const dbs::Frame& frame) {
  TRY(frame.opt().is_allowed(iam::Action::View, iam::ResourceKind::Table, sql::Base(sql::Base::Db{})));
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  std::optional<std::string_view> tb;
  if (s.table) tb = s.table->value;
  std::vector<cf::VersionedChanges> sets;
  {
    auto guard = frame.txn().lock();
    // Held to the statement's budget: a change set it cannot hold is refused by its versionstamp.
    sets = TRY(cf::change_feed_read(*guard, ns, db, tb, s.since, s.limit, cnf::statement_value_budget()));
  }
  sql::Array out;
  out.values.reserve(sets.size());
  for (cf::VersionedChanges& set : sets) out.values.push_back(cf::changes_to_value(std::move(set)));
  return sql::Value(std::move(out));
}

}  // namespace tolvane::eval
