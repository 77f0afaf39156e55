// Function calls, with options whose futures flag is set. A built-in call is checked against the
// capabilities by its name, its arguments are evaluated in order (the first failure ends the
// call), and it is routed by name to the built-in dispatch (engine/fnc/dispatch.h), whose answer
// or error is the call's. A database function (fn::name) is looked up through the transaction's
// definition cache, its PERMISSIONS and argument count are checked, and its body runs in a child
// context holding the arguments coerced to their declared kinds. An embedded script is refused.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/fnc/dispatch.h"
#include "engine/iam/types/action.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/statements/define/function.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/coerce.h"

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

Result<std::vector<Value>> arguments_compute(const std::vector<Value>& args, const dbs::Frame& frame) {
  std::vector<Value> out;
  out.reserve(args.size());
  for (const Value& arg : args) out.push_back(TRY(compute(arg, frame)));
  return out;
}

// Trailing optional arguments may be left out; an optional one before a required one may not.
std::size_t required_arguments(const sql::DefineFunctionStatement& def) {
  std::size_t n = def.args.size();
  while (n > 0 && std::holds_alternative<sql::Kind::Option>(def.args[n - 1].second)) --n;
  return n;
}

Result<void> argument_count_check(const sql::DefineFunctionStatement& def, std::size_t given) {
  const std::size_t min = required_arguments(def);
  const std::size_t max = def.args.size();
  if (given >= min && given <= max) return {};
  std::string message;
  if (min == 1 && max == 1) {
    message = "The function expects 1 argument.";
  } else if (min == max) {
    message = "The function expects " + std::to_string(max) + " arguments.";
  } else {
    message = "The function expects " + std::to_string(min) + " to " + std::to_string(max) + " arguments.";
  }
  return fail(err::InvalidArguments{"fn::" + sql::display(def.name), std::move(message)});
}

Result<void> function_permission_check(const sql::DefineFunctionStatement& def, const std::string& name,
                                       const dbs::Frame& frame) {
  if (!frame.opt().check_perms(iam::Action::View)) return {};
  return std::visit(
      [&](const auto& p) -> Result<void> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, sql::Permission::Full>) {
          return {};
        } else if constexpr (std::is_same_v<P, sql::Permission::None>) {
          return fail(err::FunctionPermissions{name});
        } else {
          const dbs::Options unchecked = frame.opt().with_perms(false);
          const Value allowed = TRY(compute(p.value, frame.with(unchecked)));
          if (!allowed.is_truthy()) return fail(err::FunctionPermissions{name});
          return {};
        }
      },
      static_cast<const sql::Permission::variant&>(def.permissions));
}

Result<Value> custom_compute(const Function::Custom& call, const dbs::Frame& frame) {
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  TRY(dbs::capabilities_check_function(frame.ctx(), "fn::" + call.name));
  // The lock is held for the lookup only: the permission, the arguments and the body take it
  // again for their own reads and writes.
  auto def = [&]() -> Result<std::shared_ptr<const sql::DefineFunctionStatement>> {
    auto guard = TRY(frame.txn().lock(frame.ctx().cancellation()));
    return kvs::catalogue::get_cached<kvs::def::Function>(*guard, ns, db, call.name);
  }();
  if (!def) return fail(std::move(def).error());
  const sql::DefineFunctionStatement& fn = **def;
  TRY(function_permission_check(fn, call.name, frame));
  TRY(argument_count_check(fn, call.args.size()));
  std::vector<Value> values = TRY(arguments_compute(call.args, frame));
  // The definition outlives the child context, so the argument names can be borrowed.
  dbs::Context scope = dbs::Context::new_child(frame.ctx());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& [arg_name, kind] = fn.args[i];
    Value coerced = TRY(sql::coerce_to(std::move(values[i]), kind));
    scope.add_value(arg_name.value, dbs::ContextValue::owned(std::move(coerced)));
  }
  return block_compute(fn.block, frame.with(scope));
}

}  // namespace

Result<Value> function_compute(const Function& function, const dbs::Frame& frame) {
  const dbs::Options call_opt = frame.opt().with_futures(true);
  if (const auto* normal = std::get_if<Function::Normal>(&function)) {
    return builtin_compute(*normal, frame.with(call_opt));
  }
  if (const auto* custom = std::get_if<Function::Custom>(&function)) {
    return custom_compute(*custom, frame.with(call_opt));
  }
  // Embedded scripts are not part of this system: refused before any argument is evaluated.
  return fail(err::InvalidScript{"Embedded functions are not enabled."});
}

}  // namespace tolvane::eval
