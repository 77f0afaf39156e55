// Function calls. A built-in call is checked against the capabilities by its name, its arguments
// are evaluated in order (the first failure ends the call) with options whose futures flag is
// set, and it is routed by name to the built-in dispatch (engine/fnc/dispatch.h), whose answer or
// error is the call's. Calls of database functions and embedded scripts are not available yet.
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/options.h"
#include "engine/fnc/dispatch.h"
#include "engine/sql/compute_delegates.h"
#include "engine/sql/ast/function.h"

namespace tolvane::sql {
namespace {

Result<Value> builtin_compute(const Function::Normal& call, const dbs::Context& ctx, const dbs::Options& opt,
                              kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  TRY(dbs::capabilities_check_function(ctx, call.name));
  std::vector<Value> args;
  args.reserve(call.args.size());
  for (const Value& arg : call.args) args.push_back(TRY(arg.compute(ctx, opt, txn, doc)));
  if (fnc::is_async_name(call.name)) return fnc::async_dispatch(ctx, call.name, std::move(args));
  return fnc::sync_dispatch(ctx, call.name, std::move(args));
}

}  // namespace

Result<Value> function_compute(const Function& function, const dbs::Context& ctx, const dbs::Options& opt,
                               kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  const dbs::Options call_opt = opt.with_futures(true);
  if (const auto* normal = std::get_if<Function::Normal>(&function)) {
    return builtin_compute(*normal, ctx, call_opt, txn, doc);
  }
  if (const auto* custom = std::get_if<Function::Custom>(&function)) {
    return fail(err::Unimplemented{"calling the database function fn::" + custom->name + "() is not available yet"});
  }
  return fail(err::Unimplemented{"running an embedded script function is not available yet"});
}

}  // namespace tolvane::sql
