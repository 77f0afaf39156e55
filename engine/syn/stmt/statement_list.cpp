#include "engine/syn/stmt/statement_list.h"

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/statement.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

Outcome<sql::Statement> bare_expression_statement(Input in) {
  auto [rest, value] = PARSE(binary_expression(in));
  return success(rest, sql::Statement(std::move(value)));
}

}  // namespace

Outcome<sql::Statement> parse_statement(Input in) {
  auto [rest, stmt] = PARSE(alt(optional_space(in), keyword_statement, bare_expression_statement));
  return success(optional_space(rest), std::move(stmt));
}

Outcome<sql::Entry> spaced_block_entry(Input in) {
  auto [rest, entry] = PARSE(block_entry(optional_space(in)));
  return success(optional_space(rest), std::move(entry));
}

Outcome<std::vector<sql::Statement>> parse_statements(Input in) { return statement_list(in, parse_statement); }

Outcome<std::vector<sql::Entry>> parse_block(Input in) { return braced_list(in, spaced_block_entry); }

Outcome<sql::Block> block(Input in) {
  auto [rest, entries] = PARSE(parse_block(in));
  return success(rest, sql::Block(std::move(entries)));
}

}  // namespace tolvane::syn
