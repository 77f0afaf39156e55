#include "client/router_dispatch.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/connection.h"
#include "client/methods.h"
#include "engine/dbs/datastore.h"
#include "testing/temp_dir.h"

namespace tolvane::client::router_fixture {

struct Person {
  sql::Thing id;
  std::string name;
  bool operator==(const Person&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Person, (id, name))

inline Result<sql::Value> into_value(const Person& p) {
  sql::Object o;
  o.entries.emplace("name", sql::Value(sql::Strand{p.name}));
  return sql::Value(std::move(o));
}

}  // namespace tolvane::client::router_fixture

namespace tolvane::client {
namespace {

using router_fixture::Person;

std::string text_of(const DbClientError& e) { return e.to_string(); }

sql::Value strand(const char* s) { return sql::Value(sql::Strand{s}); }

TEST(RouterTask, RoundTripThroughTheClient) {
  test::TempDir dir;
  auto db = connect_with_version_check(storage_endpoint_from_path(dir.sub("store")));
  ASSERT_TRUE(db.has_value()) << text_of(db.error());
  ASSERT_TRUE(use_ns_db(*db, "tolvane_ns", "tolvane_db").has_value());

  auto created = create(*db, "person").content(Person{{}, "Ada"}).get();
  ASSERT_TRUE(created.has_value()) << text_of(created.error());
  ASSERT_EQ(created->size(), 1u);
  EXPECT_EQ((*created)[0].name, "Ada");
  EXPECT_EQ((*created)[0].id.tb, "person");

  auto all = select<Person>(*db, "person").get();
  ASSERT_TRUE(all.has_value()) << text_of(all.error());
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0], (*created)[0]);

  auto deleted = delete_<Person>(*db, "person").get();
  ASSERT_TRUE(deleted.has_value()) << text_of(deleted.error());
  ASSERT_EQ(deleted->size(), 1u);
  EXPECT_EQ((*deleted)[0], (*created)[0]);

  auto none = select<Person>(*db, "person").get();
  ASSERT_TRUE(none.has_value()) << text_of(none.error());
  EXPECT_TRUE(none->empty());
}

TEST(RouterTask, RefusedPathsGiveTheirTexts) {
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {"memory", "Cannot connect to the `memory` storage engine as it is not enabled in this build of RereraRE"},
      {"file://x", "Cannot connect to the `rocksdb` storage engine as it is not enabled in this build of RereraRE"},
      {"webdb:x", "Cannot connect to the `webdb` storage engine as it is not enabled in this build of RereraRE"},
      {"memoryx", "Unable to load the specified datastore"},
  };
  for (const auto& c : cases) {
    Endpoint e;
    e.url = *parse_url("speedb://x");
    e.path = c.path;
    auto db = connect_local_engine(e, 0);
    ASSERT_FALSE(db.has_value()) << c.path;
    EXPECT_EQ(text_of(db.error()), std::string("There was a problem with the underlying datastore: ") + c.text)
        << c.path;
  }
}

TEST(RouterTask, UnopenableDirectoryIsATransactionError) {
  test::TempDir dir;
  std::ofstream(dir.sub("plain")) << "not a directory";
  auto db = connect_with_version_check(storage_endpoint_from_path(dir.sub("plain") + "/store"));
  ASSERT_FALSE(db.has_value());
  EXPECT_TRUE(text_of(db.error()).starts_with("There was a problem with a datastore transaction: "))
      << text_of(db.error());
}

class RouteRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    ASSERT_TRUE(ds.has_value());
    state_.datastore = std::move(*ds);
    state_.session.realtime = true;
  }
  RouteReply call(RequestMethod method, std::vector<sql::Value> values) {
    return route_request(state_, RouterRequest{0, method, RequestParams::from_values(std::move(values))});
  }
  static sql::Value value_of(const RouteReply& r) { return std::get<sql::Value>(*r); }

  test::TempDir dir_;
  RouterState state_;
};

TEST_F(RouteRequest, VersionAndHealth) {
  auto v = call(RequestMethod::Version, {});
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(value_of(v), strand("1.5.3"));
  auto h = call(RequestMethod::Health, {});
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(value_of(h), sql::Value());
}

TEST_F(RouteRequest, UseKeepsTheSideGivenAsNone) {
  ASSERT_TRUE(call(RequestMethod::Use, {strand("ns1"), strand("db1")}).has_value());
  ASSERT_TRUE(call(RequestMethod::Use, {sql::Value(), strand("db2")}).has_value());
  EXPECT_EQ(state_.session.ns, "ns1");
  EXPECT_EQ(state_.session.db, "db2");
  ASSERT_TRUE(call(RequestMethod::Use, {strand("ns3"), sql::Value()}).has_value());
  EXPECT_EQ(state_.session.ns, "ns3");
  EXPECT_EQ(state_.session.db, "db2");
  EXPECT_FALSE(call(RequestMethod::Use, {sql::Value(), sql::Value()}).has_value());
}

