/*
 * Turns words at the start of the input into values by handing fixed row tables to shared
 * matchers. The matcher decides what counts as a match: whole words in any case, whole words in
 * exact case, or a bare prefix. The rules that accept a field list try their keywords first and
 * then start again from the same input.
 */
#include "engine/syn/stmt/word_choices.h"

#include <array>

#include "engine/sql/ast/algorithm.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/tokenizer.h"
#include "engine/syn/frame/choice.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_clauses.h"

namespace tolvane::syn {

Outcome<sql::Base> base_keyword(Input in) {
  // Short and long spellings give the same value, so the result does not tell which was written.
  // Row order is free here because only whole words match.
  static const std::array<ChoiceRow<sql::Base>, 6> kRows = {{
      {"NAMESPACE", sql::Base::Ns{}},
      {"DATABASE", sql::Base::Db{}},
      {"ROOT", sql::Base::Root{}},
      {"NS", sql::Base::Ns{}},
      {"DB", sql::Base::Db{}},
      {"KV", sql::Base::Root{}},
  }};
  return keyword_choice<sql::Base>(in, kRows);
}

Outcome<sql::Algorithm> algorithm_name(Input in) {
  using A = sql::Algorithm;
  static constexpr std::array<ChoiceRow<A>, 13> kRows = {{
      {"EDDSA", A::EdDSA},
      {"ES256", A::Es256},
      {"ES384", A::Es384},
      {"ES512", A::Es512},
      {"HS256", A::Hs256},
      {"HS384", A::Hs384},
      {"HS512", A::Hs512},
      {"PS256", A::Ps256},
      {"PS384", A::Ps384},
      {"PS512", A::Ps512},
      {"RS256", A::Rs256},
      {"RS384", A::Rs384},
      {"RS512", A::Rs512},
  }};
  // Case matters in this one: "HS256" matches and "hs256" is a miss.
  return exact_word_choice<A>(in, kRows);
}

Outcome<sql::Tokenizer> tokenizer_keyword(Input in) {
  using T = sql::Tokenizer;
  static constexpr std::array<ChoiceRow<T>, 4> kRows = {{
      {"BLANK", T::Blank},
      {"CAMEL", T::Camel},
      {"CLASS", T::Class},
      {"PUNCT", T::Punct},
  }};
  return keyword_choice<T>(in, kRows);
}

Outcome<int> permission_action_keyword(Input in) {
  static constexpr std::array<ChoiceRow<int>, 4> kRows = {{
      {"SELECT", 0},
      {"CREATE", 1},
      {"UPDATE", 2},
      {"DELETE", 3},
  }};
  return keyword_choice<int>(in, kRows);
}

Outcome<bool> relate_arrow(Input in) {
  static constexpr std::array<ChoiceRow<bool>, 2> kRows = {{{"->", true}, {"<-", false}}};
  // Arrows need no word boundary, so "->x" gives true and leaves "x".
  return tag_choice<bool>(in, kRows);
}

Outcome<bool> order_direction(Input in) {
  static constexpr std::array<ChoiceRow<bool>, 2> kRows = {{{"ASC", true}, {"DESC", false}}};
  // The space is read before the word, so " up" misses at column 2, whereas "DESC" without a space
  // misses at column 1.
  auto [at, s] = PARSE(required_space(in));
  (void)s;
  return keyword_choice<bool>(at, kRows);
}

Outcome<sql::Output> output_choice(Input in) {
  static const std::array<ChoiceRow<sql::Output>, 5> kRows = {{
      {"NONE", sql::Output::None{}},
      {"NULL", sql::Output::Null{}},
      {"DIFF", sql::Output::Diff{}},
      {"AFTER", sql::Output::After{}},
      {"BEFORE", sql::Output::Before{}},
  }};
  // Keywords must come before the field list, which would otherwise read NONE as a field name.
  // Whole-word matching still lets "nullable" through to the fields.
  auto words = keyword_choice<sql::Output>(in, kRows);
  if (words.has_value()) return words;
  // Reads from the original input; the error of the keyword attempt is dropped, so a miss here
  // reports what field_list found.
  auto [rest, fields] = PARSE(field_list(in));
  return success_assigned(rest, sql::Output(std::move(fields)));
}

Outcome<sql::Fields> live_projection(Input in) {
  // The empty list is the mark for DIFF, and the word is tested first so that it is not read as a
  // field.
  if (auto diff = word_no_case(in, "DIFF"); diff.has_value()) return success(diff->rest, sql::Fields{});
  return field_list(in);
}

}  // namespace tolvane::syn
