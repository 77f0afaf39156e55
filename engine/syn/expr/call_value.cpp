/*
 * Reads the values written as a name with arguments: custom functions after "fn::", scripts after
 * "function", models after "ml::", and built-in functions, along with the bare constants.
 * callable_value tries these in turn on the same input. Each step returns the unread rest with its
 * value, and the next step starts from that rest. Once one of the three fixed prefixes is seen,
 * later steps are wrapped in cut or return a failure directly, which keeps alt from trying the
 * other forms; the built-in reader adds no such commitment of its own.
 */
#include "engine/syn/expr/call_value.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "engine/sql/ast/function.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/script.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/builtin_name.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/number_literal.h"
#include "engine/syn/literal/script_body.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kFunctionArguments = "function arguments";
constexpr std::string_view kVersion = "a version";
constexpr std::string_view kVersionNumber = "a version number";
constexpr std::string_view kModelArguments = "model arguments";

Outcome<std::string_view> name_part(Input in) {
  std::size_t n = 0;
  while (n < in.size() && is_ident_char(in[n])) ++n;
  if (n == 0) return plain(in);
  return success(in.substr(n), in.substr(0, n));
}

Outcome<sql::Value> custom_function(Input after_prefix) {
  auto [after_name, name] = PARSE(cut(name_path(after_prefix)));
  auto [rest, args] = PARSE(expect_as(kFunctionArguments, cut(argument_list(optional_space(after_name), ')'))));
  return success(rest, sql::Value(sql::Function(sql::Function::Custom{std::move(name), std::move(args)})));
}

Outcome<sql::Value> script_function(Input after_prefix) {
  auto [after_args, args] = PARSE(cut(argument_list(optional_space(after_prefix), ')')));
  const Input open = optional_space(after_args);
  if (!open.starts_with('{')) return failure(ParseError::Plain{open});
  // script_body starts after the opening brace and hands back the input at the closing one, which
  // is still to be checked and skipped here.
  auto [at_close, body] = PARSE(cut(script_body(open.substr(1))));
  if (!at_close.starts_with('}')) return failure(ParseError::Plain{at_close});
  return success(at_close.substr(1),
                 sql::Value(sql::Function(sql::Function::Script{sql::Script{std::string(body)}, std::move(args)})));
}

Outcome<std::int64_t> version_number(Input in) { return expect_as(kVersionNumber, signed_integer(in)); }

Outcome<std::string> model_version(Input in) {
  auto [after_open, opened] = PARSE(open_chevron(in));
  auto [after_major, major] = PARSE(version_number(after_open));
  auto [after_dot1, dot1] = PARSE(tag(after_major, "."));
  (void)dot1;
  auto [after_minor, minor] = PARSE(version_number(after_dot1));
  auto [after_dot2, dot2] = PARSE(tag(after_minor, "."));
  (void)dot2;
  auto [after_patch, patch] = PARSE(version_number(after_dot2));
  auto [rest, closed] = PARSE(close_delimiter(opened, after_patch, close_chevron));
  (void)closed;
  // The text is rebuilt from the parsed integers, so spaces inside the chevrons are gone: "< 1.2.3
  // >" gives "1.2.3".
  return success(rest, fmt::format("{}.{}.{}", major, minor, patch));
}

// Needs at least one argument, as an expression is read right after the parenthesis, and accepts
// one trailing comma: "(1, 2,)" gives two values.
Outcome<std::vector<sql::Value>> model_arguments(Input in) {
  auto [after_open, opened] = PARSE(open_paren(in));
  std::vector<sql::Value> args;
  auto [after_first, first] = PARSE(binary_expression(after_open));
  args.push_back(std::move(first));
  Input at = after_first;
  for (;;) {
    if (auto sep = comma_sep(at); sep.has_value()) {
      // The close is tried before another expression, otherwise a trailing comma would demand an
      // argument.
      if (auto closed = close_paren(sep->rest); closed.has_value()) return success(closed->rest, std::move(args));
      auto [after_arg, arg] = PARSE(binary_expression(sep->rest));
      args.push_back(std::move(arg));
      at = after_arg;
      continue;
    }
    auto [rest, closed] = PARSE(close_delimiter(opened, optional_space(at), close_paren));
    (void)closed;
    return success(rest, std::move(args));
  }
}

}  // namespace

Outcome<Input> open_chevron(Input in) {
  if (!in.starts_with('<')) return plain(in);
  // The value is the position of the chevron itself, which model_version passes to close_delimiter
  // together with the place where the closing one is sought.
  return success(optional_space(in.substr(1)), in);
}

Outcome<Input> close_chevron(Input in) {
  const Input at = optional_space(in);
  if (!at.starts_with('>')) return plain(at);
  return success(at.substr(1), at);
}

Outcome<std::string> name_path(Input in) {
  auto [rest, first] = PARSE(name_part(in));
  const Input start = in;
  Input at = rest;
  (void)first;
  while (at.starts_with("::")) {
    auto next = name_part(at.substr(2));
    if (!next.has_value()) break;  // the "::" stays unread
    at = next->rest;
  }
  // at is a suffix of start, so the difference in size is the length read: for "a::b(1)" it is 7 -
  // 3 = 4, giving "a::b".
  return success(at, std::string(start.substr(0, start.size() - at.size())));
}

Outcome<sql::Value> custom_or_script_function(Input in) {
  if (in.starts_with("fn::")) return custom_function(in.substr(4));
  if (in.starts_with("function")) return script_function(in.substr(8));
  return plain(in);
}

Outcome<sql::Value> model_call(Input in) {
  if (!in.starts_with("ml::")) return plain(in);
  auto [after_name, name] = PARSE(cut(name_path(in.substr(4))));
  auto [after_version, version] = PARSE(cut(expect_as(kVersion, model_version(after_name))));
  auto [rest, args] = PARSE(cut(expect_as(kModelArguments, model_arguments(after_version))));
  return success(rest, sql::Value(sql::Model{std::move(name), std::move(version), std::move(args)}));
}

Outcome<sql::Value> builtin_function_call(Input in) {
  auto [after_name, match] = PARSE(builtin_name(in));
  // A constant takes no arguments, so it returns before argument_list is asked for a parenthesis.
  if (const auto* c = std::get_if<sql::Constant>(&match.value)) return success(after_name, sql::Value(*c));
  const std::string_view name = std::get<BuiltinMatch::Name>(match.value).name;
  // Names match by prefix, so this step also turns away longer words: "counter(1)" leaves "er(1)",
  // which does not open an argument list.
  auto [rest, args] = PARSE(expect_as(kFunctionArguments, argument_list(after_name, ')')));
  // Also the decoder call a byte string is written as stays the call it looks like: it names its
  // field and passes the function capability check like any call, and computes to the bytes.
  return success(rest, sql::Value(sql::Function(sql::Function::Normal{std::string(name), std::move(args)})));
}

Outcome<sql::Value> callable_value(Input in) {
  // alt goes on to the next reader only after a recoverable miss. No built-in name begins with
  // "fn::", "function" or "ml::", so the readers do not compete for the same text.
  return alt(in, custom_or_script_function, model_call, builtin_function_call);
}

}  // namespace tolvane::syn
