// Comma-separated lists of values, rows and paths, the clause loop of DEFINE FUNCTION and the LIMIT
// and START clauses with their leading space. A list ends before a comma whose element does not
// follow (the comma stays unconsumed); a failure of any element fails the whole list.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/sql/ast/permission.h"
#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// One or more values (binary_expression).
Outcome<std::vector<sql::Value>> value_list(Input in);
// "(" directly followed by a value_list and ")": one row of INSERT ... VALUES.
Outcome<std::vector<sql::Value>> value_tuple(Input in);
// One or more idioms, each naming "a idiom" when it fails.
Outcome<std::vector<sql::Idiom>> idiom_list(Input in);

// One clause option of DEFINE FUNCTION, read after its body: COMMENT text or PERMISSIONS.
struct FunctionOption {
  struct Comment {
    std::string text;
    bool operator==(const Comment&) const = default;
  };
  std::variant<Comment, sql::Permission> option;
  bool operator==(const FunctionOption&) const = default;
};

// Zero or more COMMENT and PERMISSIONS clauses in any order, in source order. Each is
// required_space, its keyword, required_space and its value under cut (a COMMENT names "a strand",
// a permission "a permission"); an absent keyword ends the loop before its leading space.
Outcome<std::vector<FunctionOption>> function_clauses(Input in);

// required_space, then the LIMIT or START clause.
Outcome<sql::Limit> spaced_limit_clause(Input in);
Outcome<sql::Start> spaced_start_clause(Input in);

}  // namespace tolvane::syn
