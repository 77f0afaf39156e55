// The diagnostic forms of the parts beside Value: unit variants by name, one-field variants with
// the field in parentheses, records with their named fields in braces.
#include <gtest/gtest.h>

#include "engine/sql/ast/cast.h"
#include "engine/sql/text/debug.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_text_debug_forms_test {

// Wraps a kind in a cast whose operand is the default Value, so the expected texts end in None.
// The outer Cast in them names the Value's alternative, the inner one the record it holds.
Value cast_to(Kind k) { return Value(Cast{std::move(k), Value()}); }

// A union inside a Value adds just its alternative's name, so Mock appears once, while Table, a
// record, appears twice. Duration and Datetime show their own text within the type name: 90
// seconds and 5 nanoseconds read 1m30s5ns, and 1 second and 2 nanoseconds past the epoch end in
// 01.000000002Z.
TEST(DebugForms, PartsBesideValue) {
  const std::pair<Value, std::string_view> cases[] = {
      {cast_to(Kind(Kind::Any{})), "Cast(Cast(Any, None))"},
      {cast_to(Kind(Kind::Set{Kind(Kind::Int{}), 3})), "Cast(Cast(Set(Int, Some(3)), None))"},
      {cast_to(Kind(Kind::Array{Kind(Kind::Int{}), std::nullopt})), "Cast(Cast(Array(Int, None), None))"},
      {cast_to(Kind(Kind::Option{Kind(Kind::Any{})})), "Cast(Cast(Option(Any), None))"},
      {cast_to(Kind(Kind::Record{{Table{"a"}}})), "Cast(Cast(Record([Table(\"a\")]), None))"},
      {Value(Mock(Mock::Count{"t", 3})), "Mock(Count(\"t\", 3))"},
      {Value(Mock(Mock::Range{"t", 1, 2})), "Mock(Range(\"t\", 1, 2))"},
      {Value(Thing{"t", Id(Gen::Rand)}), "Thing(Thing { tb: \"t\", id: Generate(Rand) })"},
      {Value(Thing{"t", Id(std::string("x"))}), "Thing(Thing { tb: \"t\", id: String(\"x\") })"},
      {Value(Number(*Decimal::parse("1.5"))), "Number(Decimal(1.5))"},
      {Value(Table{"x"}), "Table(Table(\"x\"))"},
      {Value(Duration{90, 5}), "Duration(Duration(1m30s5ns))"},
      {Value(Datetime{1, 2}), "Datetime(Datetime(1970-01-01T00:00:01.000000002Z))"},
      {Value(Uuid{{0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 1}}),
       "Uuid(Uuid(00000000-0000-4000-8000-000000000001))"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(debug(v), text);
}

}  // namespace engine_sql_text_debug_forms_test
}  // namespace tolvane::sql
