// The request path: one Route on the route channel, one reply on its private one-slot channel,
// and the shaping of that reply for the caller.
//
//   DbResult<std::vector<Room>> rooms =
//       router_execute_vec<Room>(LocalEngineConnection{RequestMethod::Select}, *router, params);
//
// send_request hands the route over and keeps the reply receiver; router_receive_response waits
// for the one reply. A Cancellation withdraws whichever wait is running:
//   - while the route waits for room in a full route channel, it is taken back and released: the
//     router never sees it, and its reply channel ends with neither sender nor receiver;
//   - once the router holds the route, the reply receiver is released, which closes the reply
//     channel: the router's later answer reaches nobody.
// A withdrawn call completes with Db(QueryCancelled) or Db(QueryTimedout).
//
// Threads: any number of calls from any threads; each has its own reply channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "client/connection.h"
#include "client/decode/from_value.h"
#include "client/router_request.h"
#include "engine/rt/cancel.h"
#include "engine/rt/channel.h"
#include "engine/sql/stored/record_pages.h"

namespace tolvane::client {

// The embedded engine's connection: every request carries id 0.
struct LocalEngineConnection {
  RequestMethod method;
};

// The general connection: each send takes the next id from the router's counter and keeps it.
struct AnyEngineConnection {
  RequestMethod method;
  std::int64_t id = 0;
};

// Puts one route on the route channel; the receiving end of its reply channel.
DbResult<ReplyReceiver> send_request(LocalEngineConnection& conn, const ClientRouter& router,
                                     RequestParams params, const rt::Cancellation& cancel = {});
DbResult<ReplyReceiver> send_request(AnyEngineConnection& conn, const ClientRouter& router,
                                     RequestParams params, const rt::Cancellation& cancel = {});

// Waits for the one reply and gives its value.
DbResult<sql::Value> router_receive_response(ReplyReceiver receiver, const rt::Cancellation& cancel = {});
// The same for the reply to a request of `method`: a method that writes records is looked for a
// while longer before the caller sleeps (reply_look), the same answer either way.
DbResult<sql::Value> router_receive_response(ReplyReceiver receiver, RequestMethod method,
                                             const rt::Cancellation& cancel = {});

// How long a caller looks for the reply of `method` before it sleeps, beyond the channel's own
// look: zero for a method that only reads or changes the connection. A write that commits can
// outlast the channel's look on a busy machine, and sleeping then costs both threads a wake-up
// (the router's send pays for waking the caller) worth a good part of the write itself.
std::chrono::microseconds reply_look(RequestMethod method);

// The value as the caller's type, through its JSON form; Api(FromValue) with the value otherwise.
template <class T>
DbResult<T> value_into_caller_type(sql::Value value) {
  return from_value<T>(std::move(value));
}

namespace detail {
inline bool is_none_or_null(const sql::Value& v) {
  return std::holds_alternative<sql::Value::None>(v.variant()) ||
         std::holds_alternative<sql::Value::Null>(v.variant());
}

template <class Conn>
DbResult<sql::Value> execute(Conn& conn, const ClientRouter& router, RequestParams params,
                             const rt::Cancellation& cancel) {
  auto receiver = send_request(conn, router, std::move(params), cancel);
  if (!receiver) return fail(std::move(receiver).error());
  return router_receive_response(std::move(*receiver), conn.method, cancel);
}

// The reply to a stored-form select (params.stored_form) whose records also come page by page
// while the engine reads them (engine/sql/stored/record_pages.h): `read(page)` is called on this
// thread for each page, in order, as it comes, and then the reply is taken. Every page has been
// read by then: the engine sends its last page before it answers. A cancellation ends the wait for
// pages as it ends the wait for the reply.
using PageRead = void (*)(void* reader, sql::stored::RecordPage page);
// The wait of receive_with_pages alone: `read(page)` for each page that comes before the reply is
// ready (or the wait is withdrawn), in order; the pages still waiting then, every one that is
// left once the reply is here, are answered unread, in order, for a reader that reads what is left
// otherwise than page by page. The reply stays in `reply`, to be received.
std::vector<sql::stored::RecordPage> read_pages_until_reply(ReplyReceiver& reply,
                                                            rt::Receiver<sql::stored::RecordPage>& pages,
                                                            const rt::Cancellation& cancel, PageRead read,
                                                            void* reader);
DbResult<sql::Value> receive_with_pages(ReplyReceiver reply, rt::Receiver<sql::stored::RecordPage> pages,
                                        RequestMethod method, const rt::Cancellation& cancel, PageRead read,
                                        void* reader);

template <class Conn, class Reader>
DbResult<sql::Value> execute_with_pages(Conn& conn, const ClientRouter& router, RequestParams params,
                                        const rt::Cancellation& cancel, Reader& reader) {
  auto [pages_tx, pages_rx] = rt::Channel<sql::stored::RecordPage>::unbounded();
  params.stored_form = true;
  params.stored_pages = std::make_shared<sql::stored::RecordPageSender>(sql::stored::RecordPageSender{std::move(pages_tx)});
  auto receiver = send_request(conn, router, std::move(params), cancel);
  if (!receiver) return fail(std::move(receiver).error());
  return receive_with_pages(
      std::move(*receiver), std::move(pages_rx), conn.method, cancel,
      [](void* r, sql::stored::RecordPage page) { static_cast<Reader*>(r)->take(std::move(page)); }, &reader);
}

// One batch of the records of `pages` and then of `last` (a stored-form reply's Bytes), in order;
// nullopt where `last` is no Bytes value or a batch is damaged.
std::optional<sql::Value> joined_stored(const std::vector<sql::stored::RecordPage>& pages, const sql::Value& last);

// None and Null an empty array, an array as it is, any other value a one-element array.
sql::Value as_list(sql::Value value);
// Whether `value` is a whole-table select's answer in the stored form: one Bytes value holding the
// records' batch (engine/sql/stored/record_batch.h); the ordinary answer is always a list.
bool is_stored_form(const sql::Value& value);
// The records of a stored-form answer decoded into the values the ordinary road answers, where
// every one is its own answer (sql::stored::stored_record_is_answer) and decodes; nullopt
// otherwise, for the ordinary road to read them.
std::optional<sql::Value> values_of_stored(sql::Value stored);
// Success for None, Null and an empty array; Api(FromValue) "expected the database to return
// nothing" with the value for anything else.
DbResult<void> expect_nothing(sql::Value value);
}  // namespace detail

// An optional record: None and Null give absent, unread.
template <class R, class Conn>
DbResult<std::optional<R>> router_execute_opt(Conn& conn, const ClientRouter& router, RequestParams params,
                                              const rt::Cancellation& cancel = {}) {
  auto value = detail::execute(conn, router, std::move(params), cancel);
  if (!value) return fail(std::move(value).error());
  if (detail::is_none_or_null(*value)) return std::optional<R>();
  // Anything but None and Null is one record (an optional reader would say the same).
  auto record = value_into_caller_type<R>(std::move(*value));
  if (!record) return fail(std::move(record).error());
  return std::optional<R>(std::move(*record));
}

// A list of records: None and Null give an empty list, a single value a list of one.
template <class R, class Conn>
DbResult<std::vector<R>> router_execute_vec(Conn& conn, const ClientRouter& router, RequestParams params,
                                            const rt::Cancellation& cancel = {}) {
  auto value = detail::execute(conn, router, std::move(params), cancel);
  if (!value) return fail(std::move(value).error());
  return value_into_caller_type<std::vector<R>>(detail::as_list(std::move(*value)));
}

// Nothing: None, Null or an empty array.
template <class Conn>
DbResult<void> router_execute_unit(Conn& conn, const ClientRouter& router, RequestParams params,
                                   const rt::Cancellation& cancel = {}) {
  auto value = detail::execute(conn, router, std::move(params), cancel);
  if (!value) return fail(std::move(value).error());
  return detail::expect_nothing(std::move(*value));
}

// The value as it came.
template <class Conn>
DbResult<sql::Value> router_execute_value(Conn& conn, const ClientRouter& router, RequestParams params,
                                          const rt::Cancellation& cancel = {}) {
  return detail::execute(conn, router, std::move(params), cancel);
}

}  // namespace tolvane::client
