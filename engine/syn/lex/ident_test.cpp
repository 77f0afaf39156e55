// Identifiers, table names, parameters and table lists: input -> outcome.
#include "engine/syn/lex/ident.h"

#include <gtest/gtest.h>

#include "engine/sql/value/ident.h"
#include "engine/sql/value/param.h"
#include "engine/sql/value/table.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_lex_ident_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// Each row is an input and its outcome as text, with the unread rest after the bar. A miss is
// expected at 1, the start of the input, even for "`abc", where the text runs out later, so a
// caller can try another rule from the same place. The two rows with ü show both sides of the
// ASCII rule: leading, it is a miss; after "ab", it only ends the name.
TEST(Ident, IdentTable) {
  // Expected text shows a backslash in a name doubled. Inside angle brackets a backslash does not
  // escape itself: in ⟨a\\⟩⟩ the first one is kept as text and the second escapes the bracket, so
  // the name is a\⟩ and the last bracket closes it.
  run_table("ident", ident,
            {
                {"person", R"(ok ident "person" | )"},
                {"Person_2 x", R"(ok ident "Person_2" |  x)"},
                {"123abc", R"(ok ident "123abc" | )"},
                {"42", R"(ok ident "42" | )"},
                {"_", R"(ok ident "_" | )"},
                {"a-b", R"(ok ident "a" | -b)"},
                {"a.b", R"(ok ident "a" | .b)"},
                {"\xC3\xBC" "ber", rec_at(1, "an identifier")},
                {"ab\xC3\xBC", R"(ok ident "ab" | )" "\xC3\xBC"},
                // Backticks: any characters, the identifier escapes, no unicode escape.
                {"`a b.c`", R"(ok ident "a b.c" | )"},
                {R"(`a\`b`)", R"(ok ident "a`b" | )"},
                {R"(`a\\b`)", R"(ok ident "a\\b" | )"},
                {R"(`a\nb`)", R"(ok ident "a\nb" | )"},
                {R"(`a\/b`)", R"(ok ident "a/b" | )"},
                {R"(`a\ub`)", rec_at(1, "an identifier")},
                {R"(`a\u0041`)", rec_at(1, "an identifier")},
                {R"(`a\x`)", rec_at(1, "an identifier")},
                {"``", R"(ok ident "" | )"},
                {"``.a", R"(ok ident "" | .a)"},
                {"`abc", rec_at(1, "an identifier")},
                {"`a'\"b`", R"(ok ident "a'\"b" | )"},
                // Angle brackets: taken as written up to the first closing bracket that no
                // backslash escapes.
                {"\u27e8a b\u27e9", R"(ok ident "a b" | )"},
                {"\u27e8a\\\u27e9b\u27e9", "ok ident \"a\u27e9b\" | "},
                {"\u27e8a\\b\u27e9", R"(ok ident "a\\b" | )"},
                {"\u27e8a\\\\\u27e9\u27e9", "ok ident \"a\\\\\u27e9\" | "},
                {"\u27e8a\\\u27e9", rec_at(1, "an identifier")},
                {"\u27e8\u27e9", R"(ok ident "" | )"},
                {"\u27e8abc", rec_at(1, "an identifier")},
                {"", rec_at(1, "an identifier")},
                {" a", rec_at(1, "an identifier")},
            });
}

TEST(Ident, TableNameAndParam) {
  run_table("table_name", table_name,
            {
                {"person", R"(ok table "person" | )"},
                {"(", rec_at(1, "a table name")},
            });
  // Once "$" has matched, a missing name is a failure at 2, just after the sign; without the "$"
  // the miss stays recoverable at 1.
  run_table("param", param,
            {
                {"$name", R"(ok $"name" | )"},
                {"$1x", R"(ok $"1x" | )"},
                {"$`a b`.c", R"(ok $"a b" | .c)"},
                {"$ name", fail_at(2, "an identifier")},
                {"$", fail_at(2, "an identifier")},
                {"name", rec_at(1)},
            });
}

TEST(Ident, TableList) {
  // Space and comments may stand on both sides of a comma, but they are read only if a name
  // follows it: "a , " leaves " , ", the space before the comma included.
  run_table("table_list", table_list,
            {
                {"a, b ,c", R"(ok tables "a" "b" "c" | )"},
                {"a,b", R"(ok tables "a" "b" | )"},
                {"a, 1", R"(ok tables "a" "1" | )"},
                {"a,", R"(ok tables "a" | ,)"},
                {"a , ", R"(ok tables "a" |  , )"},
                {"a /* c */, b", R"(ok tables "a" "b" | )"},
                {"a b", R"(ok tables "a" |  b)"},
                {", a", rec_at(1, "a table name")},
            });
}

TEST(Ident, EscapeAndOptionalIdent) {
  // The lambda binds the escape table, since the other rules run here take the input alone. The
  // value is one character, shown by its code point; "x" and "u" miss because the table has no
  // entry for them.
  run_table("ident_escape", [](Input in) { return ident_escape(in, kBacktickEscapes); },
            {
                {"n", "ok U+000A | "},
                {"`x", "ok U+0060 | x"},
                {"\\", "ok U+005C | "},
                {"t", "ok U+0009 | "},
                {"x", rec_at(1)},
                {"u", rec_at(1)},
                {"", rec_at(1)},
            });
  // A miss turns into a success without a value, also on empty input, and the rest is the input as
  // it was.
  run_table("optional_ident", optional_ident,
            {
                {"abc(", R"(ok "abc" | ()"},
                {"(", "ok none | ("},
                {"", "ok none | "},
            });
}

}  // namespace engine_syn_lex_ident_test
}  // namespace tolvane::syn
