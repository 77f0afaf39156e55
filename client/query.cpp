/*
 * Parses the text, sends it to the router as one request and waits for the reply, then opens a
 * notification stream for each live query the reply reports. Parsing comes first, so bad text is
 * reported even without a connection. A stream that fails to open does not fail the query: its
 * error is stored under the statement's index, where the stream would have been. One cancellation
 * covers the sending and the waits.
 */
#include "client/query.h"

#include <utility>
#include <vector>

#include "client/connection.h"
#include "client/request.h"
#include "engine/cnf/live_query_limits.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::client {
namespace {

// The reply has layers, opened in turn: whether anything was received, whether the router answered
// with an error, and whether the answer is a query response or a single value.
DbResult<QueryResponse> receive_query_response(ReplyReceiver receiver, const rt::Cancellation& cancel) {
  auto reply = receiver.recv(cancel);
  if (!reply) {
    if (reply.error() == rt::Status::Closed) return fail(reply_receive_failure());
    if (reply.error() == rt::Status::TimedOut) return fail(DbClientError(err::QueryTimedout{}));
    // Any status other than closed or timed out ends up here and is reported as a cancellation.
    return fail(DbClientError(err::QueryCancelled{}));
  }
  if (!reply->has_value()) return fail(std::move(*reply).error());
  if (auto* response = std::get_if<QueryResponse>(&**reply)) return std::move(*response);
  return fail(cerr::InternalError{"unexpected single value in answer to a query"});
}

// Tells the router where the live query's notifications go; the stream over them. At most
// cnf::live_query_notifications_held() wait unread: the router drops the oldest past it.
DbResult<LiveStream> open_live_stream(const DbClient& client, const ClientRouter& router, const sql::Uuid& id,
                                      const rt::Cancellation& cancel) {
  // Made before the router learns of it, so notifications sent before the stream is returned wait
  // in the channel.
  auto channel = rt::Channel<dbs::Notification>::bounded(cnf::live_query_notifications_held());
  std::vector<sql::Value> values;
  values.push_back(sql::Value(id));
  RequestParams params = request_params_new(std::move(values));
  params.notification_sender = std::move(channel.sender);
  AnyEngineConnection conn{RequestMethod::Live};
  auto registered = router_execute_unit(conn, router, std::move(params), cancel);
  if (!registered) return fail(std::move(registered).error());
  return LiveStream(sql::Value(id), client, std::move(channel.receiver));
}

}  // namespace

DbResult<QueryResponse> query(const DbClient& client, std::string_view text, const rt::Cancellation& cancel) {
  auto parsed = syn::parse_query(text);
  if (!parsed) return fail(DbClientError(std::move(parsed).error()));
  auto router = client_router_get(client);
  if (!router) return fail(std::move(router).error());
  RequestParams params;
  // The text is sent with no bindings.
  params.query = QueryWithBindings{std::move(*parsed), sql::Object{}};
  AnyEngineConnection conn{RequestMethod::Query};
  auto receiver = send_request(conn, **router, std::move(params), cancel);
  if (!receiver) return fail(std::move(receiver).error());
  QueryResponse response = TRY(receive_query_response(std::move(*receiver), cancel));
  response.client = client;
  for (const auto& [index, entry] : response.results) {
    // A live statement that failed has no id to listen to; its error stays in the results.
    if (entry.first.query_type != dbs::QueryType::Live || !entry.second) continue;
    const auto* id = std::get_if<sql::Uuid>(&entry.second->variant());
    if (id == nullptr) continue;
    auto stream = open_live_stream(client, **router, *id, cancel);
    if (stream) {
      response.live_queries.emplace(index, std::make_shared<LiveStream>(std::move(*stream)));
    } else {
      // Kept per statement, so the other results and streams still reach the caller.
      response.live_queries.emplace(index, std::move(stream).error());
    }
  }
  return response;
}

}  // namespace tolvane::client
