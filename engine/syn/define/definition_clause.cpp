/*
 * Reads the clauses that several definition grammars share, each rule returning its value with the
 * unread rest of the input. A recoverable miss lets the caller try something else, while cut turns
 * a miss into a failure that ends the parse, so where cut begins decides which error the user
 * sees. Permissions are built in layers: permissions_clause reads the keyword, permissions_choice
 * gathers the FOR rules, and permission_rule joins a list of actions to one permission_choice. The
 * rules keep no state between calls, and the position moves on only through the returned rest.
 */
#include "engine/syn/define/definition_clause.h"

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/sql/ast/base.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/value_ops/list_conversions.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_ending.h"
#include "engine/syn/stmt/word_choices.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kBaseExpected = "a base, one of NAMESPACE, DATABASE, ROOT or KV";

// NONE, FULL or WHERE and a condition; the error of the WHERE alternative when none starts.
Outcome<sql::Permission> permission_choice(Input in) {
  auto none = [](Input i) -> Outcome<sql::Permission> {
    auto [rest, kw] = PARSE(word_no_case(i, "NONE"));
    (void)kw;
    return success(rest, sql::Permission{sql::Permission::None{}});
  };
  auto full = [](Input i) -> Outcome<sql::Permission> {
    auto [rest, kw] = PARSE(word_no_case(i, "FULL"));
    (void)kw;
    return success(rest, sql::Permission{sql::Permission::Full{}});
  };
  auto where = [](Input i) -> Outcome<sql::Permission> {
    auto [after, kw] = PARSE(word_no_case(i, "WHERE"));
    (void)kw;
    auto [at, space] = PARSE(required_space(after));
    (void)space;
    auto [rest, cond] = PARSE(binary_expression(at));
    return success(rest, sql::Permission{sql::Permission::Specific{std::move(cond)}});
  };
  return alt(in, none, full, where);
}

using RuleItem = std::pair<int, sql::Permission>;  // an action and its permission

// FOR actions permission; everything after "FOR " is under cut.
Outcome<std::vector<RuleItem>> permission_rule(Input in) {
  auto [after, kw] = PARSE(word_no_case(in, "FOR"));
  (void)kw;
  // Not yet under cut: FOR without a space after it is still a recoverable miss.
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  std::vector<int> actions;
  Input pos = at;
  // When no action is read, pos stays where it is and the cut required_space after the loop
  // reports the miss.
  if (auto first = permission_action_keyword(pos); first.has_value()) {
    actions.push_back(first->value);
    pos = first->rest;
    // pos moves on only once a comma and the action after it have both been read. In "FOR a,
    // FULL", with a standing for an action, it stays before the comma, and the required space
    // below then fails there.
    for (;;) {
      auto sep = comma_sep(pos);
      if (!sep.has_value()) break;
      auto next = permission_action_keyword(sep->rest);
      if (!next.has_value()) break;
      actions.push_back(next->value);
      pos = next->rest;
    }
  }
  auto [perm_at, gap] = PARSE(cut(required_space(pos)));
  (void)gap;
  auto [rest, perm] = PARSE(cut(permission_choice(perm_at)));
  return success(rest, sql::permission_per_action(std::span<const int>(actions), perm));
}

// NONE or FULL sets the four actions alike and leaves fallback unused. With FOR rules each action
// gets its own entry: if a is action 0 and b action 1, "FOR a NONE, FOR a, b FULL" gives 0 None
// and 1 Full, while 2 and 3 take fallback.
Outcome<sql::Permissions> permissions_choice(Input in, const sql::Permission& fallback) {
  auto all = [](Input i, std::string_view word, sql::Permission p) -> Outcome<sql::Permissions> {
    auto [rest, kw] = PARSE(word_no_case(i, word));
    (void)kw;
    return success(rest, sql::Permissions{p, p, p, p});
  };
  // The errors of these two attempts are dropped, so when nothing matches, the error reported is
  // that of the FOR rules.
  if (auto r = all(in, "NONE", sql::Permission::None{}); r.has_value()) return r;
  if (auto r = all(in, "FULL", sql::Permission::Full{}); r.has_value()) return r;
  auto rules = PARSE(separated_list1(in, permission_rule, comma_or_space));
  std::array<std::optional<sql::Permission>, 4> chosen;
  for (const auto& list : rules.value) {
    for (const auto& [action, permission] : list) {
      // The action number is the slot index, so it must stay within 0 to 3 and follow the order of
      // the four entries that Permissions is built from below.
      auto& slot = chosen[static_cast<std::size_t>(action)];
      if (!slot) slot = permission;  // the first rule naming an action wins
    }
  }
  auto pick = [&](std::size_t i) { return chosen[i] ? *chosen[i] : fallback; };
  return success(rules.rest, sql::Permissions{pick(0), pick(1), pick(2), pick(3)});
}

}  // namespace

