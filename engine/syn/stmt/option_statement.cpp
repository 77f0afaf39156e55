/*
 * Reads the OMIT clause and the OPTION statement, both as a keyword, a required space and then
 * their content, but with a different commitment: a miss in the OMIT list is final, while a
 * recoverable miss in the OPTION value falls back to the bare name.
 */
#include "engine/syn/stmt/option_statement.h"

#include <array>
#include <utility>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idioms.h"
#include "engine/sql/ast/statements/option.h"
#include "engine/sql/value/ident.h"
#include "engine/syn/frame/choice.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

// optional space, "=", optional space, TRUE or FALSE.
Outcome<bool> option_value(Input in) {
  // The space before the equals sign is skipped inside this rule, so when the rule misses the
  // caller can resume right after the name with that space unread.
  auto [after_eq, eq] = PARSE(tag(optional_space(in), "="));
  (void)eq;
  static constexpr std::array<ChoiceRow<bool>, 2> kRows = {{{"TRUE", true}, {"FALSE", false}}};
  return keyword_choice<bool>(optional_space(after_eq), kRows);
}

}  // namespace

Outcome<sql::Idioms> omit_clause(Input in) {
  auto [after_word, word] = PARSE(tag_no_case(in, "OMIT"));
  (void)word;
  auto [after_space, space] = PARSE(required_space(after_word));
  (void)space;
  auto [rest, idioms] = PARSE(cut(separated_list1(after_space, local_idiom, comma_sep)));
  return success(rest, sql::Idioms{std::move(idioms)});
}

Outcome<sql::OptionStatement> option_statement(Input in) {
  auto [after_word, word] = PARSE(tag_no_case(in, "OPTION"));
  (void)word;
  auto [after_space, space] = PARSE(required_space(after_word));
  (void)space;
  // The name is not under cut, so "OPTION " with nothing after it stays a recoverable miss.
  auto [after_name, name] = PARSE(ident(after_space));
  auto value = option_value(after_name);
  if (value.has_value()) return success(value->rest, sql::OptionStatement{std::move(name), value->value});
  if (value.error().is_failure()) {
    return pass(expect_as<bool>("'=' followed by a value for the option", std::move(value)).error());
  }
  // Resuming from after_name gives back an equals sign that was read without a usable value.
  return success(after_name, sql::OptionStatement{std::move(name), true});
}

}  // namespace tolvane::syn
