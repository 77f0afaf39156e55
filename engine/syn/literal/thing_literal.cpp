#include "engine/syn/literal/thing_literal.h"

#include <array>

#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/choice.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/literal_ending.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/literal/number_literal.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace thing_forms_parts {

constexpr QuotedForm kSingle = single_quoted_form("r'");
constexpr QuotedForm kDouble = double_quoted_form("r\"");

// The Id is built in the result from its alternative: moving a finished Id there makes GCC 12 warn
// that its storage may be uninitialised.
template <class A>
Outcome<sql::Id> id_success(Input rest, A&& alternative) {
  return Outcome<sql::Id>(std::in_place, rest, std::forward<A>(alternative));
}


Outcome<sql::Id> integer_key(Input in) {
  auto [rest, n] = PARSE(signed_integer(in));
  auto ending = number_ending(rest);
  if (!ending.has_value()) return pass(std::move(ending).error());
  return id_success(rest, n);
}

Outcome<sql::Id> plus_ident_key(Input in) {
  if (!in.starts_with('+')) return plain(in);
  auto [rest, text] = PARSE(ident_raw(in.substr(1)));
  return id_success(rest, std::move(text));
}

Outcome<sql::Id> dash_ident_key(Input in) {
  const bool dash = in.starts_with('-');
  auto [rest, text] = PARSE(ident_raw(dash ? in.substr(1) : in));
  return id_success(rest, dash ? "-" + text : std::move(text));
}

Outcome<sql::Id> object_key(Input in) {
  auto [rest, object] = PARSE(object_literal(in));
  return id_success(rest, std::move(object));
}

Outcome<sql::Id> array_key(Input in) {
  auto [rest, array] = PARSE(array_literal(in));
  return id_success(rest, std::move(array));
}

}  // namespace thing_forms_parts
}  // namespace

Outcome<sql::Id> record_id_key(Input in) {
  return alt(in, thing_forms_parts::integer_key, thing_forms_parts::plus_ident_key, thing_forms_parts::dash_ident_key,
             thing_forms_parts::object_key, thing_forms_parts::array_key);
}

Outcome<sql::Id> id_generator(Input in) {
  static constexpr std::array<ChoiceRow<sql::Gen>, 3> kGenerators = {
      {{"rand()", sql::Gen::Rand}, {"ulid()", sql::Gen::Ulid}, {"uuid()", sql::Gen::Uuid}}};
  // Generator words first, in exact case; anything else is a literal key.
  if (auto gen = tag_choice<sql::Gen>(in, kGenerators); gen.has_value())
    return thing_forms_parts::id_success(gen->rest, gen->value);
  return record_id_key(in);
}

// Tried by several alternatives of the value grammar at the same place, so memoised per parse.
Outcome<sql::Thing> record_id(Input in) {
  static const MemoRule kRule{"record_id"};
  return memoised(kRule, in, [](Input i) -> Outcome<sql::Thing> {
    auto [after_table, tb] = PARSE(ident_raw(i));
    if (!after_table.starts_with(':')) return plain(after_table);
    auto [rest, id] = PARSE(id_generator(after_table.substr(1)));
    return success(rest, sql::Thing{std::move(tb), std::move(id)});
  });
}

Outcome<sql::Thing> quoted_record_id(Input in, const QuotedForm& form) {
  return quoted_value(in, form, record_id, PlainFailure::MakeRecoverable);
}

Outcome<sql::Thing> thing_forms(Input in) {
  return alt(
      in, record_id, [](Input i) { return quoted_record_id(i, thing_forms_parts::kSingle); },
      [](Input i) { return quoted_record_id(i, thing_forms_parts::kDouble); });
}

Outcome<sql::Thing> thing_literal(Input in) { return expect_as("a thing", thing_forms(in)); }

Outcome<std::vector<sql::Value>> target_list(Input in) { return separated_list1(in, statement_target, comma_sep); }

}  // namespace tolvane::syn
