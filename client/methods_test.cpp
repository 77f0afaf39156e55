/*
 * Runs the record requests against a fake router that plays the engine, and checks both what `get`
 * returns and which requests arrived. The tests script the fake's answer, connect a client to it,
 * make their calls, then let go of the client and join the fake before they read what it saw.
 * Create is tested for the order of its checks and for content that is left out, select and delete
 * for their single parameter. The last tests follow a whole-table select through the stored form
 * and its two ways back to ordinary values.
 */
#include "client/methods.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/value/into_value.h"
#include "testing/fake_router.h"
#include "testing/stored_batch.h"

namespace tolvane::client::methods_fixture {

// The record the replies are read into. Its equality lets a test compare whole results, error or
// list, in one expectation.
struct Room {
  sql::Thing id;
  std::string name;
  bool operator==(const Room&) const = default;
};
// This field table is what lets a whole-table select read rooms from their stored bytes; the
// SelectStored tests depend on it.
TOLVANE_DESCRIBE_RECORD(Room, (id, name))

// The content serialiser of the fixture: a room named "!" does not serialise, and a room without
// a name serialises to None (a create without content).
inline Result<sql::Value> into_value(const Room& r) {
  // Gives the tests a serialising failure on demand, to be ranked against the resource and
  // connection errors.
  if (r.name == "!") return ::tolvane::fail(err::Encode{err::KeyEncodeError::message("cannot serialise")});
  if (r.name.empty()) return sql::Value();
  sql::Object o;
  // The id is not part of the content, so a room made as `Room{{}, "Hall"}` is sent as an object
  // with the one entry `name`.
  o.entries.emplace("name", sql::Value(sql::Strand{r.name}));
  return sql::Value(std::move(o));
}

}  // namespace tolvane::client::methods_fixture