TEST_F(RouteRequest, SetStoresAndNoneRemoves) {
  auto set = call(RequestMethod::Set, {strand("x"), sql::Value(sql::Number(std::int64_t{2}))});
  ASSERT_TRUE(set.has_value()) << text_of(set.error());
  ASSERT_TRUE(state_.vars.contains("x"));
  EXPECT_EQ(state_.vars.at("x"), sql::Value(sql::Number(std::int64_t{2})));
  ASSERT_TRUE(call(RequestMethod::Set, {strand("x"), sql::Value()}).has_value());
  EXPECT_FALSE(state_.vars.contains("x"));
  ASSERT_TRUE(call(RequestMethod::Unset, {strand("x")}).has_value());
  ASSERT_TRUE(call(RequestMethod::Unset, {sql::Value(sql::Number(std::int64_t{1}))}).has_value());
}

TEST_F(RouteRequest, MalformedRequestsAnswerAnErrorAndKeepServing) {
  const std::vector<std::pair<RequestMethod, std::vector<sql::Value>>> cases = {
      {RequestMethod::Set, {strand("x")}},
      {RequestMethod::Set, {sql::Value(sql::Number(std::int64_t{1})), strand("v")}},
      {RequestMethod::Set, {}},
      {RequestMethod::Unset, {}},
      {RequestMethod::Use, {strand("a")}},
      {RequestMethod::Select, {}},
      {RequestMethod::Create, {strand("a"), strand("b"), strand("c")}},
      {RequestMethod::Kill, {strand("not a uuid")}},
  };
  for (const auto& [method, values] : cases) {
    auto r = call(method, values);
    EXPECT_FALSE(r.has_value()) << static_cast<int>(method);
  }
  EXPECT_TRUE(state_.vars.empty());
  EXPECT_TRUE(call(RequestMethod::Health, {}).has_value());
}

TEST_F(RouteRequest, RecordMethodsAnswerOneRecordForARecordId) {
  ASSERT_TRUE(call(RequestMethod::Use, {strand("n"), strand("d")}).has_value());
  sql::Value id(sql::Thing{"t", sql::Id(std::string("one"))});
  sql::Object content;
  content.entries.emplace("a", sql::Value(sql::Number(std::int64_t{1})));
  auto created = call(RequestMethod::Create, {id, sql::Value(content)});
  ASSERT_TRUE(created.has_value()) << text_of(created.error());
  EXPECT_TRUE(std::holds_alternative<sql::Object>(value_of(created).variant()));

  sql::Object more;
  more.entries.emplace("b", sql::Value(sql::Number(std::int64_t{2})));
  auto merged = call(RequestMethod::Merge, {id, sql::Value(more)});
  ASSERT_TRUE(merged.has_value()) << text_of(merged.error());
  const sql::Value merged_value = value_of(merged);
  const auto& after = std::get<sql::Object>(merged_value.variant());
  EXPECT_TRUE(after.entries.contains("a"));
  EXPECT_TRUE(after.entries.contains("b"));

  auto again = call(RequestMethod::Create, {id, sql::Value(content)});
  EXPECT_FALSE(again.has_value());  // the record exists

  auto deleted = call(RequestMethod::Delete, {id});
  ASSERT_TRUE(deleted.has_value()) << text_of(deleted.error());
  EXPECT_TRUE(std::holds_alternative<sql::Object>(value_of(deleted).variant()));
  auto gone = call(RequestMethod::Select, {id});
  ASSERT_TRUE(gone.has_value()) << text_of(gone.error());
  EXPECT_EQ(value_of(gone), sql::Value());
  auto table = call(RequestMethod::Select, {sql::Value(sql::Table{"t"})});
  ASSERT_TRUE(table.has_value()) << text_of(table.error());
  EXPECT_EQ(value_of(table), sql::Value(sql::Array{}));
}

TEST(TakeSingleResult, Shapes) {
  auto one = [](sql::Value v) {
    std::vector<dbs::Response> r;
    r.push_back(dbs::Response{sql::Duration{}, std::move(v)});
    return r;
  };
  sql::Value n(sql::Number(std::int64_t{1}));
  EXPECT_EQ(*take_single_result(true, {}), sql::Value());
  EXPECT_EQ(*take_single_result(false, {}), sql::Value(sql::Array{}));
  EXPECT_EQ(*take_single_result(true, one(sql::Value(sql::Array{{n}}))), n);
  EXPECT_EQ(*take_single_result(true, one(sql::Value(sql::Array{{n, n}}))), sql::Value());
  EXPECT_EQ(*take_single_result(false, one(sql::Value(sql::Array{{n}}))), sql::Value(sql::Array{{n}}));
  EXPECT_EQ(*take_single_result(true, one(sql::Value(sql::Value::Null{}))), sql::Value());
}

}  // namespace
}  // namespace tolvane::client
