/*
 * Skips white space and comments by moving the input forward. The comment forms begin with space0,
 * so they can be repeated without handling the space between them, and they report a wrong marker
 * after that space rather than before it.
 */
#include "engine/syn/lex/comment.h"

#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {
namespace {

// A comment form: space0, the marker, the rest of the line.
Outcome<Unit> marked_line_comment(Input in, std::string_view marker) {
  const Input at = space0(in);
  if (!at.starts_with(marker)) return plain(at);
  auto [rest, text] = PARSE(line_rest(at.substr(marker.size())));
  (void)text;
  return success(rest);
}

}  // namespace

Input space0(Input in) {
  std::size_t i = 0;
  while (i < in.size() && is_grammar_space(in[i])) ++i;
  return in.substr(i);
}

Outcome<Unit> space1(Input in) {
  const Input rest = space0(in);
  // space0 returns a suffix of the input, so equal sizes mean that nothing was skipped.
  if (rest.size() == in.size()) return plain(in);
  return success(rest);
}

Outcome<std::string_view> line_rest(Input in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\n') return success(in.substr(i), in.substr(0, i));
    if (in[i] == '\r') {
      if (i + 1 < in.size() && in[i + 1] == '\n') return success(in.substr(i), in.substr(0, i));
      return plain(in);
    }
  }
  // The last line may lack a line break; the rest is then an empty view at the end of the input,
  // which keeps its position in the text.
  return success(in.substr(in.size()), in);
}

Outcome<Unit> block_comment(Input in) {
  const Input at = space0(in);
  if (!at.starts_with("/*")) return plain(at);
  const Input body = at.substr(2);
  const std::size_t end = body.find("*/");
  if (end == Input::npos) return plain(body);
  return success(space0(body.substr(end + 2)));
}

Outcome<Unit> line_comment(Input in) { return marked_line_comment(in, "//"); }

Outcome<Unit> comment(Input in) {
  return alt(
      in, block_comment, line_comment, [](Input i) { return marked_line_comment(i, "--"); },
      [](Input i) { return marked_line_comment(i, "#"); });
}

Outcome<Unit> comments_with_space(Input in) {
  auto [rest, none] = PARSE(skip_many1(space0(in), comment));
  (void)none;
  // A line comment leaves its line break unread, so the space after the last comment still has to
  // be skipped.
  return success(space0(rest));
}

Outcome<Unit> comment_sequence(Input in) {
  return skip_many1(in, [](Input i) { return alt(i, block_comment, line_comment); });
}

}  // namespace tolvane::syn