namespace tolvane::client {
namespace client_methods_test {

using methods_fixture::Room;
using testing::FakeRouter;

// The engine's side of a room, as it stands in a reply; `room` below builds the record that the
// client should read from it.
sql::Value room_value(const char* id, const char* name) {
  sql::Object o;
  o.entries.emplace("id", sql::Value(sql::Thing{"room", sql::Id(std::string(id))}));
  o.entries.emplace("name", sql::Value(sql::Strand{name}));
  return sql::Value(std::move(o));
}
Room room(const char* id, const char* name) { return Room{sql::Thing{"room", sql::Id(std::string(id))}, name}; }
sql::Value table(const char* name) { return sql::Value(sql::Table{name}); }

// An engine value is content by itself: it converts to itself by copy.
static_assert(ContentRecord<sql::Value>);

// The refused name "room:1" is reported split at its colon, as table "room" and id "1".
const DbClientError kColon = cerr::TableColonId{"room", "1"};
const DbClientError kEncode = err::Encode{err::KeyEncodeError::message("cannot serialise")};
const DbClientError kUnconnected = cerr::ConnectionUninitialised{};

// The cases are the eight combinations of a good or bad table, good or bad content, and a client
// connected or not. Where several checks would fail, the earliest one is reported: "room:1" with
// "!" and no connection fails all three and gives kColon, while "room" with "!" and no connection
// gives kEncode.
TEST(CreateContent, ChecksResourceThenContentThenConnection) {
  struct Case {
    const char* table;
    const char* name;
    bool connected;
    std::optional<DbClientError> expected;  // none: the request is sent
  };
  const Case cases[] = {
      {"room:1", "!", false, kColon},   {"room:1", "!", true, kColon},   {"room:1", "Hall", false, kColon},
      {"room:1", "Hall", true, kColon}, {"room", "!", false, kEncode},   {"room", "!", true, kEncode},
      {"room", "Hall", false, kUnconnected}, {"room", "Hall", true, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeRouter fake;
    // A single object, not an array: the create still returns a list, here of one room.
    fake.answer = [](const RouterRequest&) { return RouteReply(DbResponse(room_value("r1", "Hall"))); };
    // The fake is spawned in the connected cases alone. In the others the handle has no router,
    // and the fake's list of requests stays empty.
    DbClient client =
        c.connected ? *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn()) : client_handle_init();
    auto r = create(client, c.table).content(Room{{}, c.name}).get();
    SCOPED_TRACE(std::string(c.table) + " " + c.name + (c.connected ? " connected" : ""));
    if (c.expected) {
      EXPECT_EQ(r, DbResult<std::vector<Room>>(std::unexpected(*c.expected)));
    } else {
      EXPECT_EQ(r, DbResult<std::vector<Room>>(std::vector<Room>{room("r1", "Hall")}));
    }
    // Letting go of the client comes before the join, so that the serving thread has no more
    // requests to wait for and can end. The requests themselves were temporaries and have already
    // released their copies of the handle.
    client = client_handle_init();
    fake.join();
    // Shows that a refused create sends nothing, even when the client is connected.
    EXPECT_EQ(fake.seen().size(), c.expected ? 0u : 1u);
  }
}

// No answer is scripted here, so the fake replies with its default, None.
TEST(CreateContent, SendsTableAndContentAsOneCreateRequest) {
  FakeRouter fake;
  auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  // An answer of None is an empty list, not an error.
  EXPECT_EQ(create(client, "room").content(Room{{}, "Hall"}).get(), DbResult<std::vector<Room>>(std::vector<Room>{}));
  // Content that serialises to None is left out: the table alone.
  EXPECT_TRUE(create(client, "room").content(Room{{}, ""}).get().has_value());
  client = client_handle_init();
  fake.join();

  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 2u);
  sql::Object content;
  content.entries.emplace("name", sql::Value(sql::Strand{"Hall"}));
  EXPECT_EQ(seen[0].method, RequestMethod::Create);
  EXPECT_EQ(seen[0].id, 0);
  // The order counts: the parameters are positional, table first and content second.
  EXPECT_EQ(seen[0].values, (std::vector<sql::Value>{table("room"), sql::Value(content)}));
  EXPECT_EQ(seen[1].values, (std::vector<sql::Value>{table("room")}));
}

// The handle is never connected, yet "room:1" reports the colon error, so the resource is checked
// first. A good table name, or a table and id given apart, gets as far as the connection error.
TEST(SelectDelete, ResourceIsCheckedBeforeTheConnection) {
  DbClient never = client_handle_init();
  EXPECT_EQ(select<Room>(never, "room:1").get(), DbResult<std::vector<Room>>(std::unexpected(kColon)));
  EXPECT_EQ(delete_<Room>(never, "room:1").get(), DbResult<std::vector<Room>>(std::unexpected(kColon)));
  EXPECT_EQ(select<Room>(never, "room").get(), DbResult<std::vector<Room>>(std::unexpected(kUnconnected)));
  EXPECT_EQ(delete_<Room>(never, "room", "1").get(), DbResult<std::optional<Room>>(std::unexpected(kUnconnected)));
  EXPECT_EQ(kUnconnected.to_string(), "Connection uninitialised");
}

TEST(SelectDelete, OneRequestWithTheResourceAsItsOnlyParameter) {
  FakeRouter fake;
  // Answers by the kind of the parameter: None for a record id, which reads as an absent record,
  // and two rooms for a table.
  fake.answer = [](const RouterRequest& r) -> RouteReply {
    if (std::holds_alternative<sql::Thing>(r.params.values[0].variant())) return DbResponse(sql::Value());
    return DbResponse(sql::Value(sql::Array{{room_value("r1", "A"), room_value("r2", "B")}}));
  };
  auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  EXPECT_EQ(select<Room>(client, "room").get(),
            DbResult<std::vector<Room>>(std::vector<Room>{room("r1", "A"), room("r2", "B")}));
  EXPECT_EQ(select<Room>(client, "room", "1").get(), DbResult<std::optional<Room>>(std::nullopt));
  EXPECT_EQ(delete_<Room>(client, "room").get(),
            DbResult<std::vector<Room>>(std::vector<Room>{room("r1", "A"), room("r2", "B")}));
  EXPECT_EQ(delete_<Room>(client, "room", "r9").get(), DbResult<std::optional<Room>>(std::nullopt));
  {
    // `get` is the step that sends, and it is not called. The block also ends this request's copy
    // of the client handle before the last handle is let go below.
    auto dropped = select<Room>(client, "room");  // never awaited: nothing is sent
  }
  client = client_handle_init();
  fake.join();

  sql::Value one(sql::Thing{"room", sql::Id(std::string("1"))});
  sql::Value r9(sql::Thing{"room", sql::Id(std::string("r9"))});
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 4u);
  // In the order of the calls above; the dropped request has no row. Comparing whole parameter
  // lists below also catches a parameter too many.
  const std::pair<RequestMethod, sql::Value> expected[] = {
      {RequestMethod::Select, table("room")},
      {RequestMethod::Select, one},
      {RequestMethod::Delete, table("room")},
      {RequestMethod::Delete, r9},
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, expected[i].first) << i;
    EXPECT_EQ(seen[i].values, std::vector<sql::Value>{expected[i].second}) << i;
  }
}

