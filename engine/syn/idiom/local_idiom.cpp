/*
 * Builds an idiom from a head part, then dot or bracket parts until one misses, then at most one
 * flatten mark. An arrow is refused at both ends of that path: before the head as a recoverable
 * error, after it as a failure. A miss inside brackets is cut, so it also ends the parse.
 */
#include "engine/syn/idiom/local_idiom.h"

#include <utility>

#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/explanations.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/idiom/idiom_part.h"
#include "engine/syn/literal/array_literal.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kLocalIdiom = "a local idiom";

Outcome<sql::Part> local_dot_part(Input in) {
  if (!in.starts_with('.')) return plain(in);
  return dot_part(in.substr(1));
}

Outcome<sql::Idiom> local_body(Input in) {
  auto [after_head, head] = PARSE(with_explanation(first_part(in), graph_ahead, kNoGraphsLocal));
  auto [after_parts, more] = PARSE(many0(after_head, local_idiom_part));
  auto [rest, flatten] = PARSE(opt(after_parts, flatten_mark));
  // "a->b": a graph step after the path, which would otherwise be left to the caller unexplained.
  if (graph_ahead(rest).has_value()) return failure(ParseError::Hint{rest, kNoGraphsLocal});
  std::vector<sql::Part> all;
  // Two extra slots, for the head and a possible flatten mark: "a.b..." has one part in more and
  // fills all three.
  all.reserve(more.size() + 2);
  all.push_back(std::move(head));
  for (sql::Part& p : more) all.push_back(std::move(p));
  if (flatten) all.push_back(std::move(*flatten));
  return success(rest, sql::Idiom(std::move(all)));
}

Outcome<sql::Part> local_index(Input in) {
  auto [rest, n] = PARSE(part_number(in));
  return success(rest, sql::Part(sql::Part::Index{std::move(n)}));
}

}  // namespace

Outcome<sql::Idiom> local_idiom(Input in) { return expect_as(kLocalIdiom, local_body(in)); }

Outcome<sql::Part> local_idiom_part(Input in) { return alt(in, local_dot_part, bracketed_local_part); }

Outcome<sql::Part> local_bracket_content(Input in) {
  auto r = alt(
      in,
      [](Input i) -> Outcome<sql::Part> {
        if (!i.starts_with('*')) return plain(i);
        return success(i.substr(1), sql::Part(sql::Part::All{}));
      },
      local_index);
  // Without the cut, the miss in "tags[x]" would be recoverable, and many0 in local_body could
  // stop there and return "tags" with "[x]" unread.
  return cut(with_explanation(std::move(r), dollar_ahead, kNoDollarLocal));
}

}  // namespace tolvane::syn
