// Edge literals, bracketed path parts, record-id texts and role names: input -> outcome.
#include "engine/syn/literal/array_literal.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/thing.h"
#include "engine/syn/define/role_name.h"
#include "engine/syn/literal/number_literal.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_array_literal_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// The expected text of a final error, as "fail" marks it. The column is where the closing
// delimiter was looked for, not where the opening one stands.
std::string unclosed_at(int column) { return "fail Missing closing delimiter at line 1 column " + std::to_string(column); }

// Columns count from 1. Once a table has been read inside the parentheses, a missing ")" is final:
// "person:oaken->(knows" has 20 characters, so the error is at 21, and with a comma added it is
// still at 21, because the list gives back a comma that no name follows. Before the first table
// the miss stays recoverable, at 16 for "person:oaken->(". Outside parentheses a comma ends the
// edge and is left in the rest. In "r'person:oaken->knows" the closing quote is missed at 15,
// finally, since the prefix has already settled the form.
TEST(EdgesLiteral, Table) {
  run_table("edges_literal", edges_literal,
            {
                {"person:oaken->knows", R"(ok "person":"oaken" -> tables "knows" | )"},
                {"person:oaken<-knows", R"(ok "person":"oaken" <- tables "knows" | )"},
                {"person:oaken<->knows", R"(ok "person":"oaken" <-> tables "knows" | )"},
                {"person:oaken->?", R"(ok "person":"oaken" -> tables | )"},
                {"person:oaken->(?)", R"(ok "person":"oaken" -> tables | )"},
                {"person:oaken->( ? )", R"(ok "person":"oaken" -> tables | )"},
                {"person:oaken->(knows, likes)", R"(ok "person":"oaken" -> tables "knows" "likes" | )"},
                {"person:oaken->( knows )", R"(ok "person":"oaken" -> tables "knows" | )"},
                {"person:oaken->knows, x", R"(ok "person":"oaken" -> tables "knows" | , x)"},
                {"r'person:oaken'->knows", R"(ok "person":"oaken" -> tables "knows" | )"},
                {"r\"person:oaken\"<-?", R"(ok "person":"oaken" <- tables | )"},
                {"person:oaken->(knows", unclosed_at(21)},
                {"person:oaken->(knows,", unclosed_at(21)},
                {"person:oaken->(", rec_at(16, "a table name")},
                {"person:oaken->", rec_at(15)},
                {"person:oaken", rec_at(13)},
                {"person:oaken=>x", rec_at(13)},
                {"person->knows", rec_at(7, "a thing")},
                {"'person:oaken'->knows", rec_at(1, "a thing")},
                {"r'person:oaken->knows", fail_at(15, "a thing")},
            });
}

// What stands inside the brackets, for the tables: "*", "$" or an index.
Outcome<sql::Part> content(Input in) {
  // Skips no white space itself, so the cases with space or a comment inside the brackets show
  // that the bracket rules skip it.
  if (in.starts_with('*')) return success(in.substr(1), sql::Part(sql::Part::All{}));
  if (in.starts_with('$')) return success(in.substr(1), sql::Part(sql::Part::Last{}));
  auto [rest, n] = PARSE(unsigned_integer(in));
  return success(rest, sql::Part(sql::Part::Index{sql::Number(static_cast<std::int64_t>(n))}));
}

Outcome<sql::Part> bracket_of(Input in) { return bracket_part_of(in, content); }

// A miss of the content keeps its recoverable kind even after "[", as "[x]" shows at column 2;
// just the missing "]" is final. In "[0 x]" the space is passed before the bracket is looked for,
// hence column 4.
TEST(BracketPart, Table) {
  run_table("bracket_part", bracket_of,
            {
                {"[*]", "ok all | "},
                {"[$]", "ok last | "},
                {"[0]", "ok index int 0 | "},
                {"[ 0 ]", "ok index int 0 | "},
                {"[/* c */ 7 ]x", "ok index int 7 | x"},
                {"[0", unclosed_at(3)},
                {"[0 x]", unclosed_at(4)},
                {"[x]", rec_at(2)},
                {"x", rec_at(1)},
                {" [0]", rec_at(1)},
            });
}

// The input starts at the bracket, the fifth character of the text. The error's opened part runs
// from there to the end, and its at part is empty because the text ends where "]" should stand.
TEST(BracketPart, MissingBracketNamesTheOpener) {
  const std::string text = "tags[0";
  auto r = bracket_of(Input(text).substr(4));
  ASSERT_FALSE(r.has_value());
  const auto* e = r.error().error.get_if<ParseError::UnclosedDelimiter>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->opened, "[0");
  EXPECT_EQ(e->at, "");
}

// A lone "-" and "--a" both miss at column 2: one dash is taken, and the identifier must start
// right behind it.
TEST(RecordIdText, Table) {
  run_table("record_id_text", record_id_text,
            {
                {"-abc", R"(ok "-abc" | )"},
                {"abc", R"(ok "abc" | )"},
                {"abc def", R"(ok "abc" |  def)"},
                {"123", R"(ok "123" | )"},
                {"`a b`", R"(ok "a b" | )"},
                {"-`a b`", R"(ok "-a b" | )"},
                {"-", rec_at(2)},
                {"--a", rec_at(2)},
                {"", rec_at(1)},
            });
}

// The identifier is read whole before it is compared, so "owners" does not match as "owner" with a
// rest, and the error stands behind the name. Names that are not plain are shown in backquotes:
// "123" is printed with them, yet its column is 4, counted on the three characters of the input.
// An absent identifier is a final error here.
TEST(RoleName, Table) {
  run_table("role_name", role_name,
            {
                {"OWNER", "ok Owner | "},
                {"owner", "ok Owner | "},
                {"Owner", "ok Owner | "},
                {"viewer", "ok Viewer | "},
                {"EDITOR, x", "ok Editor | , x"},
                {"`owner`", "ok Owner | "},
                {"admin", "fail Invalid role 'admin' at line 1 column 6."},
                {"owners", "fail Invalid role 'owners' at line 1 column 7."},
                {"`a b`", "fail Invalid role '`a b`' at line 1 column 6."},
                {"`a\\`b`", "fail Invalid role '`a\\`b`' at line 1 column 7."},
                {"123", "fail Invalid role '`123`' at line 1 column 4."},
                {"", fail_at(1, "an identifier")},
                {", owner", fail_at(1, "an identifier")},
            });
}

}  // namespace engine_syn_literal_array_literal_test
}  // namespace tolvane::syn
