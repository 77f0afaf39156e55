#include "client/request.h"

#include <algorithm>

#include "engine/rt/spin_wait.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/record_batch.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/value/value.h"

namespace tolvane::client {
namespace {

constexpr const char* kExpectedNothing = "expected the database to return nothing";

DbClientError withdrawn(rt::Status status) {
  if (status == rt::Status::TimedOut) return err::QueryTimedout{};
  return err::QueryCancelled{};
}

DbResult<ReplyReceiver> send_with_id(std::int64_t id, RequestMethod method, const ClientRouter& router,
                                     RequestParams params, const rt::Cancellation& cancel) {
  auto [reply_tx, reply_rx] = rt::Channel<RouteReply>::reply();
  RouteMessage route(Route{RouterRequest{id, method, std::move(params)}, std::move(reply_tx)});
  // A sender end serves one thread at a time: each send uses its own copy of the router's.
  RouteSender sender = router.sender();
  auto sent = sender.send(std::move(route), cancel);
  if (!sent) {
    // The undelivered route comes back in the error and goes with it, taking the reply sender
    // along; reply_rx goes on return. Both ends gone: nothing of this request is left.
    if (sent.error().status == rt::Status::Closed) return fail(route_send_failure());
    return fail(withdrawn(sent.error().status));
  }
  return std::move(reply_rx);
}

// A write's reply is looked for this long before the channel's own wait (which looks a little
// longer, then sleeps): enough for a record write and its commit on a loaded machine.
constexpr std::chrono::microseconds kWriteReplyLook{250};

// The reply if it comes within `look` (looked at without the channel's lock, rt::spin_briefly);
// else the channel's own wait. A withdrawn wait ends the look at once, as in the channel's wait.
std::expected<RouteReply, rt::Status> take_reply(ReplyReceiver& receiver, std::chrono::microseconds look,
                                                 const rt::Cancellation& cancel) {
  if (look.count() > 0) {
    (void)rt::spin_briefly(look, [&] { return receiver.maybe_ready() || cancel.is_done(); });
  }
  return receiver.recv(cancel);
}

DbResult<sql::Value> receive(ReplyReceiver receiver, std::chrono::microseconds look, const rt::Cancellation& cancel) {
  auto reply = take_reply(receiver, look, cancel);
  if (!reply) {
    if (reply.error() == rt::Status::Closed) return fail(reply_receive_failure());
    return fail(withdrawn(reply.error()));
  }
  if (!reply->has_value()) return fail(std::move(*reply).error());
  DbResponse& response = **reply;
  if (auto* value = std::get_if<sql::Value>(&response)) return std::move(*value);
  // Only method Query is answered with a query response, and it never comes through here.
  return fail(cerr::InternalError{"unexpected query response to a single-value request"});
}

}  // namespace

std::chrono::microseconds reply_look(RequestMethod method) {
  switch (method) {
    case RequestMethod::Create:
    case RequestMethod::Insert:
    case RequestMethod::Update:
    case RequestMethod::Merge:
    case RequestMethod::Patch:
    case RequestMethod::Delete:
      return kWriteReplyLook;
    default:
      return std::chrono::microseconds{0};
  }
}

RequestParams RequestParams::from_values(std::vector<sql::Value> values) {
  RequestParams p;
  p.values = std::move(values);
  return p;
}

void param_map_extend_clone(ParamMap& target, const ParamMap& source) {
  for (const auto& [name, value] : source) target.insert_or_assign(name, value);
}

DbResult<ReplyReceiver> send_request(LocalEngineConnection& conn, const ClientRouter& router,
                                     RequestParams params, const rt::Cancellation& cancel) {
  return send_with_id(0, conn.method, router, std::move(params), cancel);
}

DbResult<ReplyReceiver> send_request(AnyEngineConnection& conn, const ClientRouter& router,
                                     RequestParams params, const rt::Cancellation& cancel) {
  conn.id = router.next_id();
  return send_with_id(conn.id, conn.method, router, std::move(params), cancel);
}

DbResult<sql::Value> router_receive_response(ReplyReceiver receiver, const rt::Cancellation& cancel) {
  return receive(std::move(receiver), std::chrono::microseconds{0}, cancel);
}

DbResult<sql::Value> router_receive_response(ReplyReceiver receiver, RequestMethod method,
                                             const rt::Cancellation& cancel) {
  return receive(std::move(receiver), reply_look(method), cancel);
}

namespace detail {

sql::Value as_list(sql::Value value) {
  if (is_none_or_null(value)) return sql::Value(sql::Array{});
  if (std::holds_alternative<sql::Array>(value.variant())) return value;
  sql::Array one;
  one.values.push_back(std::move(value));
  return sql::Value(std::move(one));
}

std::vector<sql::stored::RecordPage> read_pages_until_reply(ReplyReceiver& reply,
                                                            rt::Receiver<sql::stored::RecordPage>& pages,
                                                            const rt::Cancellation& cancel, PageRead read,
                                                            void* reader) {
  auto wake = std::make_shared<rt::WakeSignal>();
  pages.watch(wake);
  reply.watch(wake);
  // The reply is looked for after every page, so that a reader learns of it as soon as it can.
  for (;;) {
    // The reply comes after the last page: once it is here every page is.
    if (reply.maybe_ready()) break;
    if (auto page = pages.try_recv()) {
      read(reader, std::move(*page));
      continue;
    }
    if (wake->wait(cancel) != rt::Status::Ok) break;  // withdrawn: the reply's wait says so
  }
  std::vector<sql::stored::RecordPage> left;
  while (auto page = pages.try_recv()) left.push_back(std::move(*page));
  return left;
}

DbResult<sql::Value> receive_with_pages(ReplyReceiver reply, rt::Receiver<sql::stored::RecordPage> pages,
                                        RequestMethod method, const rt::Cancellation& cancel, PageRead read,
                                        void* reader) {
  for (sql::stored::RecordPage& page : read_pages_until_reply(reply, pages, cancel, read, reader))
    read(reader, std::move(page));
  return router_receive_response(std::move(reply), method, cancel);
}

std::optional<sql::Value> joined_stored(const std::vector<sql::stored::RecordPage>& pages, const sql::Value& last) {
  const auto* bytes = std::get_if<sql::Bytes>(&last.variant());
  if (bytes == nullptr) return std::nullopt;
  sql::stored::RecordBatchWriter joined;
  auto add = [&](std::span<const std::uint8_t> batch_bytes) {
    auto batch = sql::stored::RecordBatch::of(batch_bytes);
    if (!batch) return false;
    std::span<const std::uint8_t> record;
    for (std::uint64_t i = 0; i < batch->count(); ++i) {
      if (!batch->next(record)) return false;
      joined.add(record);
    }
    return batch->at_end();
  };
  for (const sql::stored::RecordPage& page : pages) {
    if (!add(page)) return std::nullopt;
  }
  if (!add(bytes->bytes)) return std::nullopt;
  return sql::Value(sql::Bytes{std::move(joined).finish()});
}

bool is_stored_form(const sql::Value& value) { return std::holds_alternative<sql::Bytes>(value.variant()); }

std::optional<sql::Value> values_of_stored(sql::Value stored) {
  const auto* bytes = std::get_if<sql::Bytes>(&stored.variant());
  if (bytes == nullptr) return std::nullopt;
  auto records = sql::stored::RecordBatch::of(bytes->bytes);
  if (!records) return std::nullopt;
  sql::Array values;
  values.values.reserve(static_cast<std::size_t>(records->count()));
  std::span<const std::uint8_t> record;
  for (std::uint64_t i = 0; i < records->count(); ++i) {
    if (!records->next(record) || !sql::stored::stored_record_is_answer(record)) return std::nullopt;
    auto value = sql::stored::value_from_stored_slice(record);
    if (!value) return std::nullopt;
    values.values.push_back(std::move(*value));
  }
  if (!records->at_end()) return std::nullopt;
  return sql::Value(std::move(values));
}

DbResult<void> expect_nothing(sql::Value value) {
  if (is_none_or_null(value)) return {};
  if (const auto* a = std::get_if<sql::Array>(&value.variant()); a != nullptr && a->values.empty()) return {};
  return fail(cerr::FromValue(std::move(value), kExpectedNothing));
}

}  // namespace detail
}  // namespace tolvane::client
