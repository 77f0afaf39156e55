// The word choices: the two generic rules over a row table, and the named choices by their rows.
#include "engine/syn/stmt/word_choices.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/sql/ast/algorithm.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/tokenizer.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/thing.h"
#include "engine/syn/define/index_kind.h"
#include "engine/syn/frame/choice.h"
#include "engine/syn/literal/kind_literal.h"
#include "engine/syn/literal/number_literal.h"
#include "engine/syn/literal/thing_literal.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_stmt_word_choices_test {

// The expected text is either "value | rest" or an error line starting with "rec" or "fail".
struct Case {
  std::string text;
  std::string expected;
};

// The rule and the display of its value are both parameters, so rules with different result types
// share one loop. The show function is called only on success.
template <class R, class S>
void run(R&& rule, S&& show, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto r = rule(c.text);
    // Everything after the bar is the unread input as it stands, so "1 |  x" means that the space
    // before x was not consumed.
    const std::string got = r.has_value() ? show(r->value) + " | " + std::string(r->rest)
                                          : (r.error().is_failure() ? "fail " : "rec ") +
                                                test::error_message(r.error().error, c.text);
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

// The cast accepts enums as well as bools and integers, so the tables below expect enumerator
// values: true reads as 1, and reordering an enum changes the expected text.
auto number = [](auto v) { return std::to_string(static_cast<int>(v)); };

TEST(WordChoice, GenericRules) {
  // "ab" is a prefix of "abc" and comes first, the arrangement in which the matchers give
  // different answers for the same input.
  static constexpr std::array<ChoiceRow<int>, 2> kRows = {{{"ab", 1}, {"abc", 2}}};
  auto by_keyword = [](Input in) { return keyword_choice<int>(in, kRows); };
  auto by_tag = [](Input in) { return tag_choice<int>(in, kRows); };
  // A keyword row matches a whole word, whatever the rows' order; a tag row is a prefix, the first
  // one wins even when a later row matches more.
  run(by_keyword, number, {{"ABC", "2 | "}, {"ab x", "1 |  x"}, {"ab.c", "1 | .c"},
                           {"abx", "rec Failed to parse query at line 1 column 1"},
                           {"a", "rec Failed to parse query at line 1 column 1"}});
  // For "abc" the first row matches two characters and leaves "c", where the keyword rule skips
  // that row and returns 2. Tags also compare case, so "AB" misses.
  run(by_tag, number, {{"abc", "1 | c"}, {"AB", "rec Failed to parse query at line 1 column 1"}});
  auto by_exact_word = [](Input in) { return exact_word_choice<int>(in, kRows); };
  // Combines the two strictnesses: "abc" passes over the shorter row as a whole word, and "ABC"
  // misses because of its case.
  run(by_exact_word, number, {{"abc", "2 | "}, {"ab;", "1 | ;"},
                              {"ABC", "rec Failed to parse query at line 1 column 1"},
                              {"abcd", "rec Failed to parse query at line 1 column 1"}});
  // With no rows to try, the result is an ordinary recoverable miss at the start of the input.
  auto empty = [](Input in) { return keyword_choice<int>(in, std::span<const ChoiceRow<int>>{}); };
  run(empty, number, {{"x", "rec Failed to parse query at line 1 column 1"}});
}

// The display uses the long name whatever was typed, so "NS" is expected as NAMESPACE. "NSX"
// guards the word boundary, and SCOPE has no row in the table.
TEST(WordChoice, Base) {
  auto show = [](const sql::Base& b) { return sql::display(b); };
  run(base_keyword, show,
      {{"namespace", "NAMESPACE | "},
       {"Database", "DATABASE | "},
       {"root", "ROOT | "},
       {"NS", "NAMESPACE | "},
       {"db", "DATABASE | "},
       {"KV", "ROOT | "},
       {"NSX", "rec Failed to parse query at line 1 column 1"},
       {"SCOPE s", "rec Failed to parse query at line 1 column 1"}});
}

// The numbers are enumerator values, from 0 for EdDSA to 12 for the last row. "EdDSA", the
// enumerator's own spelling, misses because the row is all upper case.
TEST(WordChoice, AlgorithmsAreUpperCaseOnly) {
  run(algorithm_name, number,
      {{"EDDSA", "0 | "},
       {"HS512", "6 | "},
       {"RS512x", "rec Failed to parse query at line 1 column 1"},
       {"RS512 x", "12 |  x"},
       {"hs256", "rec Failed to parse query at line 1 column 1"},
       {"EdDSA", "rec Failed to parse query at line 1 column 1"}});
}

TEST(WordChoice, TokenizersActionsArrows) {
  run(tokenizer_keyword, number, {{"blank", "0 | "}, {"Camel", "1 | "}, {"CLASS", "2 | "}, {"punct", "3 | "},
                                  {"space", "rec Failed to parse query at line 1 column 1"}});
  run(permission_action_keyword, number, {{"select", "0 | "}, {"CREATE", "1 | "}, {"Update", "2 | "},
                                          {"delete", "3 | "}, {"read", "rec Failed to parse query at line 1 column 1"}});
  // No boundary is needed after an arrow, so x is left over; "<>" shares only its first character
  // with a row and consumes nothing.
  run(relate_arrow, number, {{"->x", "1 | x"}, {"<-", "0 | "}, {"<>", "rec Failed to parse query at line 1 column 1"}});
  // This rule comes from index_kind.h and ignores case: "f64" and "F32" both match, while "F16" is
  // not among its words.
  run(vector_type_keyword, number, {{"f64", "0 | "}, {"F32", "1 | "}, {"I64", "2 | "}, {"i32", "3 | "},
                                    {"I16", "4 | "}, {"F16", "rec Failed to parse query at line 1 column 1"}});
}

// Ascending is 1 and descending 0. The misses at column 2 come after the space was read, the one
// at column 1 from the space itself being absent; " DESCENDING" shows that DESC must be a whole
// word.
TEST(WordChoice, OrderDirection) {
  run(order_direction, number, {{" desc", "0 | "}, {"  ASC, b", "1 | , b"}, {" DESCENDING", "rec Failed to parse query at line 1 column 2"},
                                {"DESC", "rec Failed to parse query at line 1 column 1"},
                                {" up", "rec Failed to parse query at line 1 column 2"}});
}

TEST(WordChoice, Output) {
  // A field list is shown as its text and a keyword as its index in the variant, so the expected
  // numbers depend on the order of the alternatives in sql::Output.
  auto show = [](const sql::Output& o) -> std::string {
    if (const auto* f = std::get_if<sql::Fields>(&o)) {
      auto t = sql::to_text(*f);
      return "fields " + (t.has_value() ? *t : "<display error>");
    }
    return number(o.index());
  };
  // The keyword rows come in mixed case, and the later rows show the fallback starting from the
  // first character: "nullable" keeps its "null".
  run(output_choice, show,
      {{"NONE", "0 | "},
       {"null", "1 | "},
       {"Diff", "2 | "},
       {"after", "3 | "},
       {"BEFORE", "4 | "},
       // A field name that begins with a keyword is a field.
       {"nullable", "fields nullable | "},
       {"nonexistent", "fields nonexistent | "},
       {"a, b", "fields a, b | "}});
}

// Kind names are case-sensitive, unlike most keywords above. "int eger" matches because the space
// ends the word, while "integer" must not be cut down to "int".
TEST(WordChoice, BasicKindNamesAreExactWholeWords) {
  auto show = [](const sql::Kind& k) { return sql::display(k); };
  run(basic_kind_name, show,
      {{"int", "int | "},
       {"integer", "rec Failed to parse query at line 1 column 1"},
       {"int eger", "int |  eger"},
       {"uuid>", "uuid | >"},
       {"datetime", "datetime | "},
       {"INT", "rec Failed to parse query at line 1 column 1"},
       {"Bool", "rec Failed to parse query at line 1 column 1"}});
}

TEST(WordChoice, NumberSignAndSuffix) {
  // The sign is required by this rule, so a plain "1" is a miss; minus gives 0 and plus gives 1.
  run(number_sign, number, {{"-1", "0 | 1"}, {"+1", "1 | 1"}, {"1", "rec Failed to parse query at line 1 column 1"}});
  // The suffix is matched as a prefix without a word boundary, so "decimal" yields the value for
  // "dec" and leaves "imal".
  run(number_suffix, number,
      {{"f", "1 | "}, {"dec", "2 | "}, {"decimal", "2 | imal"}, {"F", "rec Failed to parse query at line 1 column 1"}});
  auto show = [](std::int64_t v) { return std::to_string(v); };
  // The smallest 64-bit value has a magnitude one above the largest positive one, so the same
  // digits are accepted with a minus and refused without it. Overflow is a recoverable miss at
  // column 1, not a wrapped number.
  run(signed_integer, show,
      {{"-9223372036854775808", "-9223372036854775808 | "},
       {"+7x", "7 | x"},
       {"-", "rec Failed to parse query at line 1 column 1"},
       {"9223372036854775808", "rec Failed to parse query at line 1 column 1"}});
}

TEST(WordChoice, IdGenerator) {
  // Generators print by number. Other ids are put into a Thing with table "t" so that the display
  // shows them as a key, such as "t:42".
  auto show = [](const sql::Id& id) {
    if (const auto* g = std::get_if<sql::Gen>(&id)) return "gen " + number(*g);
    return "key " + sql::display(sql::Thing{"t", id});
  };
  run(id_generator, show,
      {{"rand()", "gen 0 | "},
       {"ulid()", "gen 1 | "},
       {"uuid()", "gen 2 | "},
       // Upper case is not a generator: the literal key reads the word and leaves the parentheses.
       {"UUID()", "key t:UUID | ()"},
       {"42", "key t:42 | "}});
}

}  // namespace engine_syn_stmt_word_choices_test
}  // namespace tolvane::syn
