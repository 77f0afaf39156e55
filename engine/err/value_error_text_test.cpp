// The texts and debug forms of the errors that carry a value, a record id or a path.
#include <gtest/gtest.h>

#include "engine/err/engine_error.h"
#include "engine/err/engine_error_debug.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane {
namespace engine_err_value_error_text_test {

sql::Thing person(std::int64_t id) { return sql::Thing{"person", sql::Id(id)}; }

TEST(ValueErrorText, RendersValuesThroughTheirDisplay) {
  const sql::Value answer(sql::Number(std::int64_t{42}));
  const std::pair<EngineError, std::string_view> cases[] = {
      {EngineError(err::RetryWithId{person(1)}), "This document should be retried with a new ID"},
      {EngineError(err::InvalidContent{answer}), "Can not use 42 in a CONTENT clause"},
      {EngineError(err::InvalidMerge{answer}), "Can not use 42 in a MERGE clause"},
      {EngineError(err::IndexExists{person(7), "uniq", "'x'"}),
       "Database index `uniq` already contains 'x', with record `person:7`"},
      {EngineError(err::CoerceTo{answer, "string"}), "Expected a string but found 42"},
      {EngineError(err::ConvertTo{answer, "bool"}), "Expected a bool but cannot convert 42 into a bool"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}

TEST(ValueErrorText, CopiesOwnTheirValueAndCompareEqual) {
  EngineError a(err::CoerceTo{sql::Value(true), "int"});
  EngineError b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.debug(), R"(CoerceTo { from: Bool(true), into: "int" })");
  EXPECT_EQ(EngineError(err::RetryWithId{person(1)}).debug(),
            R"(RetryWithId(Thing { tb: "person", id: Number(1) }))");
}

TEST(ValueErrorText, MultiLineDebugLaysOutTheHeldValueToo) {
  EXPECT_EQ(debug_multi_line(EngineError(err::CoerceTo{sql::Value(true), "int"})),
            "CoerceTo {\n"
            "    from: Bool(\n"
            "        true,\n"
            "    ),\n"
            "    into: \"int\",\n"
            "}");
  EXPECT_EQ(debug_multi_line(EngineError(err::RetryWithId{person(1)})),
            "RetryWithId(\n"
            "    Thing {\n"
            "        tb: \"person\",\n"
            "        id: Number(\n"
            "            1,\n"
            "        ),\n"
            "    },\n"
            ")");
  // The compact form of a held None is unchanged by the new layout.
  EXPECT_EQ(EngineError(err::InvalidContent{sql::Value()}).debug(), "InvalidContent { value: None }");
}

}  // namespace engine_err_value_error_text_test
}  // namespace tolvane
