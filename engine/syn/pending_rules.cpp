// Grammar rules whose grammar is built elsewhere and not there yet. Each answers with a failure
// naming what is not parsed yet; when a rule's grammar is written, its definition here goes.
#include <array>
#include <string_view>

#include "engine/sql/entry.h"
#include "engine/sql/edges.h"
#include "engine/sql/function.h"
#include "engine/sql/model.h"
#include "engine/sql/idiom.h"
#include "engine/sql/kind.h"
#include "engine/sql/limit.h"
#include "engine/sql/permission.h"
#include "engine/sql/operator.h"
#include "engine/sql/start.h"
#include "engine/sql/statement.h"
#include "engine/sql/subquery.h"
#include "engine/sql/thing.h"
#include "engine/syn/chars.h"
#include "engine/syn/grammar.h"
#include "engine/syn/ident.h"
#include "engine/syn/keyword.h"
#include "engine/syn/literal_ending.h"
#include "engine/syn/space.h"
#include "engine/syn/value_alternatives.h"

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
constexpr std::string_view kIdiomPending = "idioms are not parsed yet";

// The statements a subquery may hold, each followed by white space.
constexpr std::array<std::string_view, 9> kSubqueryStatements = {"RETURN", "SELECT", "CREATE", "UPDATE", "DELETE",
                                                                 "RELATE", "INSERT", "DEFINE", "REMOVE"};

// Where a path part would begin: ".", "[", the flatten mark "…", or a graph arrow.
bool part_ahead(Input in) {
  return in.starts_with('.') || in.starts_with('[') || in.starts_with("\u2026") || in.starts_with("->") ||
         in.starts_with("<-");
}

// The values a path may continue (not texts, booleans, geometries, script functions ...).
bool can_lead_idiom(const sql::Value& v) {
  const auto& x = v.variant();
  if (const auto* f = std::get_if<Box<sql::Function>>(&x)) return !std::holds_alternative<sql::Function::Script>(**f);
  return std::holds_alternative<sql::Number>(x) || std::holds_alternative<sql::Duration>(x) ||
         std::holds_alternative<sql::Datetime>(x) || std::holds_alternative<sql::Uuid>(x) ||
         std::holds_alternative<sql::Array>(x) || std::holds_alternative<sql::Object>(x) ||
         std::holds_alternative<sql::Thing>(x) || std::holds_alternative<sql::Param>(x) ||
         std::holds_alternative<sql::Table>(x) || std::holds_alternative<Box<sql::Edges>>(x) ||
         std::holds_alternative<sql::Constant>(x) || std::holds_alternative<Box<sql::Subquery>>(x) ||
         std::holds_alternative<Box<sql::Model>>(x);
}

// The first part of a path: a name with an identifier ending, never what a number reads.
Outcome<sql::Ident> first_part_name(Input in) {
  auto number = number_value(in);
  if (number.has_value()) return plain(in);
  if (number.error().is_failure()) return pass(std::move(number).error());
  auto [after, name] = PARSE(ident(in));
  auto [ending, none] = PARSE(ident_ending(after));
  (void)ending;
  (void)none;
  return success(after, std::move(name));
}

}  // namespace

Outcome<sql::Statement> statement_group_a(Input in) {
  if (keyword_ahead(in, kGroupA)) return not_parsed_yet(in, kStatementPending);
  return plain(in);
}

Outcome<sql::Statement> statement_group_b(Input in) {
  if (keyword_ahead(in, kGroupB)) return not_parsed_yet(in, kStatementPending);
  return plain(in);
}

// Paths: a plain name is read as a one-part path; every longer path, graph step and path after a
// value answers that idioms are not parsed yet.
Outcome<sql::Value> idiom_without_start(Input in) {
  if (in.starts_with("->") || in.starts_with("<-")) return not_parsed_yet(in, kIdiomPending);
  auto [after, name] = PARSE(first_part_name(in));
  (void)name;
  if (part_ahead(after)) return not_parsed_yet(after, kIdiomPending);
  return plain(after);
}

Outcome<sql::Value> idiom_value(Input in) {
  auto [after, name] = PARSE(first_part_name(in));
  if (part_ahead(after)) return not_parsed_yet(after, kIdiomPending);
  return success(after, sql::Value(sql::Idiom{{sql::Part(sql::Part::Field{std::move(name)})}}));
}

Outcome<sql::Value> idiom_from_value_start(sql::Value value, Input in) {
  if (can_lead_idiom(value) && part_ahead(in)) return not_parsed_yet(in, kIdiomPending);
  return success(in, std::move(value));
}

Outcome<sql::Idiom> local_idiom(Input in) {
  auto [after, name] = PARSE(first_part_name(in));
  if (part_ahead(after)) return not_parsed_yet(after, kIdiomPending);
  return success(after, sql::Idiom{{sql::Part(sql::Part::Field{std::move(name)})}});
}

Outcome<sql::Subquery> subquery_statement(Input in) {
  for (const std::string_view k : kSubqueryStatements) {
    auto r = tag_no_case(in, k);
    if (r.has_value() && required_space(r->rest).has_value()) return not_parsed_yet(in, kStatementPending);
  }
  return plain(in);
}

Outcome<sql::Entry> block_entry(Input in) { return not_parsed_yet(in, "block entries are not parsed yet"); }

Outcome<sql::Idiom> idiom(Input in, std::string_view) { return not_parsed_yet(in, "idioms are not parsed yet"); }
Outcome<sql::Part> bracket_content(Input in) { return not_parsed_yet(in, "path parts are not parsed yet"); }
Outcome<sql::Part> local_bracket_content(Input in) { return not_parsed_yet(in, "path parts are not parsed yet"); }

Outcome<sql::Permission> single_permission(Input in) { return not_parsed_yet(in, "permissions are not parsed yet"); }
Outcome<sql::Limit> limit_clause(Input in) { return not_parsed_yet(in, "LIMIT clauses are not parsed yet"); }
Outcome<sql::Start> start_clause(Input in) { return not_parsed_yet(in, "START clauses are not parsed yet"); }

}  // namespace tolvane::syn
