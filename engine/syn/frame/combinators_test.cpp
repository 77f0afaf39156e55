// How rules combine: which error survives, what a cut does, how expectations and explanations are
// attached, and how lists end.
#include "engine/syn/frame/combinators.h"

#include <gtest/gtest.h>

#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident_chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"

namespace tolvane::syn {
namespace engine_syn_frame_combinators_test {

using Text = Outcome<std::string_view>;

// Fails recoverably at a character that cannot be part of a word; the tests below use "-", "+" and
// "(" for that.
Text word(Input in) { return word_chars(in); }
// The counterpart of a recoverable error: the combinators must hand this one on instead of trying
// something else.
Text fails_hard(Input in) { return failure(ParseError::Plain{in}); }
// Puts its error one byte past the start, so that its position tells it from an error of `word`.
// Needs a non-empty input, because substr(1) throws on an empty one.
Text expects_at_next(Input in) { return recoverable(ParseError::Expectation{in.substr(1), "the last"}); }
// Succeeds with the rest equal to the input, the case in which a repetition would never end.
Text consumes_nothing(Input in) { return success(in, std::string_view()); }

// Subtracts pointers, so the fault must point into the very buffer of `whole`; a position in a
// copy of the text would give a meaningless number.
std::size_t offset(std::string_view whole, const Fault& f) {
  return static_cast<std::size_t>(f.error.position().data() - whole.data());
}

TEST(Combinators, AlternativeKeepsTheErrorOfTheLastRule) {
  const std::string text = "-yz";
  // `word` fails at offset 0 with Plain, then the second rule at offset 1 with Expectation. Kind
  // and offset together show that the second error is the one returned.
  auto r = alt(Input(text), word, expects_at_next);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_recoverable());
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::Expectation);
  EXPECT_EQ(offset(text, r.error()), 1u);
}

TEST(Combinators, AlternativeStopsAtAFailureAndAtTheFirstSuccess) {
  const std::string text = "abc";
  // The tag fails recoverably, so the next rule is tried; its failure ends the search. `word`
  // would have matched "abc", so an error here shows that its match was not used.
  auto stopped = alt(Input(text), [](Input i) { return tag(i, "x"); }, fails_hard, word);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().is_failure());
  // The same two rules the other way round: once `word` has matched, the failure behind it no
  // longer counts.
  auto first = alt(Input(text), word, fails_hard);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->value, "abc");
}

TEST(Combinators, OptionalTurnsOnlyRecoverableErrorsIntoAbsence) {
  const std::string text = "-a";
  auto absent = opt(Input(text), word);
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->value.has_value());
  // Absence also gives back the input from before the attempt, so that the next rule can start
  // there.
  EXPECT_EQ(absent->rest, "-a");
  EXPECT_FALSE(opt(Input(text), fails_hard).has_value());
}

