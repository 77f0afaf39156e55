/*
 * Finds the extent of an embedded script without parsing its language, and reads call arguments.
 * script_body takes one script_piece after another until none matches, normally at the closing
 * brace, which it leaves unread. nested_block calls script_body again, so inner braces pair up.
 * The pieces are views of the source text. The argument readers are separate from this and use the
 * expression grammar.
 */
#include "engine/syn/literal/script_body.h"

#include "engine/sql/value/value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/comment.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/text_literal.h"

namespace tolvane::syn {
namespace {

// Each of these starts another kind of piece or closes the body, so plain code has to stop before
// it.
constexpr std::string_view kCodeStops = "/{}`'\"";

Outcome<std::string_view> nested_block(Input in) {
  if (!in.starts_with('{')) return plain(in);
  auto [after_body, body] = PARSE(script_body(in.substr(1)));
  (void)body;
  if (!after_body.starts_with('}')) return plain(after_body);
  // The size difference covers "{" and the body; the 1 adds the "}". For "{a}b" that is 4 - 2 + 1
  // = 3 characters.
  return success(after_body.substr(1), in.substr(0, in.size() - after_body.size() + 1));
}

Outcome<std::string_view> quoted_piece(Input in) {
  return recognize(in, quoted_text_raw);
}

Outcome<std::string_view> lone_slash(Input in) {
  if (!in.starts_with('/')) return plain(in);
  return success(in.substr(1), in.substr(0, 1));
}

Outcome<std::string_view> code_run(Input in) {
  const std::size_t end = in.find_first_of(kCodeStops);
  const std::size_t n = end == std::string_view::npos ? in.size() : end;
  // An empty run is refused, so at "}" no alternative matches and the body ends.
  if (n == 0) return plain(in);
  return success(in.substr(n), in.substr(0, n));
}

Outcome<Unit> comments_between_space(Input in) {
  auto [after, c] = PARSE(comment_sequence(space0(in)));
  (void)c;
  return success(space0(after));
}

}  // namespace

Outcome<std::string_view> script_comments(Input in) { return recognize(in, comments_between_space); }

Outcome<std::string_view> script_piece(Input in) {
  return alt(in, script_comments, nested_block, quoted_piece, lone_slash, code_run);
}

Outcome<std::string_view> script_body(Input in) {
  return with_depth(in, [](Input i) -> Outcome<std::string_view> {
    Input at = i;
    for (;;) {
      auto piece = script_piece(at);
      if (!piece.has_value()) {
        if (piece.error().is_failure()) return pass(std::move(piece).error());
        return success(at, i.substr(0, i.size() - at.size()));
      }
      // A piece that consumed nothing would repeat forever, so it ends the loop with a miss.
      if (piece->rest.size() == at.size()) return plain(at);
      at = piece->rest;
    }
  });
}

Outcome<sql::Value> argument(Input in) {
  auto [rest, value] = PARSE(cut(binary_expression(in)));
  return success(optional_space(rest), std::move(value));
}

Outcome<std::vector<sql::Value>> argument_list_of(Input in, char closing, ValueRule value) {
  auto [after_open, opened] = PARSE(open_paren(in));
  std::vector<sql::Value> args;
  Input at = after_open;
  for (;;) {
    // Checked at the top of each round, this accepts both an empty list and a comma before the
    // closing character.
    if (at.starts_with(closing)) return success(at.substr(1), std::move(args));
    // The parenthesis commits: a bad argument is a failure.
    auto [after_arg, arg] = PARSE(cut(value(at)));
    args.push_back(std::move(arg));
    at = optional_space(after_arg);
    if (auto sep = comma_sep(at); sep.has_value()) {
      at = sep->rest;
      continue;
    }
    if (at.starts_with(closing)) return success(at.substr(1), std::move(args));
    return failure(ParseError::UnclosedDelimiter{opened, at});
  }
}

Outcome<std::vector<sql::Value>> argument_list(Input in, char closing) {
  return argument_list_of(in, closing, binary_expression);
}

}  // namespace tolvane::syn
