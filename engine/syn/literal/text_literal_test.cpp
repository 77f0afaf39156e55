// Quoted texts, escapes, raw quoted texts and regular-expression literals: input -> outcome.
#include "engine/syn/literal/text_literal.h"

#include <gtest/gtest.h>

#include "engine/sql/value/regex.h"
#include "engine/sql/value/strand.h"
#include "engine/syn/frame/grammar.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_text_literal_test {

using test::outcome_text;
using test::rec_at;
using test::run_table;

// The message has no column, so table rows using it prove only that the parse ended; the positions
// are checked in a test of their own.
constexpr const char* kInvalidEscape = "fail Invalid unicode escape code.";
// The column is the place of the miss kept from the last alternative tried, the double-quoted
// form, with columns counted from 1.
std::string rec_strand(int column) { return rec_at(column, "a strand"); }

TEST(TextLiteral, StrandTable) {
  run_table("strand_literal", strand_literal,
            {
                {"'abc'", R"(ok "abc" | )"},
                {"s'abc'", R"(ok "abc" | )"},
                {"\"abc\"", R"(ok "abc" | )"},
                {"s\"abc\"", R"(ok "abc" | )"},
                {"''", R"(ok "" | )"},
                {"s''", R"(ok "" | )"},
                {"\"\"", R"(ok "" | )"},
                {"s\"\"", R"(ok "" | )"},
                {"'abc' , x", R"(ok "abc" |  , x)"},
                {"''x", R"(ok "" | x)"},
                // The prefix is a lower-case s touching the quote.
                {"S'abc'", rec_strand(1)},
                {"s 'abc'", rec_strand(2)},
                // The other quote and line breaks are ordinary content.
                {"'a\"b'", R"(ok "a\"b" | )"},
                {"\"a'b\"", R"(ok "a'b" | )"},
                {"'a\nb'", R"(ok "a\nb" | )"},
                // The escape tables: each quote escapes only itself.
                {R"('a\'b')", R"(ok "a'b" | )"},
                {R"('a\"b')", rec_strand(1)},
                {R"("a\"b")", R"(ok "a\"b" | )"},
                {R"("a\'b")", rec_strand(4)},
                {R"('\\')", R"(ok "\\" | )"},
                {R"('\/')", R"(ok "/" | )"},
                {R"('\t\n')", R"(ok "\t\n" | )"},
                {R"('\b\f\r')", R"(ok "\u{8}\u{c}\r" | )"},
                {R"('a\x')", rec_strand(1)},
                {R"('\0')", rec_strand(1)},
                // Unicode escapes.
                {R"('\u0041')", R"(ok "A" | )"},
                {R"('\u{41}')", R"(ok "A" | )"},
                {R"('\u+041')", R"(ok "A" | )"},
                {R"('\u{1F600}')", "ok \"\xF0\x9F\x98\x80\" | "},
                {R"('\uD83D\uDE00')", "ok \"\xF0\x9F\x98\x80\" | "},
                {R"('\u00e9t\u00e9')", "ok \"\xC3\xA9t\xC3\xA9\" | "},
                {R"('\u{0}')", kInvalidEscape},
                {R"('\u0000')", kInvalidEscape},
                {R"('\u{D800}')", kInvalidEscape},
                {R"('\u{110000}')", kInvalidEscape},
                {R"('\uDE00')", kInvalidEscape},
                {R"('\uZZZZ')", kInvalidEscape},
                {R"('\uD83D\u0041')", kInvalidEscape},
                {R"('\u{1234567}')", kInvalidEscape},
                {R"("\u{0}")", kInvalidEscape},
                // A high surrogate with no second escape, or too few characters: no text, no failure.
                {R"('\uD83D')", rec_strand(1)},
                {R"('\uD83D\u12')", rec_strand(1)},
                {R"('\u12')", rec_strand(1)},
                {R"('\u{0')", rec_strand(1)},
                // Unterminated texts, a backslash at the end, a raw NUL.
                {"'abc", rec_strand(1)},
                {"\"abc", rec_strand(5)},
                {"'\\", rec_strand(1)},
                {std::string("'a\0b'", 5), rec_strand(1)},
                {"abc", rec_strand(1)},
                {"", rec_strand(1)},
            });
}

TEST(TextLiteral, UnicodeEscapeFailurePointsAfterTheDigits) {
  // The failure carries the place just after the code that is refused.
  EXPECT_EQ(outcome_text("'\\u{D800}'", strand_literal("'\\u{D800}'")), kInvalidEscape);
  // The text is kept in a variable because the error position is a view into it, and subtracting
  // pointers needs one and the same live buffer.
  const std::string text = "'\\uDE00'";
  auto r = strand_literal(text);
  ASSERT_FALSE(r.has_value());
  // Offsets count from 0: quote, backslash and "u" take 0 to 2, DE00 takes 3 to 6, so 7 is the
  // closing quote.
  EXPECT_EQ(r.error().error.position().data() - text.data(), 7);
  const std::string pair = "'\\uD83D\\uZZ00'";
  auto p = strand_literal(pair);
  ASSERT_FALSE(p.has_value());
  // The refused half is the second one: its digits take offsets 9 to 12, so the error lies after
  // both escapes, not after the valid D83D.
  EXPECT_EQ(p.error().error.position().data() - pair.data(), 13);
  // Six braced digits without a closing brace: the four-character form reads "{123".
  const std::string long_braced = "'\\u{1234567}'";
  auto b = strand_literal(long_braced);
  ASSERT_FALSE(b.has_value());
  // The four characters start at the brace, offset 3, and end before offset 7; they fail as hex
  // because of the brace.
  EXPECT_EQ(b.error().error.position().data() - long_braced.data(), 7);
  // A braced code that is refused: just after its digits.
  const std::string braced = "'\\u{110000}'";
  auto c = strand_literal(braced);
  ASSERT_FALSE(c.has_value());
  // The digits take offsets 4 to 9, so the error stands on the closing brace itself and not behind
  // it.
  EXPECT_EQ(c.error().error.position().data() - braced.data(), 10);
}

// Without the expectation a plain miss carries no name, while the unicode failure reads the same
// as it does through strand_literal.
TEST(TextLiteral, StrandRawKeepsTheErrorUnnamed) {
  run_table("strand_raw", strand_raw,
            {
                {"'a' b", R"(ok "a" |  b)"},
                {"x", rec_at(1)},
                {R"('\u{0}')", kInvalidEscape},
            });
}

// The rule sees the text after the backslash, so the input "nx" stands for \nx. An empty input
// must miss without trying to decode a character.
TEST(TextLiteral, EscapePair) {
  run_table("escape_pair n", [](Input in) { return escape_pair(in, {U'n', U'\n'}); },
            {
                {"nx", "ok U+000A | x"},
                {"x", rec_at(1)},
                {"", rec_at(1)},
            });
  // The first character takes two bytes in UTF-8; the rest "z" shows that both were consumed.
  run_table("escape_pair é", [](Input in) { return escape_pair(in, {U'\u00e9', U'e'}); },
            {{"\xC3\xA9z", "ok U+0065 | z"}});
}

TEST(TextLiteral, QuotedTextRawTable) {
  run_table("quoted_text_raw", quoted_text_raw,
            {
                {"''x", R"(ok "" | x)"},
                {"\"\"x", R"(ok "" | x)"},
                {"'a\"b'", R"(ok "a\"b" | )"},
                {R"('a\'b' c)", R"(ok "a\\'b" |  c)"},
                {R"("a\"b")", R"(ok "a\\\"b" | )"},
                {R"(`a\`b`)", R"(ok "a\\`b" | )"},
                {R"('\u{0}')", R"(ok "\\u{0}" | )"},
                {"'it''s'", R"(ok "it" | 's')"},
                {"'abc", rec_at(1)},
                {"'\\", rec_at(1)},
                {"abc", rec_at(1)},
            });
}

// The columns tell the misses apart: an unclosed /abc is noticed at the end of input, column 5,
// while an empty pattern, a refused pattern and a trailing backslash all point at the first
// character after the slash. Letters after the closing slash are not read as flags, so the "i" is
// left in the rest.
TEST(TextLiteral, RegexTable) {
  run_table("regex_literal", regex_literal,
            {
                {R"(/a\/b/)", "ok /a/b/ | "},
                {"/a.*b/i", "ok /a.*b/ | i"},
                {R"(/\d+\.\d/ x)", R"(ok /\d+\.\d/ |  x)"},
                // Empty, malformed, unterminated: recoverable, the compiler's text is not shown.
                {"//", rec_at(2)},
                {"/(/", rec_at(2)},
                {"/abc", rec_at(5)},
                {"/a\\", rec_at(2)},
                {std::string("/a\0b/", 5), rec_at(2)},
                {"a/", rec_at(1)},
            });
}

}  // namespace engine_syn_literal_text_literal_test
}  // namespace tolvane::syn
