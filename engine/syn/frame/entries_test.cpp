// The parse entries: blank text, rendered grammar errors, leftovers, the depth reset and the
// "parser" span. The frame is run with stand-in rules where the real grammar is not there yet.
#include "engine/syn/frame/entries.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/value/datetime.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/to_end.h"
#include "engine/syn/lex/ident_chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_list.h"
#include "engine/util/log.h"

namespace tolvane::syn {
namespace engine_syn_frame_entries_test {

// Gives "no error" on success, so that a comparison shows an unexpected success as a plain
// mismatch instead of asking a value for its error.
template <class T>
std::string error_text(const Result<T>& r) {
  return r.has_value() ? "no error" : r.error().to_string();
}

TEST(Entries, BlankTextIsQueryEmptyForEveryEntry) {
  // The last text holds a no-break space, an em space and an ideographic space. Each takes several
  // bytes in UTF-8, so a blank test that looked at single bytes would miss them.
  for (const std::string text : {"", " ", " \t\r\n ", "\v\f", "\u00a0\u2003\u3000"}) {
    EXPECT_EQ(error_text(query_to_end(text)), "Specify some SQL code to execute");
    EXPECT_EQ(error_text(json_to_end(text)), "Specify some SQL code to execute");
    EXPECT_EQ(error_text(idiom_to_end(text)), "Specify some SQL code to execute");
    EXPECT_EQ(error_text(parse_thing(text)), "Specify some SQL code to execute");
    EXPECT_EQ(error_text(parse_duration(text)), "Specify some SQL code to execute");
    EXPECT_EQ(error_text(parse_datetime(text)), "Specify some SQL code to execute");
    EXPECT_EQ(error_text(parse_query(text)), "Specify some SQL code to execute");
  }
}

TEST(Entries, ACommentIsNotBlank) {
  // A comment is not white space, so the text reaches the grammar, which finds no statement in it:
  // InvalidQuery, not QueryEmpty.
  const Result<sql::Query> r = query_to_end("-- only a comment");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is<err::InvalidQuery>());
}

// A stand-in value rule: "1h" and nothing else.
Outcome<std::string_view> one_hour(Input in) { return tag(in, "1h"); }

TEST(Entries, LeftoverOfASingleValueIsQueryRemaining) {
  auto run = [](std::string_view text) {
    // The rule reads no white space, which makes the two sides differ: a space behind "1h" is left
    // over, while a space in front of it makes the rule itself fail at column 1.
    return parse_to_end<std::string>(text, Leftover::Remaining,
                                     [](Input in) -> Outcome<std::string> {
                                       auto [rest, v] = PARSE(one_hour(in));
                                       return success(rest, std::string(v));
                                     });
  };
  EXPECT_EQ(run("1h").value(), "1h");
  EXPECT_EQ(error_text(run("1h ")), "The SQL query was not parsed fully");
  EXPECT_EQ(error_text(run(" 1h")),
            "Parse error: Failed to parse query at line 1 column 1\n"
            "  |\n"
            "1 |  1h\n"
            "  | ^ \n");
}

// Stand-in statements: words with optional space around them.
Outcome<std::string_view> word_statement(Input in) {
  // Takes the space on both sides, so that the list finds the semicolon or the next word directly
  // behind a statement.
  auto [rest, w] = PARSE(word_chars(optional_space(in)));
  return success(optional_space(rest), w);
}

Result<std::vector<std::string_view>> words_to_end(std::string_view text) {
  // The list holds views, not copies, so `text` must outlive the result; the callers here pass
  // literals.
  return parse_to_end<std::vector<std::string_view>>(
      text, Leftover::SemicolonHint, [](Input in) { return statement_list(in, word_statement); });
}

TEST(Entries, QueryLeftoverCarriesTheSemicolonHint) {
  // The empty statements between semicolons and the comment at the end add nothing to the count.
  EXPECT_EQ(words_to_end("  /* c */ a ;\n b;;; -- end").value().size(), 2u);
  // "SELECT" counts as a whole statement here and takes the space behind it. No semicolon follows,
  // so "x" is left over at column 8.
  EXPECT_EQ(error_text(words_to_end("SELECT x")),
            "Parse error: Failed to parse query at line 1 column 8 expected query to end\n"
            "  |\n"
            "1 | SELECT x\n"
            "  |        ^ perhaps missing a semicolon on the previous statement?\n");
  EXPECT_EQ(words_to_end("a; ;b").value().size(), 2u);
  // Semicolons alone are not a query: the list needs at least one statement, and the error points
  // at the place where the first should begin.
  EXPECT_EQ(error_text(words_to_end(";")),
            "Parse error: Failed to parse query at line 1 column 1\n"
            "  |\n"
            "1 | ;\n"
            "  | ^ \n");
}

// "(" nested ")" or "x", one depth level per parenthesis.
Outcome<Unit> nested(Input in) {
  // The "x" is read by a call of its own and so takes a level too, one more than there are
  // parentheses.
  return with_depth(in, [](Input i) -> Outcome<Unit> {
    if (i.starts_with('x')) return success(i.substr(1));
    auto [after, open] = PARSE(tag(i, "("));
    (void)open;
    auto [rest, none] = PARSE(nested(after));
    (void)none;
    // Once "(" has been read nothing else can match, so the cut turns a missing ")" into a
    // failure.
    auto [end, close] = PARSE(cut(tag(rest, ")")));
    (void)close;
    return success(end);
  });
}

TEST(Entries, DeepNestingEndsWithTheDepthMessageAndTheNextParseStartsAtZero) {
  auto run = [](std::string_view text) { return parse_to_end<Unit>(text, Leftover::Remaining, nested); };
  // The first 30 parentheses take all the levels, so the 31st is refused at offset 30, which is
  // column 31.
  const std::string deep = std::string(100, '(') + "x" + std::string(100, ')');
  const std::string message = error_text(run(deep));
  // Compares the first line only; the excerpt of the source text follows behind it.
  EXPECT_EQ(message.substr(0, message.find('\n')), "Parse error: Exceeded maximum parse depth at line 1 column 31");
  // 29 parentheses and the "x" inside them: 30 levels.
  const std::string ok = std::string(29, '(') + "x" + std::string(29, ')');
  // This text needs the full limit, so a single level left over from the parse above would make it
  // fail.
  EXPECT_TRUE(run(ok).has_value());
  EXPECT_EQ(parse_depth(), 0);
}

TEST(Entries, GrammarErrorsOfBothOutcomesAreInvalidQuery) {
  // Both rules fail at offset 2 of "person", which is column 3, and differ only in severity. The
  // rendered text must be the same, since the caller cannot see which of the two it was.
  auto hard = [](Input in) -> Outcome<Unit> { return failure(ParseError::Expectation{in.substr(2), "a thing"}); };
  auto soft = [](Input in) -> Outcome<Unit> { return recoverable(ParseError::Expectation{in.substr(2), "a thing"}); };
  const std::string expected =
      "Parse error: Failed to parse query at line 1 column 3 expected a thing\n"
      "  |\n"
      "1 | person\n"
      "  |   ^ \n";
  EXPECT_EQ(error_text(parse_to_end<Unit>("person", Leftover::Remaining, hard)), expected);
  EXPECT_EQ(error_text(parse_to_end<Unit>("person", Leftover::Remaining, soft)), expected);
}

TEST(Entries, QueryErrorsOfStatementsAndPaths) {
  EXPECT_EQ(error_text(query_to_end("ANALYZE INDEX i person;")),
            "Parse error: Failed to parse query at line 1 column 17\n"
            "  |\n"
            "1 | ANALYZE INDEX i person;\n"
            "  |                 ^ \n");
  // "1h" and "a.b" are paths; these are not.
  for (const char* t : {"person:1", "2024-01-01T00:00:00Z", "{}"}) {
    // InvalidQuery, not QueryRemaining: the idiom rule itself fails on these, instead of reading a
    // first part and leaving the rest over.
    EXPECT_TRUE(idiom_to_end(t).error().is<err::InvalidQuery>());
  }
  // "1h" in particular must not be read as the number 1 with an "h" left over.
  for (const char* t : {"1h", "a.b", "$x"}) EXPECT_TRUE(json_to_end(t).error().is<err::InvalidQuery>()) << t;
}

// The signing key of a token definition is masked wherever the error points on its line.
TEST(Entries, ATokenKeyNeverShowsInAQueryError) {
  // The error arises at a different place each time: behind the key, in front of it at the unknown
  // type, behind a later clause, and at a key without quotes.
  for (const char* text : {"DEFINE TOKEN tk ON DATABASE TYPE HS512 VALUE 'k3y-s3cret' COMMENT",
                           "DEFINE TOKEN tk ON DATABASE TYPE NOPE VALUE 'k3y-s3cret'",
                           "DEFINE TOKEN tk ON DATABASE VALUE 'k3y-s3cret' TYPE HS512 EXTRA",
                           "DEFINE TOKEN tk ON DATABASE TYPE HS512 VALUE k3y-s3cret"}) {
    const std::string shown = error_text(query_to_end(text));
    // Makes sure that there is an error text at all; otherwise the search below would pass on "no
    // error".
    EXPECT_TRUE(shown.starts_with("Parse error: ")) << shown;
    // Looks for the part behind the dash, so that it is found even if only that piece of the key
    // were shown.
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  }
  // The column counts in the original text, the caret in the masked line. The quoted key takes 12
  // characters and its mask 5, so column 50 is marked 7 places further left, under the 43rd
  // character.
  EXPECT_EQ(error_text(query_to_end("DEFINE TOKEN tk ON DB VALUE 'k3y-s3cret' COMMENT 1")),
            "Parse error: Failed to parse query at line 1 column 50 expected a strand\n"
            "  |\n"
            "1 | DEFINE TOKEN tk ON DB VALUE '***' COMMENT 1\n"
            "  |                                           ^ \n");
}

TEST(Entries, QueryTextThatIsNotUtf8FailsAtItsFirstBadByte) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"CREATE a SET n = '\xff';",
       "Parse error: Failed to parse query at line 1 column 19 expected valid UTF-8 text\n"
       "  |\n"
       "1 | CREATE a SET n = '\n"
       "  |                   ^ \n"},
      {"SELECT 1;\nCREATE a SET n = 'ok\xc3';",
       "Parse error: Failed to parse query at line 2 column 21 expected valid UTF-8 text\n"
       "  |\n"
       "2 | CREATE a SET n = 'ok\n"
       "  |                     ^ \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(parse_query(c.text)), c.expected) << c.text;
  // c3 followed by a9 is a complete two-byte character.
  EXPECT_TRUE(parse_query("CREATE a SET n = '\xc3\xa9';").has_value()) << "valid UTF-8 stays accepted";
}

