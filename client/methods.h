// The record methods: select, delete and create with content.
//
//   DbResult<std::vector<RoomModel>> rooms = select<RoomModel>(db, "room").get();
//   DbResult<std::optional<CameraModel>> cam = select<CameraModel>(db, "camera", "c1").get();
//   DbResult<std::vector<RoomModel>> gone = delete_<RoomModel>(db, "room").get();
//   DbResult<std::vector<RoomModel>> made = create(db, "room").content(room).get();
//
// Making a request never fails and sends nothing; `get` sends exactly one request with a single
// positional parameter list and shapes its reply. Its checks run in a fixed order and send
// nothing when one fails: the resource (colon rule, key ranges) first, then the content, then the
// connection. A request that is dropped without `get` sends nothing.
//
// Content records are turned into engine values by the ADL function `into_value(const R&)`, which
// gives Result<sql::Value> (the record's value serialiser); the reply is read back into R straight
// from its values, or through JSON (client/decode/from_value.h). A select of a whole table into
// records read by their field tables alone asks for the records' stored bytes and reads them
// itself (client/decode/read_stored.h). Each request keeps its own copy of the client handle.
// Threads: any.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/connection.h"
#include "client/decode/read_stored.h"
#include "client/request.h"
#include "client/resource.h"

namespace tolvane::client {

template <class R>
concept ContentRecord = requires(const R& r) {
  { into_value(r) } -> std::same_as<Result<sql::Value>>;
};

namespace detail {

// The steps select and delete share: resource, connection, one request of one parameter.
template <class Shape>
DbResult<Shape> record_request(const DbClient& client, RequestMethod method, ResourceOutcome resource,
                               std::optional<KeyRange> range, const rt::Cancellation& cancel,
                               auto execute) {
  auto first = resource_param(std::move(resource), std::move(range));
  if (!first) return fail(std::move(first).error());
  auto router = client_router_get(client);
  if (!router) return fail(std::move(router).error());
  std::vector<sql::Value> values;
  values.reserve(1);
  values.push_back(std::move(*first));
  LocalEngineConnection conn{method};
  return execute(conn, **router, request_params_new(std::move(values)), cancel);
}

}  // namespace detail

// A select or delete of a whole table: the records as a list.
template <class R>
class RecordsRequest {
 public:
  RecordsRequest(DbClient client, RequestMethod method, ResourceOutcome resource)
      : client_(std::move(client)), method_(method), resource_(std::move(resource)) {}

  DbResult<std::vector<R>> get(const rt::Cancellation& cancel = {}) && {
    if constexpr (stored_readable<R>()) {
      if (method_ == RequestMethod::Select) return std::move(*this).select_stored(cancel);
    }
    return ordinary(cancel);
  }

 private:
  DbResult<std::vector<R>> ordinary(const rt::Cancellation& cancel) {
    return detail::record_request<std::vector<R>>(
        client_, method_, std::move(resource_), std::move(range_), cancel,
        [](auto& conn, const ClientRouter& router, RequestParams params, const rt::Cancellation& c) {
          return router_execute_vec<R>(conn, router, std::move(params), c);
        });
  }

  // The records of the pages a stored-form answer comes in, read as they come; every page is
  // kept for the values' road, which reads them all again where one record is not read as an R.
  struct PagedRecords {
    std::vector<R> records;
    std::vector<sql::stored::RecordPage> pages;
    bool read = true;  // every record so far read as an R
    void take(sql::stored::RecordPage page) {
      if (read) read = read_stored_batch<R>(page, records);
      pages.push_back(std::move(page));
    }
  };

