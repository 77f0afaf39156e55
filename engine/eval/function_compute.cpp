// Function calls. A built-in call is checked against the capabilities by its name, its arguments
// are evaluated in order (the first failure ends the call) with options whose futures flag is
// set, and it is routed by name to the built-in dispatch (engine/fnc/dispatch.h), whose answer or
// error is the call's. An embedded script is refused; calls of database functions are not available
// yet.
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/fnc/dispatch.h"
#include "engine/sql/ast/function.h"

namespace tolvane::eval {
namespace {

using sql::Function;
using sql::Value;

Result<Value> builtin_compute(const Function::Normal& call, const dbs::Frame& frame) {
  TRY(dbs::capabilities_check_function(frame.ctx(), call.name));
  std::vector<Value> args;
  args.reserve(call.args.size());
  for (const Value& arg : call.args) args.push_back(TRY(compute(arg, frame)));
  if (fnc::is_async_name(call.name)) return fnc::async_dispatch(frame, call.name, std::move(args));
  return fnc::sync_dispatch(frame.ctx(), call.name, std::move(args));
}

}  // namespace

Result<Value> function_compute(const Function& function, const dbs::Frame& frame) {
  const dbs::Options call_opt = frame.opt().with_futures(true);
  if (const auto* normal = std::get_if<Function::Normal>(&function)) {
    return builtin_compute(*normal, frame.with(call_opt));
  }
  if (const auto* custom = std::get_if<Function::Custom>(&function)) {
    return fail(err::Unimplemented{"calling the database function fn::" + custom->name + "() is not available yet"});
  }
  // Embedded scripts are not part of this system: refused before any argument is evaluated.
  return fail(err::InvalidScript{"Embedded functions are not enabled."});
}

}  // namespace tolvane::eval