// The leading space belongs to the clause, so on a miss the caller still stands before that space
// and can try another clause or the statement end from there.
Outcome<Unit> clause_keyword(Input in, std::string_view keyword) {
  auto [after_space, lead] = PARSE(required_space(in));
  (void)lead;
  auto [after_kw, kw] = PARSE(word_no_case(after_space, keyword));
  (void)kw;
  return required_space(after_kw);
}

Outcome<sql::Strand> comment_clause(Input in, bool committed) {
  auto [at, head] = PARSE(clause_keyword(in, "COMMENT"));
  (void)head;
  auto text = strand_literal(at);
  // Uncommitted, a COMMENT without its text counts as a clause that is not there, and the caller
  // keeps the position before its leading space.
  return committed ? cut(std::move(text)) : text;
}

// Unlike comment_clause, this rule reads no leading space; the caller must have consumed it. The
// same holds for permissions_clause.
Outcome<sql::Duration> changefeed_clause(Input in) {
  auto [after, kw] = PARSE(word_no_case(in, "CHANGEFEED"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  return cut(duration_literal(at));
}

Outcome<sql::Permissions> permissions_clause(Input in, const sql::Permission& fallback) {
  auto [after, kw] = PARSE(word_no_case(in, "PERMISSIONS"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  // The cut covers the whole choice, so a bad condition or an unknown word after PERMISSIONS is
  // final even where the inner rules miss recoverably.
  return cut(permissions_choice(at, fallback));
}

// Without a cut of its own, it leaves to the caller whether a missing permission is final;
// expect_as changes what the error names.
Outcome<sql::Permission> single_permission(Input in) { return expect_as("a permission", permission_choice(in)); }

Outcome<sql::Ident> on_table(Input in, bool committed) {
  auto spaced = [committed](Input i) { return committed ? cut(required_space(i)) : required_space(i); };
  auto [on_at, space] = PARSE(spaced(in));
  (void)space;
  auto on = word_no_case(on_at, "ON");
  // A missing ON is a failure whatever `committed` says; the flag governs the spaces alone.
  if (!on.has_value()) return failure(ParseError::Expectation{on_at, "ON"});
  Input pos = on->rest;
  // A look ahead for TABLE. If the word is absent, pos stays directly after ON and the space just
  // tried is read again below, so "ON person" and "ON TABLE person" both reach ident at the table
  // name.
  if (auto sp = required_space(pos); sp.has_value()) {
    if (auto t = word_no_case(sp->rest, "TABLE"); t.has_value()) pos = t->rest;
  }
  auto [at, gap] = PARSE(spaced(pos));
  (void)gap;
  return cut(ident(at));
}

Outcome<sql::Base> base_clause(Input in) {
  auto r = base_keyword(in);
  if (r.has_value()) return r;
  // The error of base_keyword is replaced by one that lists the accepted bases and is recoverable,
  // which lets base_or_scope go on to SCOPE.
  return recoverable(ParseError::Expectation{in, kBaseExpected});
}

Outcome<sql::Base> base_or_scope(Input in) {
  // The base error is dropped here, so when neither form matches, the caller gets the miss of the
  // word SCOPE and not the list of bases.
  if (auto b = base_clause(in); b.has_value()) return b;
  auto [after, kw] = PARSE(word_no_case(in, "SCOPE"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [rest, name] = PARSE(cut(ident(at)));
  return success(rest, sql::Base{sql::Base::Sc{std::move(name)}});
}

// A misspelled clause surfaces here: the clause loop ends quietly before it, this check then finds
// no statement end, and `expected` tells the user which clauses could have stood there.
Outcome<Unit> definition_end(Input in, std::string_view expected) {
  return expect_as(expected, statement_ending_ahead(in));
}

}  // namespace tolvane::syn