TEST(Combinators, RepetitionEndsAtARecoverableErrorAndRefusesEmptySteps) {
  const std::string text = "a-b-c+d";
  // Each step reads a word and a "-" if there is one: "a-", "b-", then "c" alone. The fourth step
  // fails recoverably at "+", which ends the list in front of "+d".
  auto items = many0(Input(text), [](Input i) -> Text {
    auto [rest, w] = PARSE(word_chars(i));
    auto sep = tag(rest, "-");
    // A missing separator is no error for the step: it then ends right behind the word.
    return success(sep ? sep->rest : rest, w);
  });
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(items->value, (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(items->rest, "+d");

  // A step that succeeds without moving would be repeated at the same place for ever, so many0
  // gives an error instead of a list.
  auto empty_step = many0(Input(text), consumes_nothing);
  ASSERT_FALSE(empty_step.has_value());
  EXPECT_TRUE(empty_step.error().is_recoverable());
  EXPECT_EQ(empty_step.error().error.kind(), ParseErrorKind::Plain);

  const std::string none = "+";
  // Zero items satisfy many0, while many1 hands on an error when the first step fails.
  EXPECT_TRUE(many0(Input(none), word).has_value());
  EXPECT_FALSE(many1(Input(none), word).has_value());
  // A failure is not the end of the list; it fails the repetition even though no item has been
  // read yet.
  EXPECT_FALSE(many0(Input(text), fails_hard).has_value());
}

TEST(Combinators, SeparatedListEndsBeforeASeparatorWithoutElement) {
  const std::string text = "a, b, (";
  // After "b" the separator matches, but `word` fails at "(". The list then steps back in front of
  // that separator, so the rest still begins with the comma and the caller can read it.
  auto r = separated_list1(Input(text), word, comma_sep);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(r->rest, ", (");

  const std::string bad_first = "(a";
  // The first element is required, so its error becomes the error of the list and stays
  // recoverable.
  auto first = separated_list1(Input(bad_first), word, comma_sep);
  ASSERT_FALSE(first.has_value());
  EXPECT_TRUE(first.error().is_recoverable());

  // A failing element after a separator fails the whole list.
  const std::string hard = "a, b";
  int calls = 0;
  // The counter lets the first element "a" through and makes the second one, behind the comma,
  // fail hard. With a recoverable error there the list would have ended after "a" instead.
  auto failed = separated_list1(Input(hard), [&](Input i) -> Text { return ++calls == 1 ? word(i) : fails_hard(i); },
                                comma_sep);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().is_failure());

  // A separator that consumes nothing would loop for ever: a recoverable Plain there.
  auto empty_sep = separated_list1(Input(hard), word, [](Input i) { return success(i); });
  ASSERT_FALSE(empty_sep.has_value());
  // "a" takes one byte, so offset 1 is the place where the separator matched nothing.
  EXPECT_EQ(offset(hard, empty_sep.error()), 1u);
}

TEST(Combinators, CutOnlyChangesRecoverableErrors) {
  const std::string text = "-";
  auto r = cut(word(text));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());
  // Only the severity is raised; kind and position of the error are those of the rule.
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::Plain);
  EXPECT_TRUE(cut(word("a")).has_value());
  EXPECT_TRUE(cut(fails_hard(text)).error().is_failure());
}

TEST(Combinators, LookAheadConsumesNothing) {
  const std::string text = "abc def";
  auto r = look_ahead(Input(text), word);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, "abc");
  // The value is what the rule read, yet the rest is the whole text again.
  EXPECT_EQ(r->rest, text);
}

TEST(Combinators, RecognizeGivesTheConsumedSlice) {
  const std::string text = "a::b rest";
  // The value of the inner rule is dropped. The result is the text between the start and the inner
  // rest, here the four bytes "a::b", with the separators in it.
  auto r = recognize(Input(text), [](Input i) { return name_path(i, "::"); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, "a::b");
  EXPECT_EQ(r->rest, " rest");
}

TEST(Combinators, ExpectAsRewritesPlainExpectationAndHintOnly) {
  const std::string text = "abc";
  const Input at = Input(text).substr(1);
  // `expected` and `hint` are compared only if the resulting error carries them, so the empty
  // strings in the last two rows are never looked at.
  struct Row {
    ParseError in;
    ParseErrorKind kind;
    std::string_view expected;
    std::string_view hint;
  };
  // A Plain error gains the expectation, an Expectation has its text replaced and a Hint keeps its
  // hint beside the new text. An ExpectationHint keeps "earlier", and the last two kinds come back
  // as they were.
  const std::vector<Row> rows = {
      {ParseError::Plain{at}, ParseErrorKind::Expectation, "X", ""},
      {ParseError::Expectation{at, "earlier"}, ParseErrorKind::Expectation, "X", ""},
      {ParseError::Hint{at, "why"}, ParseErrorKind::ExpectationHint, "X", "why"},
      {ParseError::ExpectationHint{at, "why", "earlier"}, ParseErrorKind::ExpectationHint, "earlier", "why"},
      {ParseError::UnknownRole{at, "OWNERS"}, ParseErrorKind::UnknownRole, "", ""},
      {ParseError::DepthLimit{at}, ParseErrorKind::DepthLimit, "", ""},
  };
  // Each row runs with both severities, since rewriting the error must not turn a recoverable one
  // into a failure or the reverse.
  for (const Severity sev : {Severity::Recoverable, Severity::Failure}) {
    for (const Row& row : rows) {
      Text r = std::unexpected(Fault{row.in, sev});
      r = expect_as("X", std::move(r));
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().severity, sev);
      const ParseError& e = r.error().error;
      EXPECT_EQ(e.kind(), row.kind) << row.in.debug();
      // Compares pointers, not characters: the rewritten error must still point into the original
      // text, or its line and column could not be worked out.
      EXPECT_EQ(e.position().data(), at.data());
      if (const auto* x = e.get_if<ParseError::Expectation>()) {
        EXPECT_EQ(x->expected, row.expected);
      }
      if (const auto* x = e.get_if<ParseError::ExpectationHint>()) {
        EXPECT_EQ(x->expected, row.expected);
        EXPECT_EQ(x->hint, row.hint);
      }
    }
  }
  EXPECT_TRUE(expect_as("X", word(text)).has_value());
}

