// What the client and the router task exchange: one Route per request on the route channel, one
// reply on the route's own one-slot reply channel.
//
//   RouterRequest{0, RequestMethod::Select, RequestParams::from_values({table})}
//
// The route owns its request and the sending end of the reply channel; releasing a route that was
// never answered (it was not delivered, or the router dropped it) closes that channel, so a
// client waiting on it sees "receiving on a closed channel" rather than waiting for ever.
// Plain values that move between threads; one owner at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/db_client.h"
#include "client/error.h"
#include "client/live_stream.h"
#include "engine/dbs/notification.h"
#include "engine/dbs/response.h"
#include "engine/rt/channel.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/stored/record_pages.h"
#include "engine/sql/value/value.h"

namespace tolvane::client {

// The method byte of a request; the numbers are those the router dispatches on.
enum class RequestMethod : std::uint8_t {
  Authenticate = 0,
  Merge = 1,
  Create = 2,
  Delete = 3,
  Export = 4,
  Health = 5,
  Import = 6,
  Invalidate = 7,
  Insert = 8,
  Kill = 9,
  Live = 10,
  Patch = 11,
  Query = 12,
  Select = 13,
  Set = 14,
  Signin = 15,
  Signup = 16,
  Unset = 17,
  Update = 18,
  Use = 19,
  Version = 20,
};
inline constexpr std::size_t kRequestMethodCount = 21;

// A parsed query and its bindings, for method Query.
struct QueryWithBindings {
  sql::Query query;
  sql::Object bindings;
};

// A model setting that an export hands on: a bare import marker, or one model by name and version.
struct MlConfig {
  struct Import {};
  struct Export {
    std::string name;
    std::string version;
  };
  std::variant<Import, Export> setting;
};

struct RequestParams {
  std::vector<sql::Value> values;  // positional, in the order the method gives them
  std::optional<QueryWithBindings> query;
  std::optional<FilePath> file;
  // Export to a channel: each item one chunk of the dump, or the failure that ended it.
  std::optional<rt::Sender<DbResult<std::vector<std::uint8_t>>>> bytes_sender;
  std::optional<dbs::NotificationSender> notification_sender;
  std::optional<MlConfig> ml_config;
  // A select of a whole table answered, where the engine can, with the records' stored bytes (a
  // list of Bytes, engine/eval/statements/select_stored.h), for a reader that reads them itself.
  bool stored_form = false;
  // With stored_form: where the records go page by page while the engine reads them
  // (engine/sql/stored/record_pages.h); the answer then holds those after the last page.
  std::shared_ptr<sql::stored::RecordPageSender> stored_pages;

  // The values, every optional part absent.
  static RequestParams from_values(std::vector<sql::Value> values);
};

inline RequestParams request_params_new(std::vector<sql::Value> values) {
  return RequestParams::from_values(std::move(values));
}

struct RouterRequest {
  std::int64_t id = 0;  // 0 on the embedded-engine connection; replies are not matched by it
  RequestMethod method = RequestMethod::Health;
  RequestParams params;
};

// One statement's figures, and whether it was a LIVE or a KILL.
struct Stats {
  std::optional<sql::Duration> execution_time;
  dbs::QueryType query_type = dbs::QueryType::Other;
  friend bool operator==(const Stats&, const Stats&) = default;
};

// The per-statement results of a query, keyed by statement index in statement order, and the
// streams of its LIVE statements (or the failure that stands in for one) under the same index.
// Copies share the streams; releasing the last copy of a stream kills its live query.
struct QueryResponse {
  DbClient client = client_handle_init();  // never connected
  std::map<std::size_t, std::pair<Stats, DbResult<sql::Value>>> results;
  std::map<std::size_t, std::variant<std::shared_ptr<LiveStream>, DbClientError>> live_queries;
};

// The connection's parameters by name (the router's variables). Copies every entry of `source`
// into `target`, replacing a value already there under the same name; `source` is unchanged.
using ParamMap = std::map<std::string, sql::Value>;
void param_map_extend_clone(ParamMap& target, const ParamMap& source);

// The query response of the engine's per-statement responses (each with `time`, a duration, and
// `result`, a Result<sql::Value>), indexed from 0 in order; an engine error becomes Db(error).
template <class Responses>
QueryResponse collect_query_response(Responses responses) {
  QueryResponse out;
  std::size_t index = 0;
  for (auto& response : responses) {
    DbResult<sql::Value> result = response.result.has_value()
                                      ? DbResult<sql::Value>(std::move(*response.result))
                                      : DbResult<sql::Value>(std::unexpected(DbClientError(std::move(response.result).error())));
    Stats stats{response.time};
    if constexpr (requires { response.query_type; }) stats.query_type = response.query_type;
    out.results.emplace(index++, std::pair<Stats, DbResult<sql::Value>>(stats, std::move(result)));
  }
  return out;
}

// The successful payload of a reply: one value, or (method Query only) a QueryResponse.
using DbResponse = std::variant<sql::Value, QueryResponse>;
using RouteReply = std::expected<DbResponse, DbClientError>;
using ReplySender = rt::Sender<RouteReply>;
using ReplyReceiver = rt::Receiver<RouteReply>;

struct Route {
  RouterRequest request;
  ReplySender response;
};

// The route channel carries optional routes: an absent one tells the router to stop.
using RouteMessage = std::optional<Route>;
using RouteSender = rt::Sender<RouteMessage>;
using RouteReceiver = rt::Receiver<RouteMessage>;

// The connection-result channel: the router's one verdict on its start-up.
using ConnectionResult = DbResult<void>;
using ConnectionResultSender = rt::Sender<ConnectionResult>;
using ConnectionResultReceiver = rt::Receiver<ConnectionResult>;

}  // namespace tolvane::client
