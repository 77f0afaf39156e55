// The typed whole-table select on the real engine, which answers it with the records' stored
// bytes, against the same select answered with the records' values: over tables of records whose
// fields hold random values of many kinds (futures, which a read computes, among them), both give
// the same records or the same error.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "client/methods.h"
#include "client/query.h"
#include "testing/temp_dir.h"

namespace tolvane::client::select_stored_fixture {

struct Part {
  std::string label;
  std::optional<std::int64_t> count;
  bool operator==(const Part&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Part, (label, count))

struct Item {
  sql::Thing id;
  std::string name;
  std::optional<std::string> note;
  std::vector<Part> parts;
  bool flag = false;
  float ratio = 0;
  std::uint8_t small = 0;
  bool operator==(const Item&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Item, (id, name, note, parts, flag, ratio, small))

}  // namespace tolvane::client::select_stored_fixture

namespace tolvane::client {
namespace client_select_stored_test {

using select_stored_fixture::Item;
using Rng = std::mt19937_64;

// The router's answer to `method` with `values` as its parameters: a value, or the records read as
// the vector `Answer` when the select asks for them.
template <class Answer>
DbResult<Answer> call(const DbClient& db, RequestMethod method, std::vector<sql::Value> values) {
  auto router = client_router_get(db);
  if (!router) return fail(std::move(router).error());
  LocalEngineConnection conn{method};
  if constexpr (std::is_same_v<Answer, sql::Value>) {
    return router_execute_value(conn, **router, request_params_new(std::move(values)));
  } else {
    return router_execute_vec<typename Answer::value_type>(conn, **router, request_params_new(std::move(values)));
  }
}

// A call's parameters on the whole of `table`, `rest` after it.
DbResult<std::vector<sql::Value>> on_table(std::string_view table, std::vector<sql::Value> rest = {}) {
  auto first = resource_param(resource_from_table(table), std::nullopt);
  if (!first) return fail(std::move(first).error());
  rest.insert(rest.begin(), std::move(*first));
  return rest;
}

// The select as every whole-table select was answered before the stored form.
DbResult<std::vector<Item>> select_as_values(const DbClient& db, std::string_view table) {
  auto params = on_table(table);
  if (!params) return fail(std::move(params).error());
  return call<std::vector<Item>>(db, RequestMethod::Select, std::move(*params));
}

// A record of `table` made with `content` as it is; its answer is not read.
DbResult<sql::Value> create_with(const DbClient& db, std::string_view table, sql::Value content) {
  std::vector<sql::Value> rest;
  rest.push_back(std::move(content));
  auto params = on_table(table, std::move(rest));
  if (!params) return fail(std::move(params).error());
  return call<sql::Value>(db, RequestMethod::Create, std::move(*params));
}

// `statement` run, each of its answers a success.
void run_all(const DbClient& db, const std::string& statement) {
  auto changed = query(db, statement);
  ASSERT_TRUE(changed.has_value()) << statement;
  for (const auto& [index, answer] : changed->results) ASSERT_TRUE(answer.second.has_value()) << statement;
}

sql::Value text(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }
sql::Value integer(std::int64_t i) { return sql::Value(sql::Number(i)); }

// A value of some kind, most often plain data.
sql::Value random_value(Rng& rng) {
  switch (rng() % 10) {
    case 0: return sql::Value(sql::Value::None{});
    case 1: return sql::Value(sql::Value::Null{});
    case 2: return sql::Value(rng() % 2 == 0);
    case 3: return integer(static_cast<std::int64_t>(rng() % 600) - 100);
    case 4: return sql::Value(sql::Number(rng() % 2 == 0 ? 0.5 : 1e300));
    case 5: return text(rng() % 2 == 0 ? "x" : std::string("a\0b", 3));
    case 6: return sql::Value(sql::Array{{integer(1), text("y")}});
    case 7: return sql::Value(sql::Datetime{1700000000, 5});
    case 8: return sql::Value(sql::Thing{"other", sql::Id(std::string("o1"))});
    default: {
      sql::Object o;
      o.entries.insert_or_assign("label", text("p"));
      return sql::Value(std::move(o));
    }
  }
}

// An item's content: each field mostly of its own kind, sometimes of another or missing, and
// sometimes entries that name no field.
sql::Value random_item(Rng& rng) {
  sql::Object o;
  const auto field = [&](const char* name, sql::Value own) {
    const std::uint64_t roll = rng() % 24;
    if (roll == 0) return;
    o.entries.insert_or_assign(name, roll == 1 ? random_value(rng) : std::move(own));
  };
  field("name", text("item " + std::to_string(rng() % 1000)));
  field("note", rng() % 2 == 0 ? sql::Value(sql::Value::None{}) : text("n"));
  sql::Array parts;
  for (std::uint64_t n = rng() % 3; n > 0; --n) {
    sql::Object part;
    part.entries.insert_or_assign("label", rng() % 16 == 0 ? random_value(rng) : text("p"));
    if (rng() % 2 == 0) part.entries.insert_or_assign("count", rng() % 16 == 0 ? random_value(rng) : integer(3));
    parts.values.push_back(sql::Value(std::move(part)));
  }
  field("parts", sql::Value(std::move(parts)));
  field("flag", sql::Value(rng() % 2 == 0));
  field("ratio", sql::Value(sql::Number(0.25)));
  field("small", integer(static_cast<std::int64_t>(rng() % 300)));
  if (rng() % 4 == 0) o.entries.insert_or_assign("extra", random_value(rng));
  return sql::Value(std::move(o));
}

class WholeTableSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connected = connect_with_version_check(storage_endpoint_from_path(dir_.sub("store")));
    ASSERT_TRUE(connected.has_value());
    db_ = std::move(*connected);
    ASSERT_TRUE(use_ns_db(db_, "n", "d").has_value());
  }
  void TearDown() override { db_ = client_handle_init(); }

