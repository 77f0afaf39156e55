// DEFINE FUNCTION fn::name($arg: kind, ...) { block } [COMMENT 'text'] [PERMISSIONS ...].
// Up to and including the block every miss stays recoverable except an argument list that is not
// closed; only the clauses after the block commit once their keyword and space are read. The
// end check keeps its severity, so a statement with a foreign clause lets the other kinds try.
#include <utility>
#include <variant>
#include <vector>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/function.h"
#include "engine/sql/value/kind.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/list_rules.h"
#include "engine/syn/stmt/statement_list.h"

namespace tolvane::syn {
namespace {

using Argument = std::pair<sql::Ident, sql::Kind>;

// "$", the name directly after it, ":" with optional space around it, the kind.
Outcome<Argument> function_argument(Input in) {
  auto [after_dollar, d] = PARSE(tag(in, "$"));
  (void)d;
  auto [after_name, name] = PARSE(ident(after_dollar));
  auto [after_colon, c] = PARSE(tag(optional_space(after_name), ":"));
  (void)c;
  // After the colon only a kind may stand: a word that is none is pointed at.
  auto [rest, kind] = PARSE(cut(kind_descriptor(optional_space(after_colon))));
  return success(rest, Argument{std::move(name), std::move(kind)});
}

// "(" arguments ")", a comma before ")" allowed; an argument followed by neither "," nor ")" is
// the failure UnclosedDelimiter pointing back at the "(".
Outcome<std::vector<Argument>> function_arguments(Input in) {
  auto [pos, opened] = PARSE(open_paren(in));
  std::vector<Argument> args;
  for (;;) {
    auto close = close_paren(pos);
    if (close.has_value()) return success(close->rest, std::move(args));
    if (close.error().is_failure()) return pass(std::move(close).error());
    auto [after_arg, arg] = PARSE(function_argument(pos));
    args.push_back(std::move(arg));
    auto sep = comma_sep(after_arg);
    if (sep.has_value()) {
      pos = sep->rest;
      continue;
    }
    if (sep.error().is_failure()) return pass(std::move(sep).error());
    auto closed = close_paren(after_arg);
    if (closed.has_value()) return success(closed->rest, std::move(args));
    if (closed.error().is_failure()) return pass(std::move(closed).error());
    return failure(ParseError::UnclosedDelimiter{opened, closed.error().error.position()});
  }
}

}  // namespace

Outcome<sql::DefineFunctionStatement> define_function(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "FUNCTION"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [name_at, prefix] = PARSE(tag(at, "fn::"));  // the prefix is case-sensitive
  (void)prefix;
  auto [after_name, name] = PARSE(name_path(name_at));
  auto [after_args, args] = PARSE(function_arguments(optional_space(after_name)));
  auto [after_block, body] = PARSE(block(optional_space(after_args)));
  auto [pos, clauses] = PARSE(function_clauses(after_block));
  auto [rest, end] = PARSE(cut(definition_end(pos, "PERMISSIONS or COMMENT")));
  (void)end;
  sql::DefineFunctionStatement out;
  out.name = sql::Ident{std::move(name)};
  out.args = std::move(args);
  out.block = std::move(body);
  out.permissions = sql::Permission::Full{};
  for (FunctionOption& c : clauses) {
    if (auto* comment = std::get_if<FunctionOption::Comment>(&c.option)) {
      out.comment = sql::Strand{std::move(comment->text)};
    } else {
      out.permissions = std::move(std::get<sql::Permission>(c.option));
    }
  }
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