  // The records read straight from their stored bytes where the engine answers with them and each
  // reads as an R, page by page while the engine still reads the rest; bytes that do not are read
  // as the values they decode to, and records that are not their own answer are selected again the
  // ordinary way, which gives the same list or error.
  DbResult<std::vector<R>> select_stored(const rt::Cancellation& cancel) && {
    ResourceOutcome again = resource_;
    PagedRecords paged;
    auto reply = detail::record_request<sql::Value>(
        client_, method_, std::move(resource_), range_, cancel,
        [&](auto& conn, const ClientRouter& router, RequestParams params, const rt::Cancellation& c) {
          return detail::execute_with_pages(conn, router, std::move(params), c, paged);
        });
    if (!reply) return fail(std::move(reply).error());
    if (!detail::is_stored_form(*reply)) return value_into_caller_type<std::vector<R>>(detail::as_list(std::move(*reply)));
    const auto* last = std::get_if<sql::Bytes>(&reply->variant());
    if (paged.read && read_stored_batch<R>(last->bytes, paged.records)) return std::move(paged.records);
    paged.records = {};
    std::optional<sql::Value> whole =
        paged.pages.empty() ? std::optional(std::move(*reply)) : detail::joined_stored(paged.pages, *reply);
    paged.pages = {};
    if (whole) {
      if (auto values = detail::values_of_stored(std::move(*whole)))
        return value_into_caller_type<std::vector<R>>(std::move(*values));
    }
    resource_ = std::move(again);
    return ordinary(cancel);
  }

  DbClient client_;
  RequestMethod method_;
  ResourceOutcome resource_;
  std::optional<KeyRange> range_;  // no request of this program sets one
};

// A select or delete of one record: the record, or absent.
template <class R>
class RecordRequest {
 public:
  RecordRequest(DbClient client, RequestMethod method, ResourceOutcome resource)
      : client_(std::move(client)), method_(method), resource_(std::move(resource)) {}

  DbResult<std::optional<R>> get(const rt::Cancellation& cancel = {}) && {
    return detail::record_request<std::optional<R>>(
        client_, method_, std::move(resource_), std::move(range_), cancel,
        [](auto& conn, const ClientRouter& router, RequestParams params, const rt::Cancellation& c) {
          return router_execute_opt<R>(conn, router, std::move(params), c);
        });
  }

 private:
  DbClient client_;
  RequestMethod method_;
  ResourceOutcome resource_;
  std::optional<KeyRange> range_;
};

template <class R>
RecordsRequest<R> select(const DbClient& client, std::string_view table) {
  return {client, RequestMethod::Select, resource_from_table(table)};
}
template <class R>
RecordRequest<R> select(const DbClient& client, std::string_view table, std::string_view id) {
  return {client, RequestMethod::Select, resource_from_pair(table, id)};
}
template <class R>
RecordsRequest<R> delete_(const DbClient& client, std::string_view table) {
  return {client, RequestMethod::Delete, resource_from_table(table)};
}
template <class R>
RecordRequest<R> delete_(const DbClient& client, std::string_view table, std::string_view id) {
  return {client, RequestMethod::Delete, resource_from_pair(table, id)};
}

// A create of one record with `content`: the created records, as the engine stored them.
template <class R>
class ContentRequest {
 public:
  ContentRequest(DbClient client, ResourceOutcome resource, R content)
      : client_(std::move(client)), resource_(std::move(resource)), content_(std::move(content)) {}

  DbResult<std::vector<R>> get(const rt::Cancellation& cancel = {}) && {
    // Serialised first, even when the resource is already refused; reported after it.
    Result<sql::Value> content = into_value(content_);
    auto first = resource_param(std::move(resource_), std::move(range_));
    if (!first) return fail(std::move(first).error());
    if (!content) return fail(std::move(content).error());
    std::vector<sql::Value> values;
    const bool empty = detail::is_none_or_null(*content);
    values.reserve(empty ? 1 : 2);
    values.push_back(std::move(*first));
    if (!empty) values.push_back(std::move(*content));
    auto router = client_router_get(client_);
    if (!router) return fail(std::move(router).error());
    LocalEngineConnection conn{RequestMethod::Create};
    return router_execute_vec<R>(conn, **router, request_params_new(std::move(values)), cancel);
  }

 private:
  DbClient client_;
  ResourceOutcome resource_;
  std::optional<KeyRange> range_;
  R content_;
};

class CreateRequest {
 public:
  CreateRequest(DbClient client, ResourceOutcome resource)
      : client_(std::move(client)), resource_(std::move(resource)) {}

  template <ContentRecord R>
  ContentRequest<R> content(R record) && {
    return {std::move(client_), std::move(resource_), std::move(record)};
  }

 private:
  DbClient client_;
  ResourceOutcome resource_;
};

inline CreateRequest create(const DbClient& client, std::string_view table) {
  return {client, resource_from_table(table)};
}

}  // namespace tolvane::client
