// The store step keeps what a write answers: a number replaced by an equal one of another kind or
// scale is a change, on every road that can leave a record as it was, and what derives from the
// record (index entries, views, change feeds) follows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/sql/text/display.h"
#include "testing/query_store.h"

namespace tolvane::doc {
namespace engine_doc_store_test {

using test::QueryStore;

// Equal numbers that are stored apart.
const std::vector<std::string> kNumbers = {"1", "1f", "1dec", "1.00dec"};
// Where the number lies in the field: bare, in an array, in an object.
const std::vector<std::string> kShapes = {"{}", "[0, {}]", "{{ v: {} }}"};

struct Road {
  const char* name;
  const char* statement;  // {id}: the record's id in table a; {v}: the new value of field n
};
const std::vector<Road> kRoads = {
    {"SET", "UPDATE a:{id} SET n = {v} RETURN AFTER"},
    {"MERGE", "UPDATE a:{id} MERGE {{ n: {v} }} RETURN AFTER"},
    {"CONTENT", "UPDATE a:{id} CONTENT {{ n: {v} }} RETURN AFTER"},
    {"PATCH", "UPDATE a:{id} PATCH [{{ op: 'replace', path: '/n', value: {v} }}] RETURN AFTER"},
    {"INSERT ON DUPLICATE KEY UPDATE", "INSERT INTO a {{ id: {id} }} ON DUPLICATE KEY UPDATE n = {v} RETURN AFTER"},
};

std::string shown(const Result<sql::Value>& r) { return r ? sql::display(*r) : "error: " + r.error().to_string(); }

TEST(StoreStep, AnEqualNumberOfAnotherKindIsStoredOnEveryRoad) {
  QueryStore store;
  int id = 0;
  for (const Road& road : kRoads) {
    for (const std::string& shape : kShapes) {
      for (const std::string& from : kNumbers) {
        for (const std::string& to : kNumbers) {
          if (from == to) continue;
          ++id;
          const std::string before = fmt::format(fmt::runtime(shape), from);
          const std::string after = fmt::format(fmt::runtime(shape), to);
          const std::string what = fmt::format("{}: {} over {}", road.name, after, before);
          ASSERT_TRUE(store.last(fmt::format("CREATE a:{} SET n = {}", id, before)).has_value()) << what;
          const std::string write = fmt::format(fmt::runtime(road.statement), fmt::arg("id", id), fmt::arg("v", after));
          // The display shows each number's kind (1, 1f, 1dec, 1.00dec).
          const std::string expected = shown(store.last(fmt::format("RETURN [{{ id: a:{}, n: {} }}]", id, after)));
          EXPECT_EQ(shown(store.last(write)), expected) << what;
          EXPECT_EQ(shown(store.last(fmt::format("SELECT * FROM a:{}", id))), expected) << what;
        }
      }
    }
  }
}

// The stored form alone tells these apart: a write of the same value stays a write of nothing.
TEST(StoreStep, AnIdenticalValueIsNoChange) {
  QueryStore store;
  for (const Result<sql::Value>& r : store.run("DEFINE TABLE a CHANGEFEED 1h; CREATE a:1 SET n = [1f, { v: 1.00dec }];"))
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
  // One change set for each transaction that changed the table.
  auto change_sets = [&] {
    const Result<sql::Value> r = store.last("SHOW CHANGES FOR TABLE a SINCE 0");
    const auto* sets = r ? std::get_if<sql::Array>(&r->variant()) : nullptr;
    return sets == nullptr ? std::string("not a list: ") + shown(r) : std::to_string(sets->values.size());
  };
  const std::string created = change_sets();
  ASSERT_TRUE(store.last("UPDATE a:1 SET n = [1f, { v: 1.00dec }]").has_value());
  ASSERT_TRUE(store.last("UPDATE a:1 MERGE { n: [1f, { v: 1.00dec }] }").has_value());
  EXPECT_EQ(change_sets(), created);
  ASSERT_TRUE(store.last("UPDATE a:1 SET n = [1f, { v: 1dec }]").has_value());
  EXPECT_EQ(change_sets(), std::to_string(std::stoul(created) + 1));
}

// A unique entry moves with the number it is keyed by: once the record is gone, nothing of it is
// left in the index to refuse an equal value.
TEST(StoreStep, AnIndexEntryFollowsTheKindOfItsNumber) {
  QueryStore store;
  int table = 0;
  for (const std::string& from : kNumbers) {
    for (const std::string& to : kNumbers) {
      if (from == to) continue;
      const std::string what = to + " over " + from;
      const auto answers = store.run(fmt::format(
          "DEFINE INDEX iu ON u{2} FIELDS n UNIQUE; DEFINE INDEX ip ON u{2} FIELDS m;"
          "CREATE u{2}:1 SET n = {0}, m = {0}; UPDATE u{2}:1 SET n = {1}, m = {1}; DELETE u{2}:1;"
          "CREATE u{2}:2 SET n = {0}, m = 2; RETURN count(SELECT * FROM u{2} WITH INDEX ip WHERE m = 1);",
          from, to, ++table));
      ASSERT_EQ(answers.size(), 7u) << what << ": " << shown(answers.front());
      for (const Result<sql::Value>& r : answers) EXPECT_TRUE(r.has_value()) << what << ": " << r.error().to_string();
      EXPECT_EQ(shown(answers.back()), "0") << what;
    }
  }
}

// A grouped view holds what its query gives, of the kind the query gives it.
TEST(StoreStep, AViewFollowsTheKindOfItsNumbers) {
  QueryStore store;
  for (const Result<sql::Value>& r : store.run(
           "DEFINE TABLE v AS SELECT g, math::sum(n) AS s FROM t GROUP BY g;"
           "CREATE t:1 SET g = 1, n = 1; CREATE t:2 SET g = 1, n = 2;"))
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
  for (const char* n : {"1f", "1dec"}) {
    ASSERT_TRUE(store.last(fmt::format("UPDATE t:1 SET n = {}", n)).has_value()) << n;
    EXPECT_EQ(shown(store.last("RETURN <string> (SELECT VALUE s FROM v)")),
              shown(store.last("RETURN <string> (SELECT VALUE s FROM (SELECT g, math::sum(n) AS s FROM t GROUP BY g))")))
        << n;
  }
}

// A record user who may not read one field changes another as root would: the change is merged
// into the stored record, hidden field and all.
TEST(StoreStep, AChangeBesideAHiddenFieldIsStored) {
  QueryStore store;
  for (const Result<sql::Value>& r : store.run(
           "DEFINE TABLE a PERMISSIONS FULL; DEFINE FIELD h ON a PERMISSIONS FOR select NONE;"
           "CREATE a:1 SET n = 1f, l = [1, 2], h = 1;"))
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
  for (const Result<sql::Value>& r : store.run_as("UPDATE a:1 SET n = 1dec; UPDATE a:1 SET l = [1f, 2];", test::web_record_user()))
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(shown(store.last("RETURN <string> (SELECT n, l, h FROM ONLY a:1)")), "'{ h: 1, l: [1f, 2], n: 1dec }'");
}

}  // namespace engine_doc_store_test
}  // namespace tolvane::doc
