// DEFINE USER: a name ON a level (no scope), then PASSWORD, PASSHASH, ROLES and COMMENT in any
// order. A password is hashed here, with Argon2id and a fresh salt, so the statement never holds
// it in clear; the user's code is drawn from the secure random source.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/iam/types/password_hash.h"
#include "engine/iam/types/role.h"
#include "engine/sql/ast/statements/define/user.h"
#include "engine/sql/value/id_gen.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/define/role_name.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/text_literal.h"

namespace tolvane::syn {
namespace {

// Password and Passhash wrap the same std::string in two types, so that std::get_if in define_user
// can tell a text that still has to be hashed from one that is stored as it stands.
struct Password {
  std::string text;
};
// Moved into the statement's hash unchanged; it does not pass through iam::hash_password.
struct Passhash {
  std::string text;
};
using UserClause = std::variant<Password, Passhash, std::vector<sql::Ident>, sql::Strand>;

// A role name as written, once it names a known role.
Outcome<sql::Ident> user_role(Input in) {
  // role_name serves as the check and its result is dropped; ident then reads again from the same
  // start, so the list keeps the name's own spelling.
  auto [rest, role] = PARSE(role_name(in));
  (void)role;
  auto name = PARSE(ident(in));
  return success(rest, std::move(name.value));
}

// One clause, leading space included. Until a keyword and its space are read a miss is
// recoverable, so alt goes on to the next rule and, after the last, many0 stops before that space.
// Past the keyword, cut makes a missing strand or role final instead of letting the clause look
// absent.
Outcome<UserClause> user_clause(Input in) {
  auto password = [](Input i) -> Outcome<UserClause> {
    auto [at, head] = PARSE(clause_keyword(i, "PASSWORD"));
    (void)head;
    auto [rest, text] = PARSE(cut(expect_as("a strand", strand_raw(at))));
    return success(rest, UserClause{Password{std::move(text)}});
  };
  auto passhash = [](Input i) -> Outcome<UserClause> {
    auto [at, head] = PARSE(clause_keyword(i, "PASSHASH"));
    (void)head;
    auto [rest, text] = PARSE(cut(expect_as("a strand", strand_raw(at))));
    return success(rest, UserClause{Passhash{std::move(text)}});
  };
  auto roles = [](Input i) -> Outcome<UserClause> {
    auto [at, head] = PARSE(clause_keyword(i, "ROLES"));
    (void)head;
    auto [rest, list] = PARSE(cut(separated_list1(at, user_role, comma_sep)));
    return success(rest, UserClause{std::move(list)});
  };
  auto comment = [](Input i) -> Outcome<UserClause> {
    auto [rest, text] = PARSE(comment_clause(i, true));
    return success(rest, UserClause{std::move(text)});
  };
  return alt(in, password, passhash, roles, comment);
}

}  // namespace

Outcome<sql::DefineUserStatement> define_user(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "USER"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [tail, name] = PARSE(cut(ident(at)));
  auto [on_at, gap] = PARSE(cut(required_space(tail)));
  (void)gap;
  // word_no_case would miss recoverably here; the failure is built by hand because nothing other
  // than ON can follow the name.
  auto on = word_no_case(on_at, "ON");
  if (!on.has_value()) return failure(ParseError::Expectation{on_at, "ON"});
  auto [base_at, gap2] = PARSE(cut(required_space(on->rest)));
  (void)gap2;
  auto [pos, base] = PARSE(cut(base_clause(base_at)));
  auto [clauses_end, clauses] = PARSE(many0(pos, user_clause));
  // Checked before the loop below, so a statement with a syntax error is refused without paying
  // for a password hash.
  auto [rest, end] = PARSE(cut(definition_end(clauses_end, "PASSWORD, PASSHASH, ROLES, or COMMENT")));
  (void)end;
  sql::DefineUserStatement out;
  out.name = std::move(name);
  out.base = std::move(base);
  // The default when no ROLES clause is given. A ROLES clause replaces this list and does not add
  // to it.
  out.roles = {sql::Ident{"Viewer"}};
  // Clauses are applied in the order written, so a later one overwrites an earlier one of its
  // kind. PASSWORD and PASSHASH share the hash field: after PASSWORD 'a' PASSHASH 'b' the hash is
  // the text b.
  for (UserClause& c : clauses) {
    if (auto* p = std::get_if<Password>(&c)) {
      out.hash = iam::hash_password(p->text);
      // An empty hash is how hash_password reports an error. The hint points to the start of the
      // clauses, since positions of single clauses are not kept.
      if (out.hash.empty()) return failure(ParseError::Hint{pos, "the password could not be hashed"});
    } else if (auto* h = std::get_if<Passhash>(&c)) {
      out.hash = std::move(h->text);
    } else if (auto* r = std::get_if<std::vector<sql::Ident>>(&c)) {
      out.roles = std::move(*r);
    } else {
      out.comment = std::move(std::get<sql::Strand>(c));
    }
  }
  out.code = sql::random_code();
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