// Uses a delete because it takes the ordinary road: its reply is read from values, not from stored
// bytes. The error carries the whole reply, the array, and not just the record that lacks a name.
TEST(SelectDelete, UnreadableReplyReportsTheEngineValue) {
  sql::Object missing_name;
  missing_name.entries.emplace("id", sql::Value(sql::Thing{"room", sql::Id(std::string("r1"))}));
  sql::Value reply(sql::Array{{sql::Value(missing_name)}});
  FakeRouter fake;
  fake.answer = [reply](const RouterRequest&) { return RouteReply(DbResponse(reply)); };
  auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  auto r = delete_<Room>(client, "room").get();
  ASSERT_FALSE(r.has_value());
  // Points into `r`, which must outlive it. The null check is an assertion because the next lines
  // dereference it.
  const auto* e = r.error().api()->get_if<cerr::FromValue>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e->value, reply);
  EXPECT_EQ(e->error, "missing field `name`");
}

// The stored form of room records, as the engine answers a whole-table select in it.
sql::Value stored_rooms(const std::vector<sql::Value>& rooms) { return test::stored_batch(rooms); }

// The fake gives bytes to a request that asks for them and plain values to the rest, so the select
// and the delete reach the same two rooms by different roads.
TEST(SelectStored, AWholeTableSelectAsksForTheStoredFormAndReadsTheBytes) {
  FakeRouter fake;
  std::vector<bool> asked;  // on the serving thread, read after the join
  fake.answer = [&asked](const RouterRequest& r) -> RouteReply {
    // Noted per request, in order of arrival: whole-table select, single select, whole-table
    // delete.
    asked.push_back(r.params.stored_form);
    if (std::holds_alternative<sql::Thing>(r.params.values[0].variant())) return DbResponse(room_value("r1", "A"));
    if (r.params.stored_form) return DbResponse(stored_rooms({room_value("r1", "A"), room_value("r2", "B")}));
    return DbResponse(sql::Value(sql::Array{{room_value("r1", "A"), room_value("r2", "B")}}));
  };
  auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
  const DbResult<std::vector<Room>> both(std::vector<Room>{room("r1", "A"), room("r2", "B")});
  EXPECT_EQ(select<Room>(client, "room").get(), both);
  EXPECT_EQ(select<Room>(client, "room", "r1").get(), DbResult<std::optional<Room>>(room("r1", "A")));
  EXPECT_EQ(delete_<Room>(client, "room").get(), both);
  client = client_handle_init();
  fake.join();
  // Only the whole-table select asks for the bytes.
  EXPECT_EQ(asked, (std::vector<bool>{true, false, false}));
}

TEST(SelectStored, BytesThatAreNotTheAnswerAreSelectedAgainAndBytesThatDoNotReadAreDecoded) {
  // A room with an extra field that holds a future. A future is computed when it is read, so the
  // stored record is not its own answer and the client has to ask again.
  sql::Object future = std::get<sql::Object>(room_value("r1", "A").variant());
  future.entries.insert_or_assign(
      "later", sql::Value(sql::Future{sql::Block(std::vector<sql::Entry>{sql::Entry(std::in_place_index<0>, sql::Value(true))})}));
  // These bytes decode well but hold no name, so they cannot become a Room. Asking again would not
  // change that.
  sql::Object nameless;
  nameless.entries.emplace("id", sql::Value(sql::Thing{"room", sql::Id(std::string("r2"))}));
  // `requests` tells the two roads apart: 2 when the select is repeated the ordinary way, 1 when
  // the bytes in hand are decoded.
  struct Case {
    const char* name;
    sql::Value stored;    // the answer in the stored form
    sql::Value ordinary;  // the ordinary answer
    DbResult<std::vector<Room>> expected;
    std::size_t requests;
  };
  // In the second case the ordinary answer is None, which would read as an empty list; a needless
  // second request would therefore show in the result as well as in the count. The expected error
  // holds both records, although the first one reads as a Room.
  const Case cases[] = {
      {"a future", stored_rooms({sql::Value(future)}), sql::Value(sql::Array{{room_value("r1", "A")}}),
       DbResult<std::vector<Room>>(std::vector<Room>{room("r1", "A")}), 2},
      {"a missing field", stored_rooms({room_value("r1", "A"), sql::Value(nameless)}), sql::Value(),
       std::unexpected(DbClientError(cerr::FromValue(sql::Value(sql::Array{{room_value("r1", "A"), sql::Value(nameless)}}),
                                                     "missing field `name`"))),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRouter fake;
    fake.answer = [&c](const RouterRequest& r) -> RouteReply {
      // The repeated select comes without the stored-form flag, which is how it gets the ordinary
      // answer.
      return DbResponse(r.params.stored_form ? c.stored : c.ordinary);
    };
    auto client = *connect_local_engine(storage_endpoint_from_path("db"), 0, fake.spawn());
    EXPECT_EQ(select<Room>(client, "room").get(), c.expected);
    client = client_handle_init();
    fake.join();
    EXPECT_EQ(fake.seen().size(), c.requests);
  }
}

}  // namespace client_methods_test
}  // namespace tolvane::client
