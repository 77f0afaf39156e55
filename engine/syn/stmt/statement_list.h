// How statements are framed: the statement list of a whole query and the braced entry list of a
// block (the bodies of FOR, DEFINE FUNCTION, braced IF/ELSE, <future> and block values). Entries
// are separated by statement_separator; an empty statement between two separators ends the list
// (the query entry then reports the leftover), trailing separators are read.
#pragma once

#include <vector>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/separator.h"

namespace tolvane::syn {

// optional_space, one statement (the form its leading keyword names, else a bare expression as a
// Value statement; a failure of the form ends it), optional_space.
Outcome<sql::Statement> parse_statement(Input in);
// optional_space, one block entry, optional_space.
Outcome<sql::Entry> spaced_block_entry(Input in);

// After a first element at `in`: (separator element)*, ending before a separator whose element fails
// recoverably; then the trailing separators.
template <class T, class F>
Outcome<std::vector<T>> separated_tail(Input in, std::vector<T> items, F&& element) {
  for (;;) {
    auto sep = statement_separator(in);
    if (!sep.has_value()) {
      if (sep.error().is_failure()) return pass(std::move(sep).error());
      break;
    }
    auto next = element(sep->rest);
    if (!next.has_value()) {
      if (next.error().is_failure()) return pass(std::move(next).error());
      break;  // the separator stays for the trailing run below
    }
    items.push_back(std::move(next->value));
    in = next->rest;
  }
  auto [rest, none] = PARSE(skip_many0(in, statement_separator));
  (void)none;
  return success(rest, std::move(items));
}

// One or more elements separated by semicolons (the shape of a query).
template <class F>
Outcome<std::vector<rule_value_t<F>>> statement_list(Input in, F&& element) {
  auto [rest, first] = PARSE(element(in));
  std::vector<rule_value_t<F>> items;
  items.push_back(std::move(first));
  return separated_tail(rest, std::move(items), element);
}

// "{", zero or more elements separated by semicolons, "}" (the shape of a block).
template <class F>
Outcome<std::vector<rule_value_t<F>>> braced_list(Input in, F&& element) {
  auto [after, opened] = PARSE(open_brace(in));
  std::vector<rule_value_t<F>> items;
  Input at = after;
  auto first = element(after);
  if (first.has_value()) {
    items.push_back(std::move(first->value));
    auto tail = separated_tail(first->rest, std::move(items), element);
    if (!tail.has_value()) return pass(std::move(tail).error());
    at = tail->rest;
    items = std::move(tail->value);
  } else if (first.error().is_failure()) {
    return pass(std::move(first).error());
  } else {
    auto trailing = PARSE(skip_many0(at, statement_separator));
    at = trailing.rest;
  }
  auto closed = PARSE(close_delimiter(opened, at, close_brace));
  return success(closed.rest, std::move(items));
}

// One or more statements; does not require the input to be used up.
Outcome<std::vector<sql::Statement>> parse_statements(Input in);
// "{", zero or more entries, "}"; a block that is not closed is the failure UnclosedDelimiter
// pointing back at the "{". A recoverable error when the input does not begin with "{".
Outcome<std::vector<sql::Entry>> parse_block(Input in);
// parse_block as a Block.
Outcome<sql::Block> block(Input in);

}  // namespace tolvane::syn
