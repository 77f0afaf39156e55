// The texts and debug forms of the errors that carry a value, a record id or a path.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/err/engine_error_debug.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value/object.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane {
namespace engine_err_value_error_text_test {

sql::Thing person(std::int64_t id) { return sql::Thing{"person", sql::Id(id)}; }

TEST(ValueErrorText, RendersValuesThroughTheirDisplay) {
  const sql::Value answer(sql::Number(std::int64_t{42}));
  // The expected texts are string literals, which outlive the array, so a string_view can hold
  // them.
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

// A message quotes at most 256 bytes of a value, cut at a character boundary and marked "...";
// the error keeps the whole value, and its debug form shows it.
TEST(ValueErrorText, AHugeValueIsQuotedCut) {
  // 2,500,000 letters plus two quotes. The opening quote counts towards the 256 bytes, so 255
  // letters fit and the closing quote is lost to the cut.
  const sql::Value big(sql::Strand{std::string(2'500'000, 'x')});
  const std::string big_cut = "'" + std::string(255, 'x') + "...";
  std::string accents;
  for (int i = 0; i < 1000; ++i) accents += "\xc3\xa9";
  const sql::Value wide(sql::Strand{accents});
  std::string wide_cut = "'";
  // After the one-byte quote, 127 two-byte characters reach byte 255. A 128th would end at 257, so
  // the cut falls one byte short of the limit instead of splitting it.
  for (int i = 0; i < 127; ++i) wide_cut += "\xc3\xa9";
  wide_cut += "...";
  sql::Object entries;
  // Counting from 100000 keeps every key at six digits, so key order agrees with insertion order
  // and each entry has the same width.
  for (int i = 0; i < 5000; ++i) entries.entries.insert_or_assign("k" + std::to_string(100000 + i), sql::Value(true));
  const sql::Value object(std::move(entries));
  std::string object_cut = "{ ";
  // The two bytes of "{ " and 16 entries of 15 bytes, such as "k100000: true, ", make 242. The
  // first 14 bytes of the next entry fill up the 256, so its comma stays and its trailing space
  // goes.
  for (int i = 0; i < 16; ++i) object_cut += "k" + std::to_string(100000 + i) + ": true, ";
  object_cut += "k100016: true,...";
  // Exactly 256 bytes: quoted whole.
  const sql::Value edge(sql::Strand{std::string(254, 'y')});
  // 254 letters and two quotes make exactly 256, the longest text that is quoted without the mark.
  const std::string edge_text = "'" + std::string(254, 'y') + "'";
  // Some payloads hold text that is already rendered instead of a sql::Value; the cases built from
  // this string show that the limit applies to them as well.
  const std::string big_text = "'" + std::string(2'500'000, 'x') + "'";
  // These texts are built at run time, so the pairs own them as std::string. Only the quoted value
  // is cut, so a whole message can exceed 256 bytes. CREATE and UPDATE add quotes of their own,
  // which is why their value opens with two quotes.
  const std::pair<EngineError, std::string> cases[] = {
      {EngineError(err::InvalidContent{big}), "Can not use " + big_cut + " in a CONTENT clause"},
      {EngineError(err::InvalidContent{object}), "Can not use " + object_cut + " in a CONTENT clause"},
      {EngineError(err::InvalidContent{edge}), "Can not use " + edge_text + " in a CONTENT clause"},
      {EngineError(err::InvalidMerge{wide}), "Can not use " + wide_cut + " in a MERGE clause"},
      {EngineError(err::CoerceTo{big, "int"}), "Expected a int but found " + big_cut},
      {EngineError(err::ConvertTo{object, "bool"}), "Expected a bool but cannot convert " + object_cut + " into a bool"},
      {EngineError(err::FieldCheck{"t:1", big_text, sql::Idiom(), "int"}),
       "Found " + big_cut + " for field ``, with record `t:1`, but expected a int"},
      {EngineError(err::FieldValue{"t:1", big_text, sql::Idiom(), "$value = 1"}),
       "Found " + big_cut + " for field ``, with record `t:1`, but field must conform to: $value = 1"},
      {EngineError(err::IndexExists{person(7), "uniq", big_text}),
       "Database index `uniq` already contains " + big_cut + ", with record `person:7`"},
      {EngineError(err::PatchTest{big_text, edge_text}),
       "Given test operation failed for JSON Patch. Expected `" + big_cut + "`, but got `" + edge_text + "` instead."},
      {EngineError(err::InvalidLimit{big_text}), "Found " + big_cut + " but the LIMIT clause must evaluate to a positive integer"},
      {EngineError(err::InvalidStart{big_text}), "Found " + big_cut + " but the START clause must evaluate to a positive integer"},
      {EngineError(err::CreateStatement{big_text}), "Can not execute CREATE statement using value '" + big_cut + "'"},
      {EngineError(err::UpdateStatement{big_text}), "Can not execute UPDATE statement using value '" + big_cut + "'"},
      {EngineError(err::IdMismatch{big_text}), "Found " + big_cut + " for the id field, but a specific record has been specified"},
      {EngineError(err::IdInvalid{big_text}), "Found " + big_cut + " for the Record ID but this is not a valid id"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text) << error.name();
  // A cut text holds at most 255 of these letters in a row, so finding the full run proves that
  // the debug form left the value whole.
  EXPECT_NE(EngineError(err::CoerceTo{big, "int"}).debug().find(std::string(2'500'000, 'x')), std::string::npos);
}

TEST(ValueErrorText, CopiesOwnTheirValueAndCompareEqual) {
  EngineError a(err::CoerceTo{sql::Value(true), "int"});
  EngineError b = a;
  EXPECT_EQ(a, b);
  // The copy is rendered, not the original, so this also checks that the held value came across.
  // CoerceTo names its fields in braces, while RetryWithId below puts its Thing in parentheses
  // without a field name.
  EXPECT_EQ(b.debug(), R"(CoerceTo { from: Bool(true), into: "int" })");
  EXPECT_EQ(EngineError(err::RetryWithId{person(1)}).debug(),
            R"(RetryWithId(Thing { tb: "person", id: Number(1) }))");
}

TEST(ValueErrorText, MultiLineDebugLaysOutTheHeldValueToo) {
  // Each nesting level indents by four spaces, and every field or element ends with a comma, even
  // a lone one such as the true inside Bool.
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
