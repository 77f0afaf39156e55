// The built-in not: the value's truthiness negated.
#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"

namespace tolvane::fnc {

Result<sql::Value> not_(std::string_view name, Args args) {
  TRY(expect_args(name, args, 1));
  return sql::Value(!args.front().is_truthy());
}

}  // namespace tolvane::fnc
