// The statement choices: a query's statements by their leading keyword, the entries of a block and
// the statements a subquery may hold. A failure of a form ends the choice; a recoverable miss lets
// the caller (or the next form of an ordered choice) try the same text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/expr/if_else.h"
#include "engine/syn/frame/choice.h"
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
template <class V, auto rule>
Outcome<V> into(Input in) {
  auto r = rule(in);
  if (!r.has_value()) return pass(std::move(r).error());
  using T = std::decay_t<decltype(r->value)>;
  Outcome<V> out(std::in_place, r->rest, V(std::in_place_type<T>, std::move(r->value)));
  return out;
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

using StatementForm = Outcome<sql::Statement> (*)(Input);
using S = sql::Statement;

// The word that leads each statement of a query; "$" leads a SET written without LET. Words match
// as keywords do, as prefixes in any letter case ("breakfast" is BREAK, then "fast"); the form
// then reads its word again itself.
constexpr ChoiceRow<StatementForm> kStatementForms[] = {
    {"ANALYZE", into<S, analyze_statement>}, {"BEGIN", into<S, begin_statement>},
    {"BREAK", into<S, break_statement>},     {"CANCEL", into<S, cancel_statement>},
    {"COMMIT", into<S, commit_statement>},   {"CONTINUE", into<S, continue_statement>},
    {"CREATE", into<S, create_statement>},   {"DEFINE", into<S, define_form>},
    {"DELETE", into<S, delete_statement>},   {"FOR", into<S, foreach_statement>},
    {"IF", into<S, ifelse_statement>},       {"INFO", into<S, info_statement>},
    {"INSERT", into<S, insert_statement>},   {"KILL", into<S, kill_statement>},
    {"LET", into<S, set_statement>},         {"LIVE", into<S, live_statement>},
    {"OPTION", into<S, option_form>},        {"RELATE", into<S, relate_statement>},
    {"REMOVE", into<S, remove_form>},        {"RETURN", into<S, output_statement>},
    {"SELECT", into<S, select_statement>},   {"SHOW", into<S, show_statement>},
    {"SLEEP", into<S, sleep_statement>},     {"THROW", into<S, throw_statement>},
    {"UPDATE", into<S, update_statement>},   {"USE", into<S, use_statement>},
    {"$", into<S, set_statement>},
};

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool begins_with(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_upper(text[i]) != ascii_upper(word[i])) return false;
  }
  return true;
}

// No leading word begins another, so at most one row matches any text: the row order is free, and
// a text that leads with one word cannot be any other form (each form misses unless its own word
// leads).
constexpr bool no_word_begins_another(std::span<const ChoiceRow<StatementForm>> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (i != j && begins_with(rows[j].word, rows[i].word)) return false;
    }
  }
  return true;
}
static_assert(no_word_begins_another(kStatementForms));

// The rows whose word may begin with each first byte, in table order: a letter of either case (a
// byte beyond ASCII may begin a character that folds to one, so it keeps every row). A row that is
// passed over would have missed at its first character.
using FormsByByte = RowsByFirstByte<std::size(kStatementForms)>;

const FormsByByte& forms_by_byte() {
  static const FormsByByte table = FormsByByte::build(
      [](char c, std::size_t i) { return may_begin_no_case(Input(&c, 1), kStatementForms[i].word); });
  return table;
}

}  // namespace

Outcome<sql::Statement> keyword_statement(Input in) {
  // keyword_choice over the rows that may begin here: the same row wins, a miss is the same Plain.
  for (const std::uint8_t i : forms_by_byte().at(in)) {
    const ChoiceRow<StatementForm>& row = kStatementForms[i];
    if (no_case_prefix(in, row.word) != kNoMatch) return row.value(in);
  }
  return plain(in);
}

Outcome<sql::Entry> block_entry(Input in) {
  using E = sql::Entry;
  return alt(in, into<E, set_statement>, into<E, output_statement>, into<E, ifelse_statement>,
             into<E, select_statement>, into<E, create_statement>, into<E, update_statement>,
             into<E, relate_statement>, into<E, delete_statement>,
             into<E, insert_statement>, into<E, define_form>, into<E, remove_form>,
             into<E, throw_statement>, into<E, break_statement>, into<E, continue_statement>,
             into<E, foreach_statement>, into<E, binary_expression>);
}

Outcome<sql::Subquery> subquery_statement(Input in) {
  using Q = sql::Subquery;
  return alt(in, into<Q, output_statement>, into<Q, select_statement>, into<Q, create_statement>,
             into<Q, update_statement>, into<Q, delete_statement>, into<Q, relate_statement>,
             into<Q, insert_statement>, into<Q, define_form>, into<Q, remove_form>);
}

}  // namespace tolvane::syn
