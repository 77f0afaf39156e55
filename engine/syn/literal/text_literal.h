// Quoted texts, their escapes and regular-expression literals. None of these rules skips white
// space or comments.
//
//   'text'  "text"  s'text'  s"text"     a text; the "s" is lower case and touches the quote
//   \\ \' \/ \b \f \n \r \t              escapes inside single quotes ("\"" inside double quotes)
//   \u0041  \u{1F600}  \uD83D\uDE00      unicode escapes; an invalid code point (zero, a lone
//                                         surrogate, above 10FFFF, bad hex) ends the whole parse
//                                         with "Invalid unicode escape code."
//   /a\/b/                               a regular expression, compiled through the regex cache
//
// Every other miss is recoverable: an unknown escape, a raw NUL, a missing closing quote. A text
// value therefore never holds U+0000.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// One escape: the character after the backslash and the character it stands for.
using EscapePair = std::pair<char32_t, char32_t>;
using EscapeTable = std::array<EscapePair, 8>;

// The escapes of single-quoted texts, double-quoted texts and backtick-quoted identifiers.
extern const EscapeTable kSingleQuoteEscapes;
extern const EscapeTable kDoubleQuoteEscapes;
extern const EscapeTable kBacktickEscapes;

// How the content of a quoted text is read: it stops at `quote`, the backslash and NUL; the text
// after a backslash goes to `escape` with `escapes` (strand_escape for texts, ident_escape for
// identifiers).
struct QuotedContent {
  char quote;
  const EscapeTable* escapes;
  Outcome<char32_t> (*escape)(Input, const EscapeTable&);
};

// A quoted text with its errors naming "a strand".
// Outcome<sql::Strand> strand_literal(Input in);   (grammar.h)
// The same without the expectation.
Outcome<std::string> strand_raw(Input in);
// The decoded content up to (not including) the closing quote.
Outcome<std::string> quoted_content(Input in, const QuotedContent& config);
// One escape, from the character after the backslash.
Outcome<char32_t> strand_escape(Input in, const EscapeTable& escapes);
// The part of a unicode escape after "\u".
Outcome<char32_t> unicode_escape(Input in);
// One pair of an escape table: the pair's character is consumed and its replacement yielded.
Outcome<char32_t> escape_pair(Input in, EscapePair pair);

// A text in single quotes, double quotes or backticks, as written (a view of the input).
Outcome<std::string_view> quoted_text_raw(Input in);
// The content up to one of `stops` (which must hold the backslash) as written; a backslash takes
// any one character after it.
Outcome<std::string_view> raw_quoted_content(Input in, std::string_view stops);

// "/", the pattern, "/"; a pattern that does not compile is a recoverable miss.
Outcome<sql::Regex> regex_literal(Input in);

}  // namespace tolvane::syn
