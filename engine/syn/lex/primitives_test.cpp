// The lexical primitives of the parser as one table: rule, input, outcome.
#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/syn/lex/character.h"
#include "engine/syn/lex/comment.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/digits.h"
#include "engine/syn/lex/ident_chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_ending.h"

namespace tolvane::syn {
namespace engine_syn_lex_primitives_test {

// One overload for each value type the rules give; describe picks it by the type of the value, so
// a rule with another value type calls for an overload here.
std::string show(std::string_view v) { return std::string(v); }
// The empty value leaves two spaces before the bar: "ok  | rest".
std::string show(Unit) { return ""; }
std::string show(std::uint32_t v) { return std::to_string(v); }
// Given as a number of at least four hex digits, so that characters such as U+2028 and U+FFFD can
// be read in an expected text.
std::string show(char32_t v) { return fmt::format("U+{:04X}", static_cast<unsigned>(v)); }

// Names the kinds that rows expect. Another kind shows as "Other", which no row expects, so its
// row fails without telling which kind it was.
const char* kind_name(ParseErrorKind k) {
  switch (k) {
    case ParseErrorKind::Plain: return "Plain";
    case ParseErrorKind::BadInteger: return "BadInteger";
    case ParseErrorKind::IntegerOutOfRange: return "IntegerOutOfRange";
    default: return "Other";
  }
}

// "ok <value> | <rest>", or "rec <kind> @<offset>" / "fail <kind> @<offset>".
template <class T>
std::string describe(std::string_view whole, const Outcome<T>& r) {
  // The rest is part of the text, so a rule that matches but reads too much or too little fails
  // its row.
  if (r.has_value()) return "ok " + show(r->value) + " | " + std::string(r->rest);
  const ParseError& e = r.error().error;
  // A pointer difference, counted in bytes from 0. It holds only if the error's position is a view
  // into `whole` itself; a position in a copy of the text would give a meaningless number.
  const std::size_t at = static_cast<std::size_t>(e.position().data() - whole.data());
  return fmt::format("{} {} @{}", r.error().is_failure() ? "fail" : "rec", kind_name(e.kind()), at);
}

using Rule = std::function<std::string(std::string_view)>;

// Wraps a rule of any value type that show knows into one that gives text, so that rules of
// different types fit in one table. describe gets the same view that f parsed, as its offset
// needs.
template <class F>
Rule rule(F f) {
  return [f](std::string_view in) { return describe(in, f(in)); };
}
// For rules that return the remaining input instead of an outcome. They have no way to report a
// miss, so "ok" is fixed here and the text looks like that of a Unit rule.
Rule space_rule(Input (*f)(Input)) {
  return [f](std::string_view in) { return "ok  | " + std::string(f(in)); };
}

struct Case {
  const char* name;
  Rule run;
  // Owns the bytes that the outcome's views point into while describe turns them into text.
  std::string input;
  std::string expected;
};

// A Rule takes the input alone, so rules with more arguments are bound to fixed ones first. Each
// row then runs one rule and compares the whole text of its outcome.
TEST(Primitives, CaseTable) {
  const Rule select = rule([](Input i) { return tag_no_case(i, "SELECT"); });
  const Rule kv = rule([](Input i) { return tag_no_case(i, "KV"); });
  // "USER" comes before "US" because both match as prefixes: in the other order "usERx" would give
  // "us" and leave "ERx".
  const Rule user_us = rule([](Input i) { return keyword_alt2(i, "USER", "US"); });
  // Longest first for the same reason; "nx" misses both longer forms at its second character and
  // falls through to "N".
  const Rule ns3 = rule([](Input i) { return keyword_alt3(i, "NAMESPACE", "NS", "N"); });
  const Rule exact = rule([](Input i) { return tag(i, "rand()"); });
  const Rule opt_space = space_rule(optional_space);
  // Form feed, vertical tab and no-break space do not count as space for this rule, although error
  // locations count the first two as line breaks.
  const Rule req_space = rule(required_space);
  // With 2 for both limits the run is exactly two digits: "123" gives "12" and leaves "3", and
  // "1-" misses.
  const Rule two = rule([](Input i) { return digit_run(i, 2, 2); });
  // The number of digits is checked apart from the value: "1" is too short and gives Plain, while
  // "00" and "13" have two digits but lie outside 1 to 12 and give IntegerOutOfRange.
  const Rule month = rule([](Input i) { return bounded_digits(i, 2, 1, 12); });
  // The upper bound is the largest 32-bit value. 9999999999 does not fit in 32 bits at all, so it
  // gives BadInteger and not IntegerOutOfRange.
  const Rule big = rule([](Input i) { return bounded_digits(i, 10, 0, 4294967295u); });
  const Rule path = rule([](Input i) { return name_path(i, "::"); });
  // Only looks ahead: where it succeeds the rest is the whole input, so " ;" comes back with its
  // space. A miss may still stand further on, as for " :" at 1.
  const Rule ending = rule(statement_ending_ahead);
  const Rule bracket = rule([](Input i) { return expect_char(i, U']'); });
  // é takes two bytes in UTF-8, so its row shows that expect_char moves on by a whole character
  // and leaves just "]".
  const Rule e_acute = rule([](Input i) { return expect_char(i, U'\u00e9'); });

  const std::vector<Case> cases = {
      {"tag_no_case lower case", select, "select a from x", "ok select |  a from x"},
      {"tag_no_case too short", select, "SELEC", "rec Plain @0"},
      {"tag_no_case prefix of longer word", select, "SELECTED", "ok SELECT | ED"},
      {"tag_no_case mixed case", select, "SeLeCt", "ok SeLeCt | "},
      {"tag_no_case other word", select, "SELEXT", "rec Plain @0"},
      {"tag_no_case empty input", select, "", "rec Plain @0"},
      {"tag_no_case Kelvin sign", kv, "\u212AV!", "ok \u212AV | !"},
      {"tag_no_case non-ASCII lookalike", kv, "\u00CBV", "rec Plain @0"},
      {"tag is exact", exact, "RAND()", "rec Plain @0"},
      {"tag matches bytes", exact, "rand()x", "ok rand() | x"},
      {"keyword_alt2 second", user_us, "US x", "ok US |  x"},
      {"keyword_alt2 first wins", user_us, "usERx", "ok usER | x"},
      {"keyword_alt2 neither", user_us, "UX", "rec Plain @0"},
      {"keyword_alt3 third", ns3, "nx", "ok n | x"},
      {"optional_space -- comment to end", opt_space, "-- note", "ok  | "},
      {"optional_space unterminated block", opt_space, "/* open", "ok  | /* open"},
      {"optional_space two blocks then word", opt_space, "/* a */  /* b */ word", "ok  | word"},
      {"optional_space blocks do not nest", opt_space, "/* a /* b */ c */", "ok  | c */"},
      {"optional_space // stops at line feed", opt_space, "// x\n\tword", "ok  | word"},
      {"optional_space # comment", opt_space, " # x\r\n y", "ok  | y"},
      {"optional_space -- with lone CR is no comment", opt_space, " -- a\rb", "ok  | -- a\rb"},
      {"optional_space nothing", opt_space, "x", "ok  | x"},
      {"optional_space lone minus", opt_space, "-x", "ok  | -x"},
      {"required_space on a letter", req_space, "a", "rec Plain @0"},
      {"required_space # comment and line feed", req_space, "# c\na", "ok  | a"},
      {"required_space -- ended by CR LF", req_space, "-- c\r\na", "ok  | a"},
      {"required_space -- with lone CR", req_space, "-- c\ra", "rec Plain @0"},
      {"required_space form feed", req_space, "\fa", "rec Plain @0"},
      {"required_space vertical tab", req_space, "\va", "rec Plain @0"},
      {"required_space no-break space", req_space, "\u00a0a", "rec Plain @0"},
      {"required_space tab and CR", req_space, "\t\ra", "ok  | a"},
      {"space1 none", rule(space1), "x", "rec Plain @0"},
      {"block_comment missing close", rule(block_comment), "  /* abc", "rec Plain @4"},
      {"block_comment missing open", rule(block_comment), "  abc", "rec Plain @2"},
      {"block_comment eats space after", rule(block_comment), "/* a */ \n x", "ok  | x"},
      {"line_comment stops before LF", rule(line_comment), "// note\nx", "ok  | \nx"},
      {"line_comment at end", rule(line_comment), "// note", "ok  | "},
      {"line_comment stops before CR LF", rule(line_comment), "// note\r\nx", "ok  | \r\nx"},
      {"line_comment lone CR", rule(line_comment), "// a\rb", "rec Plain @2"},
      {"line_comment missing //", rule(line_comment), " x", "rec Plain @1"},
      {"comment none matches: # form error", rule(comment), "  x", "rec Plain @2"},
      {"comments_with_space", rule(comments_with_space), " /* a */ # b\n c", "ok  | c"},
      {"comment_sequence refuses --", rule(comment_sequence), "-- note", "rec Plain @0"},
      {"comment_sequence refuses #", rule(comment_sequence), "# note", "rec Plain @0"},
      {"comment_sequence block and //", rule(comment_sequence), "/* a */ // b\nx", "ok  | \nx"},
      {"space_or_comment none", rule(space_or_comment), "x", "rec Plain @0"},
      {"comma_sep spaced", rule(comma_sep), "  ,  a", "ok  | a"},
      {"comma_sep with comments", rule(comma_sep), "/*a*/,-- b\nc", "ok  | c"},
      {"comma_sep semicolon", rule(comma_sep), "  ;", "rec Plain @2"},
      {"comma_or_space space", rule(comma_or_space), " a", "ok  | a"},
      {"comma_or_space none", rule(comma_or_space), "a", "rec Plain @0"},
      {"statement_separator run of three", rule(statement_separator), ";;;", "ok  | "},
      {"statement_separator spaced pair is one", rule(statement_separator), "; ; x", "ok  | x"},
      {"statement_separator with comments", rule(statement_separator), " /* x */ ; /* y */ SELECT 2",
       "ok  | SELECT 2"},
      {"statement_separator none", rule(statement_separator), "  x", "rec Plain @2"},
      {"open_paren", rule(open_paren), "(  a", "ok (  a | a"},
      {"open_paren after space", rule(open_paren), " (", "rec Plain @0"},
      {"close_paren after spaces", rule(close_paren), "  )x", "ok )x | x"},
      {"close_bracket missing", rule(close_bracket), "  x", "rec Plain @2"},
      {"open_brace", rule(open_brace), "{}", "ok {} | }"},
      {"close_brace", rule(close_brace), "}", "ok } | "},
      {"open_bracket", rule(open_bracket), "[ 1", "ok [ 1 | 1"},
      {"digit_run splits a longer run", two, "123", "ok 12 | 3"},
      {"digit_run too few", two, "1-", "rec Plain @0"},
      {"bounded_digits above range", month, "13-01", "rec IntegerOutOfRange @0"},
      {"bounded_digits below range", month, "00", "rec IntegerOutOfRange @0"},
      {"bounded_digits in range", month, "12", "ok 12 | "},
      {"bounded_digits too few", month, "1", "rec Plain @0"},
      {"bounded_digits too large for 32 bits", big, "9999999999", "rec BadInteger @0"},
      {"bounded_digits largest", big, "4294967295", "ok 4294967295 | "},
      {"name_path stops at paren", path, "a_1::b2(", "ok a_1::b2 | ("},
      {"name_path leaves a dangling separator", path, "a::b::", "ok a::b | ::"},
      {"name_path single", path, "abc", "ok abc | "},
      {"name_path separator is exact", path, "a:b", "ok a | :b"},
      {"name_path none", path, "::a", "rec Plain @0"},
      {"word_chars", rule(word_chars), "user_1.name", "ok user_1 | .name"},
      {"ident_chars1 underscore", rule(ident_chars1), "_", "ok _ | "},
      {"ident_chars1 whole input", rule(ident_chars1), "abc123", "ok abc123 | "},
      {"ident_chars1 non-ASCII letter", rule(ident_chars1), "\u00e9t\u00e9", "rec Plain @0"},
      {"ident_chars1 hyphen", rule(ident_chars1), "-a", "rec Plain @0"},
      {"ident_chars1 space", rule(ident_chars1), " a", "rec Plain @0"},
      {"ident_chars1 empty", rule(ident_chars1), "", "rec Plain @0"},
      {"ident_chars1 stops at non-ASCII", rule(ident_chars1), "ab\u00e9", "ok ab | \u00e9"},
      {"statement_ending empty", ending, "", "ok  | "},
      {"statement_ending only comments", ending, " /* x */ ", "ok  |  /* x */ "},
      {"statement_ending space semicolon kept", ending, " ;", "ok  |  ;"},
      {"statement_ending keyword", ending, " then x", "ok  |  then x"},
      {"statement_ending keyword mixed case", ending, "\nElSe", "ok  | \nElSe"},
      {"statement_ending keyword without space", ending, "END", "rec Plain @0"},
      {"statement_ending longer word", ending, " ENDING", "ok  |  ENDING"},
      {"statement_ending comment then paren", ending, "/* c */)", "ok  | /* c */)"},
      {"statement_ending colon fails after space", ending, " :", "rec Plain @1"},
      {"statement_ending other word", ending, " FROM", "rec Plain @1"},
      {"expect_char match", bracket, "]x", "ok U+005D | x"},
      {"expect_char empty", bracket, "", "rec Plain @0"},
      {"expect_char mismatch", bracket, "}", "rec Plain @0"},
      {"expect_char multi-byte", e_acute, "\u00e9]", "ok U+00E9 | ]"},
      {"any_char multi-byte", rule(any_char), "\u2028x", "ok U+2028 | x"},
      {"any_char broken byte", rule(any_char), "\xff" "x", "ok U+FFFD | x"},
      {"any_char empty", rule(any_char), "", "rec Plain @0"},
      {"line_rest", rule(line_rest), "ab\ncd", "ok ab | \ncd"},
  };
  // EXPECT instead of ASSERT, so that one bad row does not hide the rows after it; the name tells
  // which one failed.
  for (const Case& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// The table compares only the kind and offset of an error, so what the error carries is checked
// here.
TEST(Primitives, BoundedDigitsCarriesTheDigits) {
  const std::string text = "13-01";
  auto r = bounded_digits(text, 2, 1, 12);
  ASSERT_FALSE(r.has_value());
  const auto* e = r.error().error.get_if<ParseError::IntegerOutOfRange>();
  // The lines below read through this pointer, so the test has to stop here if the error is of
  // another kind.
  ASSERT_NE(e, nullptr);
  // Only the two digits that were read, not the whole "13-01".
  EXPECT_EQ(e->tried, "13");
  EXPECT_EQ(e->lower, Bound::included(1));
  EXPECT_EQ(e->upper, Bound::included(12));
}

// The Kelvin sign is three bytes in UTF-8 and "V" is one, so the value has 4 bytes for a literal
// of 2. A length taken from the literal would cut the sign in two and leave bytes in the rest.
TEST(Primitives, KelvinSignConsumesBothCharacters) {
  const std::string text = "\u212AV";
  auto r = tag_no_case(text, "KV");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value.size(), 4u);
  EXPECT_TRUE(r->rest.empty());
}

}  // namespace engine_syn_lex_primitives_test
}  // namespace tolvane::syn
