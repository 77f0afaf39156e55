#include "engine/sql/text/debug.h"

#include <gtest/gtest.h>

#include "engine/sql/value/array.h"
#include "engine/sql/value/object.h"
#include "engine/sql/value/regex.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace {

TEST(Debug, ValuesShowVariantNameAndPayload) {
  Object obj;
  obj.entries.insert_or_assign("a", Value(Number(std::int64_t{1})));
  const std::pair<Value, std::string_view> cases[] = {
      {Value(), "None"},
      {Value(Value::Null{}), "Null"},
      {Value(true), "Bool(true)"},
      {Value(Number(std::int64_t{5})), "Number(Int(5))"},
      {Value(Number(1.0)), "Number(Float(1.0))"},
      {Value(Number(*Decimal::parse("1.50"))), "Number(Decimal(1.50))"},
      {Value(Strand{"a\"b\n"}), R"(Strand(Strand("a\"b\n")))"},
      {Value(Thing{"person", Id(std::int64_t{1})}), R"(Thing(Thing { tb: "person", id: Number(1) }))"},
      {Value(Array{{Value(true), Value()}}), "Array(Array([Bool(true), None]))"},
      {Value(*Regex::compile("a.c")), "Regex(/a.c/)"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(debug(v), text);
  EXPECT_EQ(debug(Value(obj)), R"(Object(Object({"a": Number(Int(1))})))");
}

TEST(Debug, DeepNestingIsCutNotOverflowed) {
  Value v;
  for (int i = 0; i < 100000; ++i) { Array a; a.values.push_back(std::move(v)); v = Value(std::move(a)); }
  const std::string text = debug(v);
  EXPECT_NE(text.find(".."), std::string::npos);
  EXPECT_LT(text.size(), 100000u);
}

}  // namespace
}  // namespace tolvane::sql
