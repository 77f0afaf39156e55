// The grammar rules the frame calls into: the statement by its keyword, the expression entry, block
// entries and the literal rules the parse entries run. Each has its own file where its grammar is
// built.
#pragma once

#include <string_view>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// One statement of a query, chosen by its leading keyword (any case, as a prefix: "breakfast" is
// BREAK, then "fast"; "$" leads a SET without LET); a recoverable error when no keyword leads or
// its form misses.
Outcome<sql::Statement> keyword_statement(Input in);
// What follows "DEFINE" and its white space: one definition of the 13 kinds.
Outcome<sql::DefineStatement> define_statement(Input in);
// What follows "REMOVE" and its white space: the removal of one definition of the 13 kinds.
Outcome<sql::RemoveStatement> remove_statement(Input in);
// A full expression with its binary operators.
Outcome<sql::Value> binary_expression(Input in);
// One operand of an expression.
Outcome<sql::Value> operand(Input in);
// One entry of a block (a bare expression or one of the statements a block may hold).
Outcome<sql::Entry> block_entry(Input in);
// A type descriptor (int, option<string>, array<int, 3>, ...).
Outcome<sql::Kind> kind_descriptor(Input in);
// A JSON-style value, with the white space and comments after it.
Outcome<sql::Value> json_value(Input in);
// An idiom whose errors name `expected`.
Outcome<sql::Idiom> idiom(Input in, std::string_view expected);
// A record id in its bare form (table:id).
Outcome<sql::Thing> record_id(Input in);
// A duration literal (1h30m).
Outcome<sql::Duration> duration_literal(Input in);
// The date-time text grammar (unquoted).
Outcome<sql::Datetime> datetime_text(Input in);
// A quoted text (optional "s" prefix), its errors naming "a strand".
Outcome<sql::Strand> strand_literal(Input in);
// NONE, FULL or WHERE and a condition, its errors naming "a permission".
Outcome<sql::Permission> single_permission(Input in);
// "LIMIT", an optional "BY", a value.
Outcome<sql::Limit> limit_clause(Input in);
// "START", an optional "AT", a value.
Outcome<sql::Start> start_clause(Input in);
// A quoted date-time literal (d'...', '...', d"..." or "...").
Outcome<sql::Datetime> datetime_literal(Input in);
// One binary operator after an operand, with the white space around it.
Outcome<sql::Operator> binary_operator(Input in);
// One of the assignment operators "=", "+=", "-=", "+?=".
Outcome<sql::Operator> assign_operator(Input in);
// An object literal in braces; a recoverable error when the input does not begin with "{".
Outcome<sql::Object> object_literal(Input in);
// An array literal in square brackets; a recoverable error when the input does not begin with "[".
Outcome<sql::Array> array_literal(Input in);
// What stands between "[" (and its space) and "]" after a path: all, last, index, condition or
// expression forms.
Outcome<sql::Part> bracket_content(Input in);
// The same inside a local idiom: "*" or an index ("$" is refused).
Outcome<sql::Part> local_bracket_content(Input in);
// One target of CREATE, UPDATE or DELETE.
Outcome<sql::Value> statement_target(Input in);

// Paths where a value stands: one that begins with a graph step or has at least two parts (a bare
// name is a recoverable miss); a name with any further parts; and the parts that continue a value
// already read (the value unchanged when none follow, or when it cannot lead a path).
Outcome<sql::Value> idiom_without_start(Input in);
Outcome<sql::Value> idiom_value(Input in);
Outcome<sql::Value> idiom_from_value_start(sql::Value value, Input in);
// A path where no graph step is allowed (OMIT lists and the like).
Outcome<sql::Idiom> local_idiom(Input in);
// One statement of the kinds a subquery may hold: RETURN, SELECT, CREATE, UPDATE, DELETE, RELATE,
// INSERT, DEFINE, REMOVE; a recoverable error when none starts.
Outcome<sql::Subquery> subquery_statement(Input in);

}  // namespace tolvane::syn
