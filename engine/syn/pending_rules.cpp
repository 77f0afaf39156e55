// Grammar rules whose grammar is built elsewhere and not there yet. Each answers with a failure
// naming what is not parsed yet; when a rule's grammar is written, its definition here goes.
#include <array>
#include <string_view>

#include "engine/sql/entry.h"
#include "engine/sql/kind.h"
#include "engine/sql/limit.h"
#include "engine/sql/operator.h"
#include "engine/sql/start.h"
#include "engine/sql/statement.h"
#include "engine/sql/subquery.h"
#include "engine/sql/thing.h"
#include "engine/syn/chars.h"
#include "engine/syn/grammar.h"
#include "engine/syn/keyword.h"
#include "engine/syn/space.h"

namespace tolvane::syn {
namespace {

// Where nothing can start (the end of the text or a closing or separating character) the answer is
// the recoverable miss the real rule gives there, so that empty blocks and lists frame as they will;
// anywhere else the failure names what is missing.
std::unexpected<Fault> not_parsed_yet(Input in, std::string_view what) {
  if (in.empty() || in[0] == ';' || in[0] == '}' || in[0] == ')' || in[0] == ']' || in[0] == ',') return plain(in);
  return failure(ParseError::Hint{in, what});
}

// A statement keyword of the group at the input, as a whole word.
template <std::size_t N>
bool keyword_ahead(Input in, const std::array<std::string_view, N>& keywords) {
  for (const std::string_view k : keywords) {
    auto r = tag_no_case(in, k);
    if (r.has_value() && (r->rest.empty() || !is_ident_char(r->rest[0]))) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 13> kGroupA = {"ANALYZE",  "BEGIN",  "BREAK", "CANCEL", "COMMIT",
                                                      "CONTINUE", "CREATE", "DEFINE", "DELETE", "FOR",
                                                      "IF",       "INFO",   "INSERT"};
constexpr std::array<std::string_view, 14> kGroupB = {"KILL",   "LIVE",  "OPTION", "RETURN", "OUTPUT",
                                                      "RELATE", "REMOVE", "SELECT", "LET",    "SHOW",
                                                      "SLEEP",  "THROW", "UPDATE", "USE"};
constexpr std::string_view kStatementPending = "this statement is not parsed yet";

// The statements a subquery may hold, each followed by white space.
constexpr std::array<std::string_view, 9> kSubqueryStatements = {"RETURN", "SELECT", "CREATE", "UPDATE", "DELETE",
                                                                 "RELATE", "INSERT", "DEFINE", "REMOVE"};

}  // namespace

Outcome<sql::Statement> statement_group_a(Input in) {
  if (keyword_ahead(in, kGroupA)) return not_parsed_yet(in, kStatementPending);
  return plain(in);
}

Outcome<sql::Statement> statement_group_b(Input in) {
  if (keyword_ahead(in, kGroupB)) return not_parsed_yet(in, kStatementPending);
  return plain(in);
}

Outcome<sql::Subquery> subquery_statement(Input in) {
  for (const std::string_view k : kSubqueryStatements) {
    auto r = tag_no_case(in, k);
    if (r.has_value() && required_space(r->rest).has_value()) return not_parsed_yet(in, kStatementPending);
  }
  return plain(in);
}


Outcome<sql::Entry> block_entry(Input in) { return not_parsed_yet(in, "block entries are not parsed yet"); }

Outcome<sql::Limit> limit_clause(Input in) { return not_parsed_yet(in, "LIMIT clauses are not parsed yet"); }
Outcome<sql::Start> start_clause(Input in) { return not_parsed_yet(in, "START clauses are not parsed yet"); }

}  // namespace tolvane::syn
