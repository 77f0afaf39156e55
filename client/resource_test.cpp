/*
 * Checks how targets become request parameters, by running them through resource_param or
 * resource_to_value and comparing the value or error that comes out. Covered are the colon rule,
 * text ids, the conversion of the forms, ranges, and a refused target that also has a range. The
 * ASSERT checks leave the test at the first failure, because the lines after them read the
 * outcome's value or error.
 */
#include "client/resource.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tolvane::client {
namespace client_resource_test {

// Builds the expected value directly, so the colon rule plays no part in it.
sql::Value table_value(std::string name) { return sql::Value(sql::Table{std::move(name)}); }

TEST(Resource, ColonRuleOnTableNames) {
  struct Case {
    const char* text;
    // Empty means the text is accepted as a table name; otherwise these are the parts the error
    // must carry.
    std::optional<std::pair<const char*, const char*>> refused;  // table, id
  };
  // Only the first colon splits: "a:b:c" gives "a" and "b:c". The empty text holds no colon, so it
  // passes as a table name.
  const Case cases[] = {
      {"camera", std::nullopt},
      {"", std::nullopt},
      {"kamera_ö", std::nullopt},
      {"camera:1", std::pair{"camera", "1"}},
      {":", std::pair{"", ""}},
      {"camera:", std::pair{"camera", ""}},
      {":1", std::pair{"", "1"}},
      {"a:b:c", std::pair{"a", "b:c"}},
  };
  for (const auto& c : cases) {
    ResourceOutcome outcome = resource_from_table(c.text);
    if (!c.refused) {
      ASSERT_TRUE(outcome.has_value()) << c.text;
      EXPECT_EQ(resource_param(std::move(outcome), std::nullopt), DbResult<sql::Value>(table_value(c.text)));
      continue;
    }
    ASSERT_FALSE(outcome.has_value()) << c.text;
    EXPECT_EQ(outcome.error(), ClientError(cerr::TableColonId{c.refused->first, c.refused->second})) << c.text;
  }
  EXPECT_EQ(ClientError(cerr::TableColonId{"camera", "1"}).to_string(),
            "`camera:1` is not allowed as a method parameter; try `(camera, 1)`");
}

TEST(Resource, PairIsATextRecordIdWithoutTheColonRule) {
  auto value = resource_param(resource_from_pair("camera", "42"), std::nullopt);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, sql::Value(sql::Thing{"camera", sql::Id(std::string("42"))}));
  // The number 42 and the text "42" are different ids, so this fails if the pair's id is ever
  // parsed as a number.
  EXPECT_NE(*value, sql::Value(sql::Thing{"camera", sql::Id(std::int64_t{42})}));

  auto colon = resource_param(resource_from_pair("a:b", "c:d"), std::nullopt);
  ASSERT_TRUE(colon.has_value());
  EXPECT_EQ(*colon, sql::Value(sql::Thing{"a:b", sql::Id(std::string("c:d"))}));
}

TEST(Resource, EveryFormBecomesItsValue) {
  sql::Object object;
  object.entries.emplace("k", sql::Value(true));
  sql::Array array;
  array.values.push_back(sql::Value(sql::Strand{"x"}));
  sql::Edges edges{sql::Dir::Out, sql::Thing{"person", sql::Id(std::string("p"))}, {}};

  EXPECT_EQ(resource_to_value(MethodResource{MethodResource::Table{"room"}}), table_value("room"));
  EXPECT_EQ(resource_to_value(MethodResource{object}), sql::Value(object));
  EXPECT_EQ(resource_to_value(MethodResource{array}), sql::Value(array));
  EXPECT_EQ(resource_to_value(MethodResource{edges}), sql::Value(edges));
}

TEST(Resource, KeyRangeOnlyOnATable) {
  // Keys from 1 up to but not including 9; both ends must arrive in the range with their kinds
  // unchanged.
  KeyRange range{sql::Bound::Included{sql::Id(std::int64_t{1})}, sql::Bound::Excluded{sql::Id(std::int64_t{9})}};
  auto ranged = resource_param(resource_from_table("room"), range);
  ASSERT_TRUE(ranged.has_value());
  EXPECT_EQ(*ranged, sql::Value(sql::Range{"room", range.beg, range.end}));

  sql::Object object;
  object.entries.emplace("k", sql::Value(true));
  sql::Array array;
  array.values.push_back(sql::Value(sql::Number(std::int64_t{1})));
  struct Case {
    MethodResource resource;
    const char* message_start;
  };
  const Case cases[] = {
      {MethodResource{sql::Thing{"room", sql::Id(std::string("r1"))}}, "Range on record IDs not supported: room:r1"},
      {MethodResource{object}, "Range on objects not supported: "},
      {MethodResource{array}, "Range on arrays not supported: "},
      {MethodResource{sql::Edges{sql::Dir::Out, sql::Thing{"p", sql::Id(std::string("x"))}, {}}},
       "Range on edges not supported: "},
  };
  for (const auto& c : cases) {
    // The case is const, so its resource is copied into a new outcome; range is copied too and
    // serves each case.
    auto r = resource_param(c.resource, range);
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(r.error().is_api());
    EXPECT_TRUE(r.error().to_string().starts_with(c.message_start)) << r.error().to_string();
  }
}

TEST(Resource, RefusedOutcomeWinsOverTheRange) {
  // Both ends are unbounded, yet a range is present; the colon error must still be the one
  // reported.
  auto r = resource_param(resource_from_table("a:b"), KeyRange{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), DbClientError(cerr::TableColonId{"a", "b"}));
}

}  // namespace client_resource_test
}  // namespace tolvane::client
