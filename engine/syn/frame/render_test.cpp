// Rendered parse errors: the message of each kind, line and column over every line break, the
// snippet layout with its trimming and truncation, and secrets kept out of it.
#include "engine/syn/frame/render.h"

#include <gtest/gtest.h>

#include "engine/err/engine_error.h"
#include "engine/syn/lex/location.h"

namespace tolvane::syn {
namespace engine_syn_frame_render_test {

// A position `at` bytes into `text`.
Input pos(const std::string& text, std::size_t at) { return Input(text).substr(at); }
// Takes the first occurrence, so the needle must not appear earlier in the text. In "SELECT name
// FORM person", "FORM" is found at byte 12, which is column 13.
Input pos_of(const std::string& text, std::string_view needle) { return pos(text, text.find(needle)); }

// The error is built by a function from the row's own text, because its positions are views into
// that string. An error made before the row was copied into the vector would point into another
// string.
struct RenderCase {
  const char* name;
  std::string text;
  std::function<ParseError(const std::string&)> error;
  std::string display;  // RenderedError::to_string()
};

// Compares the full display, so the gutter, the caret's column and the blank after a bare caret
// are all pinned. The unclosed delimiter row has its error at byte 13, the end of a 13-character
// text: that is an empty view, reported as column 14, one place past the last character.
TEST(Render, MessageOfEveryKind) {
  // Shared by the rows that differ in what they add to the same position: an expectation extends
  // the message line, while a hint stands beside the caret.
  const std::string sel = "SELECT name FORM person";
  const std::vector<RenderCase> cases = {
      {"Plain at offset 0", "SELECT", [](const std::string& t) { return ParseError::Plain{pos(t, 0)}; },
       "Failed to parse query at line 1 column 1\n"
       "  |\n"
       "1 | SELECT\n"
       "  | ^ \n"},
      {"Expectation", sel, [](const std::string& t) { return ParseError::Expectation{pos_of(t, "FORM"), "X"}; },
       "Failed to parse query at line 1 column 13 expected X\n"
       "  |\n"
       "1 | SELECT name FORM person\n"
       "  |             ^ \n"},
      {"Hint", sel, [](const std::string& t) { return ParseError::Hint{pos_of(t, "FORM"), "why"}; },
       "Failed to parse query at line 1 column 13\n"
       "  |\n"
       "1 | SELECT name FORM person\n"
       "  |             ^ why\n"},
      {"ExpectationHint: leftover of a query", "SELECT 1 SELECT 2",
       [](const std::string& t) {
         // "SELECT 1 " takes 9 bytes, so the leftover starts at column 10. With both parts set,
         // the expectation ends the message and the hint follows the caret.
         return ParseError::ExpectationHint{pos(t, 9), "perhaps missing a semicolon on the previous statement?",
                                            "query to end"};
       },
       "Failed to parse query at line 1 column 10 expected query to end\n"
       "  |\n"
       "1 | SELECT 1 SELECT 2\n"
       "  |          ^ perhaps missing a semicolon on the previous statement?\n"},
      {"UnclosedDelimiter", "SELECT (1 + 2",
       [](const std::string& t) { return ParseError::UnclosedDelimiter{pos(t, 7), pos(t, 13)}; },
       "Missing closing delimiter at line 1 column 14\n"
       "  |\n"
       "1 | SELECT (1 + 2\n"
       "  |              ^ \n"
       "  |\n"
       "1 | SELECT (1 + 2\n"
       "  |        ^ expected this delimiter to be closed\n"},
      {"DepthLimit", "((((x", [](const std::string& t) { return ParseError::DepthLimit{pos(t, 3)}; },
       "Exceeded maximum parse depth at line 1 column 4\n"
       "  |\n"
       "1 | ((((x\n"
       "  |    ^ \n"},
      {"FieldNotGrouped", "SELECT a FROM t GROUP BY b",
       [](const std::string& t) { return ParseError::FieldNotGrouped{pos(t, 7), "a"}; },
       "Found 'a' in SELECT clause at line 1 column 8, but field is not an aggregate function, and is not present in "
       "GROUP BY expression\n"
       "  |\n"
       "1 | SELECT a FROM t GROUP BY b\n"
       "  |        ^ \n"},
      {"SplitNotSelected", "SELECT a FROM t SPLIT b",
       [](const std::string& t) { return ParseError::SplitNotSelected{pos(t, 22), "b"}; },
       "Found 'b' in SPLIT ON clause at line 1 column 23, but field is is not present in SELECT expression\n"
       "  |\n"
       "1 | SELECT a FROM t SPLIT b\n"
       "  |                       ^ \n"},
      {"OrderNotSelected", "SELECT a FROM t ORDER b",
       [](const std::string& t) { return ParseError::OrderNotSelected{pos(t, 22), "b"}; },
       "Found 'b' in ORDER BY clause at line 1 column 23, but field is is not present in SELECT expression\n"
       "  |\n"
       "1 | SELECT a FROM t ORDER b\n"
       "  |                       ^ \n"},
      {"GroupNotSelected", "SELECT a FROM t GROUP b",
       [](const std::string& t) { return ParseError::GroupNotSelected{pos(t, 22), "b"}; },
       "Found 'b' in GROUP BY clause at line 1 column 23, but field is is not present in SELECT expression\n"
       "  |\n"
       "1 | SELECT a FROM t GROUP b\n"
       "  |                       ^ \n"},
      {"UnknownRole", "ROLES OWNERS", [](const std::string& t) { return ParseError::UnknownRole{pos(t, 12), "OWNERS"}; },
       "Invalid role 'OWNERS' at line 1 column 13.\n"
       "  |\n"
       "1 | ROLES OWNERS\n"
       "  |             ^ \n"},
      {"BadInteger", "x = 99999999999999999999",
       [](const std::string& t) { return ParseError::BadInteger{pos(t, 4), IntErrorKind::PosOverflow}; },
       "Failed to parse '99999999999999999999' as an integer: number too large to fit in target type.\n"
       "  |\n"
       "1 | x = 99999999999999999999\n"
       "  |     ^ \n"},
      {"BadFloat", "x = 1.5e",
       [](const std::string& t) { return ParseError::BadFloat{pos(t, 4), FloatErrorKind::Invalid}; },
       "Failed to parse '1.5e' as a float: invalid float literal.\n"
       "  |\n"
       "1 | x = 1.5e\n"
       "  |     ^ \n"},
      {"BadDecimal", "x = 1e99dec",
       [](const std::string& t) {
         // The view is narrowed to the 7 bytes of "1e99dec". The message quotes exactly this view,
         // while its start at byte 4 puts the caret in column 5.
         return ParseError::BadDecimal{pos(t, 4).substr(0, 7), sql::DecimalError{sql::DecimalErrorKind::ExceedsMaximum, {}}};
       },
       "Failed to parse '1e99dec' as decimal: Number exceeds maximum value that can be represented..\n"
       "  |\n"
       "1 | x = 1e99dec\n"
       "  |     ^ \n"},
      {"BadRegex", "x = /(/", [](const std::string& t) { return ParseError::BadRegex{pos(t, 5).substr(0, 1), "missing )"}; },
       "Failed to parse '(' as a regex: missing ).\n"
       "  |\n"
       "1 | x = /(/\n"
       "  |      ^ \n"},
      {"IntegerOutOfRange included", "13-01",
       [](const std::string& t) {
         // Narrowed to "13", so that the message does not quote the rest of the text. Both bounds
         // are included and therefore get square brackets.
         return ParseError::IntegerOutOfRange{pos(t, 0).substr(0, 2), Bound::included(1), Bound::included(12)};
       },
       "Failed to parse '13' as a bounded integer with bounds[1...12]\n"
       "  |\n"
       "1 | 13-01\n"
       "  | ^ \n"},
      {"BadUnicodeEscape", "'\\u{zz}'", [](const std::string& t) { return ParseError::BadUnicodeEscape{pos(t, 3)}; },
       "Invalid unicode escape code.\n"
       "  |\n"
       "1 | '\\u{zz}'\n"
       "  |    ^ \n"},
      {"PathNotMember", "string::nope()", [](const std::string& t) { return ParseError::PathNotMember{pos(t, 8), "string"}; },
       "Path is not a member of string at line 1 column 9\n"
       "  |\n"
       "1 | string::nope()\n"
       "  |         ^ \n"},
      {"RowLength", "(a) VALUES (1, 2)", [](const std::string& t) { return ParseError::RowLength{pos(t, 11), 1, 2, 1}; },
       "Found 2 values in row 1 of VALUES at line 1 column 12, but the field list names 1 field\n"
       "  |\n"
       "1 | (a) VALUES (1, 2)\n"
       "  |            ^ \n"},
  };
  // The error and the render call must use the same c.text, since the location is worked out from
  // where the view lies in it.
  for (const RenderCase& c : cases) {
    EXPECT_EQ(parse_error_render(c.error(c.text), c.text).to_string(), c.display) << c.name;
  }
}

// Covers included, excluded and unbounded sides in both places. It looks at the message alone,
// because the bounds do not affect the snippet.
TEST(Render, IntegerBoundsInEveryForm) {
  const std::string t = "300";
  // Returns the message by value, as the rendered error it is taken from is a temporary.
  auto text = [&](Bound lo, Bound hi) {
    return parse_error_render(ParseError::IntegerOutOfRange{Input(t), lo, hi}, t).text;
  };
  const std::string head = "Failed to parse '300' as a bounded integer with bounds";
  EXPECT_EQ(text(Bound::included(0), Bound::included(255)), head + "[0...255]");
  EXPECT_EQ(text(Bound::included(0), Bound::excluded(256)), head + "[0...256)");
  // An unbounded side leaves neither a number nor a bracket, so the message ends in the dots here
  // and has them straight after "bounds" in the next check.
  EXPECT_EQ(text(Bound::excluded(0), Bound::unbounded()), head + "(0...");
  EXPECT_EQ(text(Bound::unbounded(), Bound::included(255)), head + "...255]");
}

// These texts are placed between a colon and a full stop in the messages for bad integers and
// floats, so they carry no full stop of their own.
TEST(Render, ConversionErrorTexts) {
  EXPECT_EQ(int_error_text(IntErrorKind::Empty), "cannot parse integer from empty string");
  EXPECT_EQ(int_error_text(IntErrorKind::InvalidDigit), "invalid digit found in string");
  EXPECT_EQ(int_error_text(IntErrorKind::PosOverflow), "number too large to fit in target type");
  EXPECT_EQ(int_error_text(IntErrorKind::NegOverflow), "number too small to fit in target type");
  EXPECT_EQ(int_error_text(IntErrorKind::Zero), "number would be zero for non-zero type");
  EXPECT_EQ(float_error_text(FloatErrorKind::Empty), "cannot parse float from empty string");
  EXPECT_EQ(float_error_text(FloatErrorKind::Invalid), "invalid float literal");
}

// The offset counts bytes, while line and column count from 1 and the column counts characters.
struct LocationCase {
  const char* name;
  std::string text;
  std::size_t offset;
  std::uint64_t line;
  std::uint64_t column;
};

TEST(Render, LineAndColumnOverEveryLineBreak) {
  const std::vector<LocationCase> cases = {
      {"offset 0", "a\nb", 0, 1, 1},
      {"on the line feed", "a\nb", 1, 1, 2},
      {"right after a break: preceding line", "a\nb", 2, 1, 3},
      {"second line", "a\nbc", 3, 2, 2},
      {"CR LF: between CR and LF", "ab\r\ncd", 3, 1, 4},
      {"CR LF: right after", "SELECT 1\r\nSELECT 2", 10, 1, 10},
      {"LF: right after", "SELECT 1\nSELECT 2", 9, 1, 10},
      {"lone CR is a break", "a\rb\rcd", 5, 3, 2},
      {"lone CR at the very end", "ab\r", 3, 1, 4},
      {"vertical tab", "a\vbc", 3, 2, 2},
      {"form feed", "a\fbc", 3, 2, 2},
      {"next line U+0085", "a\u0085bc", 4, 2, 2},
      {"line separator U+2028", "a\u2028bc", 5, 2, 2},
      {"paragraph separator U+2029", "a\u2029bc", 5, 2, 2},
      {"multi-byte characters count once", "\u00e9 x", 3, 1, 3},
      {"right after a multi-byte character", "\u00e9x", 2, 1, 2},
      {"tab is one character", "\tx", 1, 1, 2},
      {"end of a text without final break", "abc", 3, 1, 4},
      {"end of a text ending in a break", "abc\n", 4, 1, 5},
      {"third line after breaks", "a\n\nxyz", 4, 3, 2},
  };
  for (const LocationCase& c : cases) {
    // Builds the position as the rest of the text from the offset, the same form the other tests
    // pass as an error position.
    const Location l = error_location(Input(c.text).substr(c.offset), c.text);
    EXPECT_EQ(l.line, c.line) << c.name;
    EXPECT_EQ(l.column, c.column) << c.name;
  }
  EXPECT_EQ(error_location("", ""), (Location{1, 1}));
}

// The location and the snippet must agree on what breaks a line, because snippet_new looks the
// line up again by the number that error_location gave.
TEST(Render, SnippetsFollowTheLineBreaksOfTheLocation) {
  // Lines separated by lone carriage returns: the snippet shows the reported line.
  const std::string cr = "SELECT 1\rSELECT 2\rSELEC x";
  // The x is the seventh character of the third line. If a lone carriage return were not taken as
  // a break, the number and the line shown would both differ.
  EXPECT_EQ(parse_error_render(ParseError::Plain{pos_of(cr, "x")}, cr).to_string(),
            "Failed to parse query at line 3 column 7\n"
            "  |\n"
            "3 | SELEC x\n"
            "  |       ^ \n");
  // A leftover at the start of the second line is shown on the first, one blank after its end.
  for (const std::string& text : {std::string("SELECT 1\nSELECT 2"), std::string("SELECT 1\r\nSELECT 2")}) {
    // Column 10 gives a caret target of 9 on a line of 8 characters. The trimming does not pull it
    // back to the end of the text, which is what leaves the blank before the caret.
    const ParseError e = ParseError::ExpectationHint{pos_of(text, "SELECT 2"),
                                                     "perhaps missing a semicolon on the previous statement?",
                                                     "query to end"};
    // Both kinds of break must give the same display, although the second statement starts at byte
    // 9 in one text and at byte 10 in the other.
    EXPECT_EQ(parse_error_render(e, text).to_string(),
              "Failed to parse query at line 1 column 10 expected query to end\n"
              "  |\n"
              "1 | SELECT 1\n"
              "  |          ^ perhaps missing a semicolon on the previous statement?\n");
  }
}

// The target is the caret before trimming and the offset the one expected after it; both count
// characters, not bytes.
struct TrimCase {
  const char* name;
  std::string line;
  std::size_t target;
  std::string text;
  Truncation truncation;
  std::size_t offset;
};

// Calls the trimming directly, so the results depend on neither masking nor the layout of the
// display.
TEST(Render, SnippetLineTrimming) {
  const std::string a200(200, 'a');
  const std::string a120(120, 'a');
  // Changing digits show where the text was cut, which a repeated letter could not. A caret at 51
  // drops 41 characters, so the result begins with the digit at index 41.
  const std::string digits = "0123456789012345678901234567890123456789012345678901234567890123456789";
  // The rows sit on both sides of each limit: carets 50 and 51, lengths 80 and 81. In " \t SELEC
  // x" three leading characters go, so the caret moves from 9 to 6. With the caret at 2 in "    x"
  // the skipping stops after two blanks, and the other two stay. For 200 characters and a caret at
  // 100, 90 are dropped, 110 remain, and these are cut to 74 with the caret at 10.
  const std::vector<TrimCase> cases = {
      {"plain", "SELECT x", 7, "SELECT x", Truncation::None, 7},
      {"leading spaces and tabs", " \t SELEC x", 9, "SELEC x", Truncation::None, 6},
      {"caret inside leading white space", "    x", 2, "  x", Truncation::None, 0},
      {"white space only, caret beyond", "   ", 9, "", Truncation::None, 0},
      {"empty line", "", 0, "", Truncation::None, 0},
      {"trailing white space and CR dropped", "abc  \r", 1, "abc", Truncation::None, 1},
      {"Unicode white space trimmed", "\u3000abc\u00a0", 1, "abc", Truncation::None, 0},
      {"caret 50 keeps the start", std::string(60, 'b'), 50, std::string(60, 'b'), Truncation::None, 50},
      {"caret 51 cuts the start", digits, 51, digits.substr(41), Truncation::Start, 10},
      {"exactly 80 shown whole", std::string(80, 'c'), 3, std::string(80, 'c'), Truncation::None, 3},
      {"81 cut at the end", std::string(81, 'c'), 3, std::string(77, 'c'), Truncation::End, 3},
      {"column 21 of 120", a120, 20, std::string(77, 'a'), Truncation::End, 20},
      {"column 101 of 200: both", a200, 100, std::string(74, 'a'), Truncation::Both, 10},
      {"multi-byte characters counted", std::string("\u00e9\u00e9\u00e9x"), 3, "\u00e9\u00e9\u00e9x", Truncation::None, 3},
  };
  for (const TrimCase& c : cases) {
    const TrimmedLine t = snippet_line_trim(c.line, c.target);
    EXPECT_EQ(t.text, c.text) << c.name;
    EXPECT_EQ(t.truncation, c.truncation) << c.name;
    EXPECT_EQ(t.target, c.offset) << c.name;
  }
}

// Checks how the display adds the dots to a cut snippet, and that the caret line makes room for
// them.
TEST(Render, TruncatedSnippetLayout) {
  const std::string both(200, 'a');
  // The trimmed caret is at 10, and the three dots in front push it to 13. The 110 characters left
  // after the start cut are still too many, so dots follow at the end as well.
  EXPECT_EQ(parse_error_render(ParseError::Plain{pos(both, 100)}, both).to_string(),
            "Failed to parse query at line 1 column 101\n"
            "  |\n"
            "1 | ..." + std::string(74, 'a') + "...\n"
            "  | " + std::string(13, ' ') + "^ \n");
  const std::string end(120, 'a');
  // Dots at the end do not move the caret: it stays under the character at index 20.
  EXPECT_EQ(parse_error_render(ParseError::Plain{pos(end, 20)}, end).to_string(),
            "Failed to parse query at line 1 column 21\n"
            "  |\n"
            "1 | " + std::string(77, 'a') + "...\n"
            "  | " + std::string(20, ' ') + "^ \n");
  const std::string start(60, 'a');
  // The caret at 55 drops 45 characters and leaves 15, which is short enough to need no cut at the
  // end.
  EXPECT_EQ(parse_error_render(ParseError::Plain{pos(start, 55)}, start).to_string(),
            "Failed to parse query at line 1 column 56\n"
            "  |\n"
            "1 | ..." + std::string(15, 'a') + "\n"
            "  | " + std::string(13, ' ') + "^ \n");
}

// The column and the blanks before the caret both count characters, not bytes or display width.
// The x has 21 characters before it, hence column 22, but 28 bytes, since three of them take two
// bytes and two take three.
TEST(Render, MultiByteColumnsAndCaret) {
  const std::string text = "SELECT '\u00e9\u00e9\u00e9' FROM \u4e16\u754c x";
  EXPECT_EQ(parse_error_render(ParseError::Plain{pos_of(text, "x")}, text).to_string(),
            "Failed to parse query at line 1 column 22\n"
            "  |\n"
            "1 | SELECT '\u00e9\u00e9\u00e9' FROM \u4e16\u754c x\n"
            "  |                      ^ \n");
}

// The gutter is as wide as the line number, and the lines without a number must widen with it to
// keep the bars aligned.
TEST(Render, GutterWidensWithTheLineNumber) {
  std::string text;
  // Eleven lines come first, so that the next one is number 12, the case with two digits.
  for (int i = 0; i < 11; ++i) text += "x\n";
  text += "  SELEC * FROM x";
  // "LEC" is at column 5 of its line. The message keeps that column, while the snippet loses the
  // two leading blanks and so has its caret at 2.
  EXPECT_EQ(parse_error_render(ParseError::Plain{pos_of(text, "LEC")}, text).to_string(),
            "Failed to parse query at line 12 column 5\n"
            "   |\n"
            "12 | SELEC * FROM x\n"
            "   |   ^ \n");
  // A position right after a line break belongs to the line before it.
  for (const auto& [breaks, shown] : {std::pair{8, "  |\n9 | y\n  | ^ "}, std::pair{9, "   |\n10 | y\n   | ^ "}}) {
    const std::string text = std::string(breaks, '\n') + " y";
    // Rendered on its own, a snippet ends without a line break, unlike the display of the whole
    // error.
    EXPECT_EQ(parse_error_render(ParseError::Plain{pos_of(text, "y")}, text).snippets[0].to_string(), shown);
  }
}

// Wrapping the error puts "Parse error: " in front of the message and leaves the snippet's layout
// as it was.
TEST(Render, EngineErrorShowsTheRenderedError) {
  const std::string text = "SELECT name FORM person";
  EngineError e = err::InvalidQuery{parse_error_render(ParseError::Expectation{pos_of(text, "FORM"), "X"}, text)};
  EXPECT_EQ(e.to_string(),
            "Parse error: Failed to parse query at line 1 column 13 expected X\n"
            "  |\n"
            "1 | SELECT name FORM person\n"
            "  |             ^ \n");
}

// Masking must hide the secret and move the caret with it. In the first row ROLEZ starts at
// character 41; the seven characters of the password become three stars, so the caret is expected
// at 37.
TEST(Render, SecretsOfPasswordClausesAreMasked) {
  // The offset counts into the masked line, not into the text given.
  struct Row {
    const char* name;
    std::string text;
    std::string at;  // the error points at its first occurrence
    std::string shown;
    std::size_t offset;
  };
  // The mask replaces what is between the quotes and keeps the quotes; an unterminated secret gets
  // no closing one. A caret inside the secret moves to the first star, at 10, behind the quote at
  // 9. An unquoted word is masked when the error points at it, whereas FROM after a field named
  // password stays, with the error further on. The needle " x" needs its blank because an x
  // already occurs inside the passhash.
  const std::vector<Row> rows = {
      {"quoted password", "DEFINE USER a ON ROOT PASSWORD 'hunter2' ROLEZ", "ROLEZ",
       "DEFINE USER a ON ROOT PASSWORD '***' ROLEZ", 37},
      {"double-quoted passhash, lower case", "define user a on root passhash \"$argon2id$v=19$xyz\" x", " x",
       "define user a on root passhash \"***\" x", 36},
      {"escaped quote inside", "PASSWORD 'a\\'b' ROLES", "ROLES", "PASSWORD '***' ROLES", 15},
      {"comment before the text", "PASSWORD /* c */ s'pw' !", "!", "PASSWORD /* c */ s'***' !", 24},
      {"caret inside the secret", "PASSWORD 'abc\\u{zz}'", "\\u", "PASSWORD '***'", 10},
      {"unquoted password at the error", "DEFINE USER a ON ROOT PASSWORD hunter2 ROLES OWNER", "hunter2",
       "DEFINE USER a ON ROOT PASSWORD *** ROLES OWNER", 31},
      {"unterminated secret", "PASSWORD 'abc", "PASSWORD", "PASSWORD '***", 0},
      {"a longer word is no clause", "SELECT passwords 'x' y", "y", "SELECT passwords 'x' y", 21},
      {"a field named password", "SELECT password FROM user WHERE", "WHERE", "SELECT password FROM user WHERE", 26},
      {"a quote inside a quoted user name", "DEFINE USER `o'k` ON ROOT PASSWORD 'hunter2' ROLEZ", "ROLEZ",
       "DEFINE USER `o'k` ON ROOT PASSWORD '***' ROLEZ", 41},
      {"the word inside a text is no clause", "RETURN 'PASSWORD ' + 'x' y", "y", "RETURN 'PASSWORD ' + 'x' y", 25},
  };
  for (const Row& r : rows) {
    const RenderedError out = parse_error_render(ParseError::Plain{pos_of(r.text, r.at)}, r.text);
    // Stops the test here if there is no snippet, because the next lines index the first one.
    ASSERT_EQ(out.snippets.size(), 1u) << r.name;
    EXPECT_EQ(out.snippets[0].source, r.shown) << r.name;
    EXPECT_EQ(out.snippets[0].offset, r.offset) << r.name;
    // Searches the complete display, so the password may appear in neither the message nor the
    // snippet.
    EXPECT_EQ(out.to_string().find("hunter2"), std::string::npos) << r.name;
  }
  // Many secrets on one line, each masked.
  std::string many;
  // The numbers make the secrets differ in length, from "s0" to "s1999", but each clause is masked
  // to the same 15 characters with its trailing blank. The line is therefore far longer than a
  // snippet can show, and both ends of it are looked at below.
  for (int i = 0; i < 2000; ++i) many += "PASSWORD 's" + std::to_string(i) + "' ";
  many += "!";
  const RenderedError m = parse_error_render(ParseError::Plain{pos_of(many, "!")}, many);
  // A start cut keeps 10 characters before the caret, and "ORD '***' " is exactly 10. Cutting
  // before masking would have counted these from the unmasked text.
  EXPECT_EQ(m.snippets[0].source, "ORD '***' !");
  EXPECT_EQ(m.snippets[0].truncation, Truncation::Start);
  const RenderedError f = parse_error_render(ParseError::Plain{Input(many)}, many);
  // With the error at the start, two masked clauses of 15 characters fill the 30 compared. These
  // secrets come after the error position, so masking cannot stop there.
  EXPECT_EQ(f.snippets[0].source.substr(0, 30), "PASSWORD '***' PASSWORD '***' ");
  // A secret over two lines is masked on both.
  const std::string two = "PASSWORD 'abc\ndef' x";
  // The second line holds no PASSWORD word, so it can be masked only with knowledge of the line
  // before. The three stars stand for "def", and the caret at x stays at 5.
  const RenderedError out = parse_error_render(ParseError::Plain{pos_of(two, "x")}, two);
  EXPECT_EQ(out.snippets[0].source, "***' x");
  EXPECT_EQ(out.snippets[0].offset, 5u);
}

// VALUE introduces a key only within a DEFINE TOKEN statement; elsewhere the text after it has to
// stay readable.
TEST(Render, SigningKeysOfTokenDefinitionsAreMasked) {
  // Has no offset field: these rows check what is masked and leave the caret to the password test.
  struct Row {
    const char* name;
    std::string text;
    std::string at;  // the error points at its first occurrence
    std::string shown;
  };
  // A semicolon ends the definition, but not one inside a quoted comment. Quotes within backtick
  // or angle names must not be taken for the start of a text, or the key behind them would be
  // misread. Some rows put the error at the front of the definition for the sake of the layout: in
  // the row with the quoted comment, an error at X would have its caret at 54, and the start of
  // the line would be cut.
  const std::vector<Row> rows = {
      {"quoted key", "DEFINE TOKEN t ON DB TYPE HS512 VALUE 'k3y-s3cret' COMMENTX",
       "COMMENTX", "DEFINE TOKEN t ON DB TYPE HS512 VALUE '***' COMMENTX"},
      {"key before the type, lower case", "define token t on ns value \"k3y-s3cret\" type HS999", "HS999",
       "define token t on ns value \"***\" type HS999"},
      {"a comment between DEFINE and TOKEN", "DEFINE /* c */ TOKEN t ON DB VALUE 'k3y-s3cret' X", "X",
       "DEFINE /* c */ TOKEN t ON DB VALUE '***' X"},
      {"a quoted comment with ; and VALUE before the key",
       "DEFINE TOKEN t ON DB COMMENT 'a; VALUE b' VALUE 'k3y-s3cret' X", "DEFINE",
       "DEFINE TOKEN t ON DB COMMENT 'a; VALUE b' VALUE '***' X"},
      {"unquoted key at the error", "DEFINE TOKEN t ON DB TYPE HS512 VALUE k3y-s3cret", "k3y",
       "DEFINE TOKEN t ON DB TYPE HS512 VALUE ***"},
      {"unterminated key", "DEFINE TOKEN t ON DB VALUE 'k3y-s3cret", "VALUE", "DEFINE TOKEN t ON DB VALUE '***"},
      {"a key over two lines", "DEFINE TOKEN t ON SCOPE s VALUE 'k3y\ns3cret' X", "X", "***' X"},
      {"the next statement's VALUE is no key", "DEFINE TOKEN t ON DB VALUE 'k3y-s3cret'; SELECT VALUE 'v' FROM x !",
       "DEFINE", "DEFINE TOKEN t ON DB VALUE '***'; SELECT VALUE 'v' FROM x !"},
      {"VALUE outside a token definition", "DEFINE PARAM $p VALUE 'shown' !", "!",
       "DEFINE PARAM $p VALUE 'shown' !"},
      {"a field definition's VALUE", "DEFINE FIELD tokens ON t VALUE 'shown' !", "!",
       "DEFINE FIELD tokens ON t VALUE 'shown' !"},
      // Only a real DEFINE TOKEN statement opens a definition: not the words of a text or a comment.
      {"DEFINE TOKEN inside a text", "RETURN 'DEFINE TOKEN x VALUE ' + 'abc' x;", "x;",
       "RETURN 'DEFINE TOKEN x VALUE ' + 'abc' x;"},
      {"DEFINE TOKEN inside a comment", "/* DEFINE TOKEN */ SELECT VALUE 'abc' FROM x !", "!",
       "/* DEFINE TOKEN */ SELECT VALUE 'abc' FROM x !"},
      {"DEFINE TOKEN inside a line comment", "-- DEFINE TOKEN\nSELECT VALUE 'abc' FROM x !", "!",
       "SELECT VALUE 'abc' FROM x !"},
      {"a real definition after a text naming one", "RETURN 'DEFINE TOKEN'; DEFINE TOKEN t ON DB VALUE 'k3y-s3cret' X",
       "TOKEN t", "RETURN 'DEFINE TOKEN'; DEFINE TOKEN t ON DB VALUE '***' X"},
      {"a quote inside a quoted name", "DEFINE TOKEN `o'k` ON DB VALUE 'k3y-s3cret' X", "X",
       "DEFINE TOKEN `o'k` ON DB VALUE '***' X"},
      {"a quote inside an angle name", "DEFINE TOKEN \u27e8o'k\u27e9 ON DB VALUE 'k3y-s3cret' X", "X",
       "DEFINE TOKEN \u27e8o'k\u27e9 ON DB VALUE '***' X"},
  };
  for (const Row& r : rows) {
    const RenderedError out = parse_error_render(ParseError::Plain{pos_of(r.text, r.at)}, r.text);
    // A missing snippet ends the test before the next line reads it.
    ASSERT_EQ(out.snippets.size(), 1u) << r.name;
    EXPECT_EQ(out.snippets[0].source, r.shown) << r.name;
    // Looks for the tail that the keys share. It is also the part that stands on the second line
    // in the row whose key runs over two lines.
    EXPECT_EQ(out.to_string().find("s3cret"), std::string::npos) << r.name;
  }
  // An unclosed delimiter shows two snippets; the key is masked in both.
  const std::string two = "DEFINE TOKEN t ON DB VALUE 'k3y-s3cret' COMMENT (";
  // The closing position is the end of the text, an empty view, while the opening one is the
  // parenthesis. The two snippets are thus built from different error offsets on the same line.
  const RenderedError both =
      parse_error_render(ParseError::UnclosedDelimiter{pos_of(two, "("), Input(two).substr(two.size())}, two);
  // Without the second snippet, the search below would pass having checked only one.
  ASSERT_EQ(both.snippets.size(), 2u);
  // The display joins the message and both snippets, so a single search covers them all.
  EXPECT_EQ(both.to_string().find("s3cret"), std::string::npos);
}

}  // namespace engine_syn_frame_render_test
}  // namespace tolvane::syn