TEST(Combinators, CloseDelimiterTurnsAMissingCloserIntoAFailure) {
  const std::string text = "(a b";
  auto opened = open_paren(text);
  ASSERT_TRUE(opened.has_value());
  auto inner = word(opened->rest);
  ASSERT_TRUE(inner.has_value());
  // Takes the opener as well as the place to close at, because the error names both: `opened` at
  // offset 0, and `at` in front of the space where the closer was looked for.
  auto r = close_delimiter(opened->value, inner->rest, close_paren);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());
  const auto* e = r.error().error.get_if<ParseError::UnclosedDelimiter>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->opened.data(), text.data());
  EXPECT_EQ(e->at, " b");

  const std::string closed = "(a )";
  // From offset 2 the input is " )", so this also shows that white space before the closer is
  // accepted.
  auto ok = close_delimiter(Input(closed), Input(closed).substr(2), close_paren);
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->rest.empty());
}

TEST(Combinators, ExplanationUpgradesWhenTheProbeMatchesAtTheErrorPosition) {
  const std::string text = "a->b";
  const Input at = Input(text).substr(1);
  // "<->" stands before its own prefix "<-", because alt takes the first rule that matches.
  auto graph = [](Input i) { return alt(i, [](Input j) { return tag(j, "<->"); }, [](Input j) { return tag(j, "<-"); },
                                        [](Input j) { return tag(j, "->"); }); };
  constexpr std::string_view kWhy = "graphs are not allowed in a local idioms.";

  Text plain_err = recoverable(ParseError::Plain{at});
  // The probe matches "->" at offset 1, so Plain becomes Hint; the severity stays as it was.
  auto r1 = with_explanation(std::move(plain_err), graph, kWhy);
  ASSERT_FALSE(r1.has_value());
  ASSERT_NE(r1.error().error.get_if<ParseError::Hint>(), nullptr);
  EXPECT_EQ(r1.error().error.get_if<ParseError::Hint>()->hint, kWhy);
  EXPECT_TRUE(r1.error().is_recoverable());

  Text expected_err = failure(ParseError::Expectation{at, "a idiom"});
  // An Expectation keeps its text and gains the hint beside it, and a failure stays a failure.
  auto r2 = with_explanation(std::move(expected_err), graph, kWhy);
  ASSERT_FALSE(r2.has_value());
  EXPECT_TRUE(r2.error().is_failure());
  const auto* eh = r2.error().error.get_if<ParseError::ExpectationHint>();
  ASSERT_NE(eh, nullptr);
  EXPECT_EQ(eh->expected, "a idiom");
  EXPECT_EQ(eh->hint, kWhy);

  // The probe runs where the error points, not where the inner rule began.
  Text at_start = recoverable(ParseError::Expectation{Input(text), "a idiom"});
  // At offset 0 the probe meets "a" and does not match, so the error comes back without a hint.
  auto r3 = with_explanation(std::move(at_start), graph, kWhy);
  ASSERT_NE(r3.error().error.get_if<ParseError::Expectation>(), nullptr);

  Text other = recoverable(ParseError::DepthLimit{at});
  // The probe would match at this position too, but a DepthLimit error is not given an
  // explanation.
  EXPECT_EQ(with_explanation(std::move(other), graph, kWhy).error().error.kind(), ParseErrorKind::DepthLimit);
}

TEST(Combinators, MapTransformsTheValue) {
  auto r = map(Input("abc"), word, [](std::string_view w) { return w.size(); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, 3u);
}

}  // namespace engine_syn_frame_combinators_test
}  // namespace tolvane::syn