TEST(Entries, QueryStatementsAroundEmptyOnes) {
  // Semicolons may stand next to each other or have spaces, comments and line breaks between them,
  // also at the end; only the two RETURN statements count.
  for (const char* t : {"RETURN 1;;RETURN 2", "RETURN 1; ;RETURN 2", "RETURN 1; /* c */ ;\n ; RETURN 2;  ;"}) {
    auto q = parse_query(t);
    ASSERT_TRUE(q.has_value()) << t << ": " << error_text(q);
    EXPECT_EQ(q->value.statements.size(), 2u) << t;
  }
}

TEST(Entries, AnOverflowingDurationIsAParseError) {
  // The first number fits 64 bits until it is turned into seconds, while the one behind SLEEP is
  // too large by itself. In the second text the hour is fine and the weeks overflow.
  for (const char* t : {"CREATE a SET d = 9999999999999999999y", "CREATE a SET d = 1h30500568904944w",
                        "SLEEP 99999999999999999999s"}) {
    EXPECT_TRUE(parse_query(t).error().is<err::InvalidQuery>()) << t;
  }
  // A week has 604800 seconds, so this is 18446744073709526400 seconds, 25215 below the largest
  // unsigned 64-bit number. The text above with one week more is the first that does not fit.
  EXPECT_TRUE(parse_query("CREATE a SET d = 30500568904943w").has_value());
}

