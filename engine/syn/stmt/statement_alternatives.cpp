// The statement choices: the two groups of a query's statements (by leading keyword), the entries
// of a block and the statements a subquery may hold. Each tries its forms in a fixed order; a
// failure stops the choice, a recoverable miss lets the next form try the same text.
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/expr/if_else.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/data_statements.h"
#include "engine/syn/stmt/option_statement.h"
#include "engine/syn/stmt/select_statement.h"
#include "engine/syn/stmt/statement_forms.h"

namespace tolvane::syn {
namespace {

// A rule's value put into the variant `V` (Statement, Entry or Subquery).
template <class V, class F>
auto into(F&& rule) {
  return [rule = std::forward<F>(rule)](Input in) -> Outcome<V> {
    auto r = rule(in);
    if (!r.has_value()) return pass(std::move(r).error());
    using T = std::decay_t<decltype(r->value)>;
    Outcome<V> out(std::in_place, r->rest, V(std::in_place_type<T>, std::move(r->value)));
    return out;
  };
}

// The keyword and its white space, then `rule`.
template <class F>
auto after_keyword(std::string_view keyword, F rule) {
  return [keyword, rule](Input in) -> rule_outcome_t<F> {
    auto [after_word, w] = PARSE(tag_no_case(in, keyword));
    (void)w;
    auto [rest, s] = PARSE(required_space(after_word));
    (void)s;
    return rule(rest);
  };
}

Outcome<sql::DefineStatement> define_form(Input in) { return after_keyword("DEFINE", define_statement)(in); }
Outcome<sql::RemoveStatement> remove_form(Input in) { return after_keyword("REMOVE", remove_statement)(in); }

// IF as a statement: the keyword and white space must lead (if_else reads both forms).
Outcome<sql::IfelseStatement> ifelse_statement(Input in) {
  auto [after_word, w] = PARSE(tag_no_case(in, "IF"));
  (void)w;
  PARSE(required_space(after_word));
  return if_else(in);
}

// OPTION reads its own keyword; the space after it is required.
Outcome<sql::OptionStatement> option_form(Input in) { return option_statement(in); }

}  // namespace

Outcome<sql::Statement> statement_group_a(Input in) {
  using S = sql::Statement;
  return alt(in, into<S>(analyze_statement), into<S>(begin_statement),
             into<S>(break_statement), into<S>(cancel_statement), into<S>(commit_statement),
             into<S>(continue_statement), into<S>(create_statement), into<S>(define_form), into<S>(delete_statement),
             into<S>(foreach_statement), into<S>(ifelse_statement), into<S>(info_statement),
             into<S>(insert_statement));
}

Outcome<sql::Statement> statement_group_b(Input in) {
  using S = sql::Statement;
  return alt(in, into<S>(kill_statement), into<S>(live_statement), into<S>(option_form),
             into<S>(output_statement), into<S>(relate_statement), into<S>(remove_form),
             into<S>(select_statement), into<S>(set_statement), into<S>(show_statement),
             into<S>(sleep_statement), into<S>(throw_statement), into<S>(update_statement), into<S>(use_statement));
}

Outcome<sql::Entry> block_entry(Input in) {
  using E = sql::Entry;
  return alt(in, into<E>(set_statement), into<E>(output_statement), into<E>(ifelse_statement),
             into<E>(select_statement), into<E>(create_statement), into<E>(update_statement),
             into<E>(relate_statement), into<E>(delete_statement),
             into<E>(insert_statement), into<E>(define_form), into<E>(remove_form),
             into<E>(throw_statement), into<E>(break_statement), into<E>(continue_statement),
             into<E>(foreach_statement), into<E>(binary_expression));
}

Outcome<sql::Subquery> subquery_statement(Input in) {
  using Q = sql::Subquery;
  return alt(in, into<Q>(output_statement), into<Q>(select_statement), into<Q>(create_statement),
             into<Q>(update_statement), into<Q>(delete_statement), into<Q>(relate_statement),
             into<Q>(insert_statement), into<Q>(define_form), into<Q>(remove_form));
}

}  // namespace tolvane::syn
