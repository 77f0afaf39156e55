/*
 * Pins the number, name, message and debug text of the client errors, and how DbClientError
 * carries either a client error or an engine error. One constant table feeds two tests: the first
 * checks each row against the error built in it, the second joins the rows' numbers with a
 * hand-written list of the remaining variants and compares the total with kVariantCount. A variant
 * added to the error type without an entry in one of the two lists therefore fails the count. The
 * other tests build their own errors, so the tests can run in any order.
 */
#include "client/error.h"

#include <gtest/gtest.h>

#include <set>

namespace tolvane::client {
namespace client_error_test {

// `name` and `text` are views that own nothing; the rows fill them from string literals, which
// live as long as the program. A row built from a temporary std::string would dangle, because the
// table outlives the expression that fills it.
struct TextCase {
  ClientError error;
  std::size_t index;
  std::string_view name;
  std::string_view text;
};

// Every variant whose payload needs no Value or Thing, with its number, name and message.
const std::vector<TextCase>& text_cases() {
  // Built on the first call and shared by reference afterwards. Several rows pin edge cases of the
  // formatting: a namespace name is quoted and its inner quote escaped, an empty database name
  // still shows its quotes, a table and id are inserted raw, and the path byte 0xFF, which is not
  // valid UTF-8, comes out as U+FFFD (EF BF BD).
  static const std::vector<TextCase> cases = {
      {cerr::Query{"raw message"}, 0, "Query", "raw message"},
      {cerr::Http{"refused"}, 1, "Http", "There was an error processing a remote HTTP request: refused"},
      {cerr::Ws{"closed"}, 2, "Ws", "There was an error processing a remote WS request: closed"},
      {cerr::Scheme{"ftp"}, 3, "Scheme", "Unsupported protocol or storage engine, `ftp`"},
      {cerr::ConnectionUninitialised{}, 4, "ConnectionUninitialised", "Connection uninitialised"},
      {cerr::AlreadyConnected{}, 5, "AlreadyConnected", "Already connected"},
      {cerr::TableColonId{"a", "b:c"}, 11, "TableColonId",
       "`a:b:c` is not allowed as a method parameter; try `(a, b:c)`"},
      {cerr::DuplicateRequestId{-1}, 12, "DuplicateRequestId", "Duplicate request ID: -1"},
      {cerr::InvalidRequest{"r"}, 13, "InvalidRequest", "Invalid request: r"},
      {cerr::InvalidParams{"p"}, 14, "InvalidParams", "Invalid params: p"},
      {cerr::InternalError{"receiving on a closed channel"}, 15, "InternalError",
       "Internal error: receiving on a closed channel"},
      {cerr::ParseError{"x"}, 16, "ParseError", "Parse error: x"},
      {cerr::InvalidSemanticVersion{"1.x"}, 17, "InvalidSemanticVersion", "Invalid semantic version: 1.x"},
      {cerr::InvalidUrl{"::"}, 18, "InvalidUrl", "Invalid URL: ::"},
      {cerr::ResponseFromBinary{{1, 2, 3}, err::BinaryCodecError::io(err::IoError::unexpected_eof())}, 20,
       "ResponseFromBinary", "Failed to deserialize a binary response: io error: failed to fill whole buffer"},
      {cerr::FromJsonString{"{", "EOF while parsing"}, 22, "FromJsonString",
       "Failed to deserialize `{` to sql::Value: EOF while parsing"},
      {cerr::InvalidNsName{"a\"b"}, 23, "InvalidNsName", R"(Invalid namespace name: "a\"b")"},
      {cerr::InvalidDbName{""}, 24, "InvalidDbName", R"(Invalid database name: "")"},
      {cerr::FileOpen{{"/tmp/dump.query"}, err::IoError::custom(err::IoErrorKind::NotFound, "No such file")}, 25,
       "FileOpen", "Failed to open `/tmp/dump.query`: No such file"},
      {cerr::FileRead{{"in\xff.txt"}, err::IoError::custom(err::IoErrorKind::InvalidData,
                                                           "stream did not contain valid UTF-8")},
       26, "FileRead", "Failed to read `in\xef\xbf\xbd.txt`: stream did not contain valid UTF-8"},
      {cerr::LossyTake{}, 27, "LossyTake", "Tried to take only a single result from a query that contains multiple"},
      {cerr::BackupsNotSupported{}, 28, "BackupsNotSupported",
       "The protocol or storage engine does not support backups on this architecture"},
      {cerr::VersionMismatch{{2, 0, 0, "", {}}, ">=1.0.0, <2.0.0"}, 29, "VersionMismatch",
       "server version `2.0.0` does not match the range supported by the client `>=1.0.0, <2.0.0`"},
      {cerr::BuildMetadataMismatch{{"20230601.1"}, {"20230701.7f3e9a1c"}}, 30, "BuildMetadataMismatch",
       "server build `20230601.1` is older than the minimum supported build `20230701.7f3e9a1c`"},
      {cerr::LiveQueriesNotSupported{}, 31, "LiveQueriesNotSupported",
       "The protocol or storage engine does not support live queries on this architecture"},
      {cerr::NotLiveQuery{2}, 35, "NotLiveQuery", "Query statement 2 is not a live query"},
      {cerr::QueryIndexOutOfBounds{9}, 36, "QueryIndexOutOfBounds", "Query statement 9 is out of bounds"},
      {cerr::ResponseAlreadyTaken{}, 37, "ResponseAlreadyTaken",
       "Tried to take a query response that has already been taken"},
  };
  return cases;
}

TEST(ClientError, EveryBuildableVariantShowsItsExactText) {
  for (const auto& c : text_cases()) {
    // The number is checked on a built error, so a variant moved within the list fails here even
    // if its text is unchanged. The label is the name here and the number in the next check, so a
    // failure shows the value that is not being compared.
    EXPECT_EQ(c.error.index(), c.index) << c.name;
    EXPECT_EQ(c.error.name(), c.name) << c.index;
    EXPECT_EQ(c.error.to_string(), c.text) << c.name;
  }
  // Query adds no prefix of its own, so an empty message gives an empty text, where Http would
  // still show its fixed sentence.
  EXPECT_EQ(ClientError(cerr::Query{""}).to_string(), "");
}

TEST(ClientError, TheTableCoversEveryVariantWithoutAValuePayload) {
  // These payloads need a Value or Thing, so the variants are checked by number and name without
  // building one.
  const std::pair<std::size_t, std::string_view> value_bearing[] = {
      {6, "InvalidBindings"}, {7, "RangeOnRecordId"}, {8, "RangeOnObject"}, {9, "RangeOnArray"},
      {10, "RangeOnEdges"},   {19, "FromValue"},      {21, "ToJsonString"}, {32, "LiveOnObject"},
      {33, "LiveOnArray"},    {34, "LiveOnEdges"},    {38, "InsertOnObject"}, {39, "InsertOnArray"},
      {40, "InsertOnEdges"},
  };
  std::set<std::size_t> seen;
  for (const auto& c : text_cases()) seen.insert(c.index);
  for (const auto& [i, name] : value_bearing) {
    EXPECT_EQ(ClientError::variant_name(i), name);
    // insert reports false for a number already present, so a variant listed both here and in the
    // table, or twice here, fails.
    EXPECT_TRUE(seen.insert(i).second) << i;
  }
  // The 28 rows of the table and the 13 entries above make 41 distinct numbers, 0 to 40.
  EXPECT_EQ(seen.size(), ClientError::kVariantCount);
  // The index derived from the payload type must agree with the numbers listed by hand above; 40
  // is the last of them.
  EXPECT_EQ(detail::kClientPayloadIndex<cerr::FromValue>, 19u);
  EXPECT_EQ(detail::kClientPayloadIndex<cerr::InsertOnEdges>, 40u);
}

TEST(ClientError, DebugForms) {
  // The shape follows the payload: a bare name for none, parentheses for a single value, named
  // fields in braces for several. Strings are quoted and numbers are not, and a nested error or
  // version appears in its own debug form.
  const std::pair<ClientError, std::string_view> cases[] = {
      {cerr::ConnectionUninitialised{}, "ConnectionUninitialised"},
      {cerr::InternalError{"x"}, R"(InternalError("x"))"},
      {cerr::TableColonId{"a", "b"}, R"(TableColonId { table: "a", id: "b" })"},
      {cerr::DuplicateRequestId{-3}, "DuplicateRequestId(-3)"},
      {cerr::VersionMismatch{{1, 2, 3, "beta.1", {"7f3e"}}, ">=1"},
       R"(VersionMismatch { server_version: Version { major: 1, minor: 2, patch: 3, pre: Prerelease("beta.1"), )"
       R"(build: BuildMetadata("7f3e") }, supported_versions: ">=1" })"},
      {cerr::ResponseFromBinary{{7}, err::BinaryCodecError{err::BinaryCodecError::SizeLimit{}}},
       "ResponseFromBinary { binary: [7], error: SizeLimit }"},
  };
  for (const auto& [error, debug] : cases) EXPECT_EQ(error.debug(), debug);
  // The plain form of the version used above: `-` leads the prerelease and `+` the build. With
  // both empty, as in the table's VersionMismatch row, neither sign appears and the text is
  // `2.0.0`.
  EXPECT_EQ((SemanticVersion{1, 2, 3, "beta.1", {"7f3e"}}).to_string(), "1.2.3-beta.1+7f3e");
}

TEST(DbClientError, ShowsTheHeldErrorUnchanged) {
  // The payload's type picks the side: an engine payload lands in Db, a client payload in Api,
  // with no wrapper written out.
  const DbClientError db = err::NsEmpty{};
  const DbClientError api = cerr::ConnectionUninitialised{};
  EXPECT_TRUE(db.is_db());
  EXPECT_TRUE(api.is_api());
  EXPECT_EQ(db.to_string(), "Specify a namespace to use");
  EXPECT_EQ(api.to_string(), "Connection uninitialised");
  // Only the debug form names the side; to_string above gives the held error's text with nothing
  // added.
  EXPECT_EQ(db.debug(), "Db(NsEmpty)");
  EXPECT_EQ(DbClientError(cerr::AlreadyConnected{}).debug(), "Api(AlreadyConnected)");
  EXPECT_EQ(DbClientError(err::TbNotFound{"t"}).debug(), R"(Db(TbNotFound { value: "t" }))");
  EXPECT_EQ(*db.db(), EngineError(err::NsEmpty{}));
  // The accessor for the side not held gives null, so callers must test it before dereferencing.
  EXPECT_EQ(db.api(), nullptr);
  EXPECT_NE(db, api);
  // Converting the payload directly or through ClientError first must give equal errors.
  EXPECT_EQ(api, DbClientError(ClientError(cerr::ConnectionUninitialised{})));
}

TEST(DbClientError, ChannelFailuresBecomeInternalErrors) {
  EXPECT_EQ(route_send_failure().to_string(), "Internal error: sending on a closed channel");
  EXPECT_EQ(reply_receive_failure().to_string(), "Internal error: receiving on a closed channel");
  EXPECT_TRUE(reply_receive_failure().api()->is<cerr::InternalError>());
}

DbResult<int> needs_namespace(bool has_ns) {
  if (!has_ns) return fail(err::NsEmpty{});
  return 1;
}

DbResult<int> connected(bool ready) {
  if (!ready) return fail(cerr::ConnectionUninitialised{});
  // The argument is fixed at false, so TRY always meets an engine error here and returns it from
  // this function unchanged.
  return TRY(needs_namespace(false));
}

TEST(DbClientError, ResultsCarryBothKinds) {
  // `false` stops at the client error before needs_namespace is called; `true` gets past it and
  // returns the engine error. One result type carries both.
  EXPECT_EQ(connected(false).error().to_string(), "Connection uninitialised");
  EXPECT_EQ(connected(true).error().to_string(), "Specify a namespace to use");
}

TEST(ClientError, CopiesMovesAndPayloadAccess) {
  ClientError a = cerr::TableColonId{"a", "b"};
  ClientError b = a;
  EXPECT_EQ(a, b);
  // Same variant and table, different id: equality must compare the payload and not just the
  // index.
  EXPECT_NE(a, ClientError(cerr::TableColonId{"a", "c"}));
  // Moving from `b` leaves it holding ConnectionUninitialised, a variant without payload, so it
  // can still be queried and printed.
  ClientError c = std::move(b);
  EXPECT_EQ(c, a);
  EXPECT_TRUE(b.is<cerr::ConnectionUninitialised>());  // NOLINT: the moved-from state is part of the contract
  EXPECT_EQ(b.to_string(), "Connection uninitialised");
  EXPECT_EQ(c.kind(), ClientErrorKind::TableColonId);
  // ASSERT ends the test on null, which keeps the dereference in the next check valid.
  ASSERT_NE(c.get_if<cerr::TableColonId>(), nullptr);
  EXPECT_EQ(c.get_if<cerr::TableColonId>()->id, "b");
  EXPECT_EQ(c.get_if<cerr::Query>(), nullptr);
}

}  // namespace client_error_test
}  // namespace tolvane::client