TEST(Entries, SingleValueEntriesReadTheirLiterals) {
  EXPECT_TRUE(parse_thing("person:1").has_value());
  EXPECT_TRUE(parse_duration("1h").has_value());
  EXPECT_TRUE(parse_datetime("2024-01-01T00:00:00Z").has_value());
  // "1h x" begins with a valid duration and still fails, because an entry must use up the whole
  // text.
  for (const char* t : {"{}", "a.b", "1h x"}) {
    EXPECT_FALSE(parse_thing(t).has_value()) << t;
    EXPECT_FALSE(parse_duration(t).has_value()) << t;
    EXPECT_FALSE(parse_datetime(t).has_value()) << t;
  }
}

TEST(Entries, ParseQueryOpensTheParserSpan) {
  const std::string text = "SELECT 1";
  // Parsed once before the sink exists, to show that capturing the log does not change the result;
  // the events of this call are not in the count below.
  const std::string without = error_text(parse_query(text));
  log::CapturingSink sink;
  EXPECT_EQ(error_text(parse_query(text)), without);
  EXPECT_EQ(error_text(parse_json(text)), error_text(json_to_end(text)));
  EXPECT_EQ(error_text(parse_idiom(text)), error_text(idiom_to_end(text)));
  EXPECT_TRUE(sink.contains(log::Level::Debug, "parser{length=8}: enter"));
  EXPECT_TRUE(sink.contains(log::Level::Debug, "parser{length=8}: exit"));
  // Three entries with one enter and one exit each. The exit is logged whether or not the parse
  // succeeds.
  EXPECT_EQ(sink.events().size(), 6u);
  (void)parse_thing(text);
  (void)parse_duration(text);
  (void)parse_datetime(text);
  EXPECT_EQ(sink.events().size(), 6u);  // no span around the single-value entries
}

}  // namespace engine_syn_frame_entries_test
}  // namespace tolvane::syn
