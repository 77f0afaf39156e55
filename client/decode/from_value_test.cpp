/*
 * Builds engine values by hand, decodes them into a described struct with from_value and checks
 * both outcomes. One helper makes the records, so a test varies only the id and the floor; good
 * rows are read back field by field, and failures are checked by their payload and exact message.
 */
#include "client/decode/from_value.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvane::client::from_value_fixture {

struct RoomModel {
  sql::Thing id;
  std::string name;
  std::optional<std::string> updated_at;
  std::uint16_t floor = 0;
};
TOLVANE_DESCRIBE_RECORD(RoomModel, (id, name, updated_at, floor))

}  // namespace tolvane::client::from_value_fixture

namespace tolvane::client {
namespace client_decode_from_value_test {

using from_value_fixture::RoomModel;

// Leaves out updated_at, which still decodes because that field is optional, and takes floor as a
// Value so a number outside the field's range can be passed.
sql::Value room(std::string id, sql::Value floor) {
  sql::Object o;
  o.entries.emplace("id", sql::Value(sql::Thing{"room", sql::Id(std::move(id))}));
  o.entries.emplace("name", sql::Value(sql::Strand{"Hall"}));
  o.entries.emplace("floor", std::move(floor));
  return sql::Value(std::move(o));
}

TEST(FromValue, DecodesCallerRecordsThroughJson) {
  sql::Value rows(sql::Array{{room("r1", sql::Value(sql::Number(std::int64_t{2}))),
                              room("r2", sql::Value(sql::Number(std::int64_t{3})))}});
  auto rooms = from_value<std::vector<RoomModel>>(rows);
  ASSERT_TRUE(rooms.has_value()) << rooms.error().to_string();
  ASSERT_EQ(rooms->size(), 2u);
  EXPECT_EQ((*rooms)[0].id, (sql::Thing{"room", sql::Id(std::string("r1"))}));
  EXPECT_EQ((*rooms)[0].name, "Hall");
  EXPECT_EQ((*rooms)[0].updated_at, std::nullopt);
  EXPECT_EQ((*rooms)[1].floor, 3);
}

TEST(FromValue, FailureCarriesTheValueAndTheDecoderMessage) {
  // A 16-bit unsigned floor ends at 65535, so 70000 fits the engine's 64-bit integer but not the
  // field.
  sql::Value bad = room("r1", sql::Value(sql::Number(std::int64_t{70000})));
  auto r = from_value<RoomModel>(bad);
  ASSERT_FALSE(r.has_value());
  ASSERT_TRUE(r.error().is_api());
  const auto* payload = r.error().api()->get_if<cerr::FromValue>();
  ASSERT_NE(payload, nullptr);
  // The payload holds the whole record passed in, not just the floor that failed.
  EXPECT_EQ(*payload->value, bad);
  EXPECT_EQ(payload->error, "invalid value: integer `70000`, expected u16");

  auto not_a_record = from_value<RoomModel>(sql::Value(sql::Strand{"x"}));
  ASSERT_FALSE(not_a_record.has_value());
  EXPECT_EQ(not_a_record.error().api()->get_if<cerr::FromValue>()->error,
            R"(invalid type: string "x", expected struct RoomModel)");
}

}  // namespace client_decode_from_value_test
}  // namespace tolvane::client