  test::TempDir dir_;
  DbClient db_ = client_handle_init();
};

TEST_F(WholeTableSelect, EveryTableReadsAsItsValuesRead) {
  const std::uint64_t seed = std::random_device{}();
  Rng rng(seed);
  int read = 0;
  for (int round = 0; round < 150; ++round) {
    const std::string table = "t" + std::to_string(round);
    for (std::uint64_t n = 1 + rng() % 3; n > 0; --n) {
      auto made = create_with(db_, table, random_item(rng));
      ASSERT_TRUE(made.has_value()) << "seed " << seed << ": " << made.error().to_string();
    }
    // A record whose read computes a future, or one defined deeper than the stored form reads.
    // (Each list of the deep one goes around the value by a statement of its own: the parser
    // nests less deep.)
    if (rng() % 8 == 0) {
      std::string statement = "UPDATE " + table + " SET later = <future> { 1 + 1 }";
      if (rng() % 2 == 0) {
        statement = "UPDATE " + table + " SET deep = 1";
        for (int i = 0; i < 34; ++i) statement += "; UPDATE " + table + " SET deep = [deep]";
      }
      run_all(db_, statement);
      if (HasFatalFailure()) return;
    }
    const DbResult<std::vector<Item>> stored = select<Item>(db_, table).get();
    EXPECT_EQ(stored, select_as_values(db_, table)) << "seed " << seed << " round " << round;
    read += stored.has_value() ? 1 : 0;
  }
  EXPECT_GT(read, 10) << "seed " << seed;
}

// Records of `table` made from `rows` (objects, each with its id) by one insert; the answer is not read.
DbResult<sql::Value> insert_all(const DbClient& db, std::string_view table, sql::Array rows) {
  std::vector<sql::Value> values;
  values.push_back(sql::Value(sql::Table{std::string(table)}));
  values.push_back(sql::Value(std::move(rows)));
  return call<sql::Value>(db, RequestMethod::Insert, std::move(values));
}

// An item every field of which reads as its own.
sql::Value plain_item(Rng& rng, std::int64_t id, std::string_view table) {
  sql::Object o;
  o.entries.insert_or_assign("id", sql::Value(sql::Thing{std::string(table), sql::Id(id)}));
  o.entries.insert_or_assign("name", text("item " + std::to_string(rng() % 1000)));
  sql::Array parts;
  for (std::uint64_t n = rng() % 3; n > 0; --n) {
    sql::Object part;
    part.entries.insert_or_assign("label", text("p"));
    part.entries.insert_or_assign("count", integer(static_cast<std::int64_t>(n)));
    parts.values.push_back(sql::Value(std::move(part)));
  }
  o.entries.insert_or_assign("parts", sql::Value(std::move(parts)));
  o.entries.insert_or_assign("flag", sql::Value(rng() % 2 == 0));
  o.entries.insert_or_assign("ratio", sql::Value(sql::Number(0.25)));
  o.entries.insert_or_assign("small", integer(static_cast<std::int64_t>(rng() % 256)));
  return sql::Value(std::move(o));
}

// Tables the engine hands over in many pages while it reads them (engine/sql/stored/record_pages.h)
// read as their values read: all plain, or with one record somewhere that does not read as an
// Item, or one whose read computes a future, or one holding a kind the stored form's readers leave
// to the values (a datetime, in an entry that names no field).
TEST_F(WholeTableSelect, TablesOfManyPagesReadAsTheirValuesRead) {
  const std::uint64_t seed = std::random_device{}();
  Rng rng(seed);
  for (int round = 0; round < 6; ++round) {
    const std::string table = "many" + std::to_string(round);
    const std::int64_t count = 1200 + static_cast<std::int64_t>(rng() % 2400);
    sql::Array rows;
    for (std::int64_t i = 0; i < count; ++i) rows.values.push_back(plain_item(rng, i, table));
    ASSERT_TRUE(insert_all(db_, table, std::move(rows)).has_value()) << "seed " << seed;
    const std::int64_t odd = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(count));
    const std::string at = table + ":" + std::to_string(odd);
    std::string change;
    if (round % 4 == 1) change = "UPDATE " + at + " SET small = 'many'";
    if (round % 4 == 2) change = "UPDATE " + at + " SET later = <future> { 1 + 1 }";
    if (round % 4 == 3) change = "UPDATE " + at + " SET extra = d'2024-01-01T00:00:00Z'";
    if (!change.empty()) {
      run_all(db_, change);
      if (HasFatalFailure()) return;
    }
    const DbResult<std::vector<Item>> stored = select<Item>(db_, table).get();
    EXPECT_EQ(stored, select_as_values(db_, table)) << "seed " << seed << " round " << round << " odd " << odd;
    if (round % 4 != 1) {
      ASSERT_TRUE(stored.has_value()) << "seed " << seed << " round " << round << ": " << stored.error().to_string();
      EXPECT_EQ(stored->size(), static_cast<std::size_t>(count));
    }
  }
}

}  // namespace client_select_stored_test
}  // namespace tolvane::client
