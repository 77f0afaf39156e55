#include "engine/sql/statements/set.h"

#include <array>
#include <string_view>

#include "engine/err/result.h"

namespace tolvane::sql {
namespace {

// The context values that describe the caller's session; a query may read them but not replace
// them.
constexpr std::array<std::string_view, 4> kProtected = {"auth", "scope", "token", "session"};

}  // namespace

Result<Value> SetStatement::compute(const dbs::Context& ctx, const dbs::Options& opt,
                                    kvs::SharedTransaction& txn, const CurrentDoc* doc) const {
  for (std::string_view p : kProtected) {
    if (name == p) return fail(err::InvalidParam{name});
  }
  return what.compute(ctx, opt, txn, doc);
}

}  // namespace tolvane::sql
