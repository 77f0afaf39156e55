// The errors of the database client. Every client operation, and every reply of the router,
// completes with its result or a DbClientError: either an engine failure (Db, an EngineError) or
// a failure of the client interface itself (Api, a ClientError).
//
// ClientError is a closed tagged union of 41 payload structs (client/error_variants.def), held
// like EngineError's: index() is the variant's number, to_string() its message text, debug() its
// diagnostic form. Payloads that hold a value keep it in a Box and need the value headers where
// they are made. Plain values: copy, move, compare. Thread-compatible.
//
//   return client::fail(cerr::ConnectionUninitialised{});
//   return client::fail(err::NsEmpty{});
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "client/semantic_version.h"
#include "engine/err/result.h"
#include "engine/err/inner.h"
#include "engine/sql/fwd.h"
#include "engine/util/box.h"

namespace tolvane::client {

// The client's multi-statement query response (request path); a LossyTake error hands it back.
struct QueryResponse;

// A path of the operating system, in its native bytes.
struct FilePath {
  std::string native;
  // The path as text, with byte sequences that are not UTF-8 replaced by U+FFFD.
  std::string to_string() const;
  std::string debug() const;
  friend bool operator==(const FilePath&, const FilePath&) = default;
};

namespace cerr {

#define ERR_UNIT(N) \
  struct N {        \
    friend bool operator==(const N&, const N&) = default; \
  };
#define ERR_TUP1(N, T0, m0) \
  struct N {                \
    T0 m0{};                \
    friend bool operator==(const N&, const N&) = default; \
  };
#define ERR_REC2(N, T0, f0, T1, f1) \
  struct N {                        \
    T0 f0{};                        \
    T1 f1{};                        \
    friend bool operator==(const N&, const N&) = default; \
  };
#define ERR_HAND_TUP1(...)
#define ERR_HAND_REC2(...)
#include "client/error_variants.def"

// Payloads holding a value: making, copying, comparing and destroying them needs the complete
// value types, so those members are defined in client/value_payloads.cpp. Object, array and edges
// payloads hold the Value of that kind.
#define TOLVANE_CLIENT_VALUE_PAYLOAD(N) \
  N(const N&);                          \
  N(N&&) noexcept;                      \
  N& operator=(const N&);               \
  N& operator=(N&&) noexcept;           \
  ~N();                                 \
  friend bool operator==(const N&, const N&);
#define TOLVANE_CLIENT_VALUE_TUPLE(N, T, member) \
  struct N {                                     \
    explicit N(T member);                        \
    TOLVANE_CLIENT_VALUE_PAYLOAD(N)              \
    Box<T> member;                               \
  };
TOLVANE_CLIENT_VALUE_TUPLE(InvalidBindings, sql::Value, value)
TOLVANE_CLIENT_VALUE_TUPLE(RangeOnRecordId, sql::Thing, thing)
TOLVANE_CLIENT_VALUE_TUPLE(RangeOnObject, sql::Value, object)
TOLVANE_CLIENT_VALUE_TUPLE(RangeOnArray, sql::Value, array)
TOLVANE_CLIENT_VALUE_TUPLE(RangeOnEdges, sql::Value, edges)
TOLVANE_CLIENT_VALUE_TUPLE(LiveOnObject, sql::Value, object)
TOLVANE_CLIENT_VALUE_TUPLE(LiveOnArray, sql::Value, array)
TOLVANE_CLIENT_VALUE_TUPLE(LiveOnEdges, sql::Value, edges)
TOLVANE_CLIENT_VALUE_TUPLE(InsertOnObject, sql::Value, object)
TOLVANE_CLIENT_VALUE_TUPLE(InsertOnArray, sql::Value, array)
TOLVANE_CLIENT_VALUE_TUPLE(InsertOnEdges, sql::Value, edges)
#undef TOLVANE_CLIENT_VALUE_TUPLE

struct FromValue {
  FromValue(sql::Value value, std::string error);
  TOLVANE_CLIENT_VALUE_PAYLOAD(FromValue)
  Box<sql::Value> value;
  std::string error;
};

struct ToJsonString {
  ToJsonString(sql::Value value, std::string error);
  TOLVANE_CLIENT_VALUE_PAYLOAD(ToJsonString)
  Box<sql::Value> value;
  std::string error;
};
#undef TOLVANE_CLIENT_VALUE_PAYLOAD

}  // namespace cerr

// The variants by name; the enumerator's value is the variant's number.
enum class ClientErrorKind : std::uint8_t {
#define ERR_CASE(N) N,
#include "client/error_each.def"
#undef ERR_CASE
};

namespace detail {
template <class P>
inline constexpr std::size_t kClientPayloadIndex = static_cast<std::size_t>(-1);
#define ERR_CASE(N) \
  template <>       \
  inline constexpr std::size_t kClientPayloadIndex<cerr::N> = static_cast<std::size_t>(ClientErrorKind::N);
#include "client/error_each.def"
#undef ERR_CASE
static_assert(kClientPayloadIndex<cerr::Query> == 0 && kClientPayloadIndex<cerr::InsertOnEdges> == 40);

template <class P>
concept ClientPayload = kClientPayloadIndex<P> != static_cast<std::size_t>(-1);

template <class P>
inline P kClientUnitPayload{};
}  // namespace detail

class ClientError {
 public:
  static constexpr std::size_t kVariantCount = 41;

  template <class P>
    requires detail::ClientPayload<std::remove_cvref_t<P>>
  ClientError(P&& payload)  // NOLINT: implicit by design
      : index_(static_cast<std::uint8_t>(detail::kClientPayloadIndex<std::remove_cvref_t<P>>)) {
    using Q = std::remove_cvref_t<P>;
    if constexpr (!std::is_empty_v<Q>) payload_ = new Q(std::forward<P>(payload));
  }

  ClientError(const ClientError& other);
  // A moved-from error holds ConnectionUninitialised.
  ClientError(ClientError&& other) noexcept : index_(other.index_), payload_(other.payload_) {
    other.index_ = detail::kClientPayloadIndex<cerr::ConnectionUninitialised>;
    other.payload_ = nullptr;
  }
  ClientError& operator=(const ClientError& other);
  ClientError& operator=(ClientError&& other) noexcept;
  ~ClientError();

  std::size_t index() const noexcept { return index_; }
  ClientErrorKind kind() const noexcept { return static_cast<ClientErrorKind>(index_); }
  std::string_view name() const noexcept;
  // The name of the variant with number `index` (empty past the last one).
  static std::string_view variant_name(std::size_t index) noexcept;
  std::string to_string() const;
  std::string debug() const;

  template <detail::ClientPayload P>
  bool is() const noexcept {
    return index_ == detail::kClientPayloadIndex<P>;
  }
  template <detail::ClientPayload P>
  const P* get_if() const noexcept;

  friend bool operator==(const ClientError& a, const ClientError& b);

 private:
  std::uint8_t index_;
  void* payload_ = nullptr;  // owned; null for payloads without parts
};

// Either an engine failure or a failure of the client interface; both wrappings are total.
class DbClientError {
 public:
  DbClientError(EngineError error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  DbClientError(ClientError error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  template <class P>
    requires ::tolvane::detail::EnginePayload<std::remove_cvref_t<P>>
  DbClientError(P&& payload) : error_(std::in_place_index<0>, std::forward<P>(payload)) {}  // NOLINT
  template <class P>
    requires detail::ClientPayload<std::remove_cvref_t<P>>
  DbClientError(P&& payload) : error_(std::in_place_index<1>, std::forward<P>(payload)) {}  // NOLINT

  bool is_db() const noexcept { return error_.index() == 0; }
  bool is_api() const noexcept { return error_.index() == 1; }
  const EngineError* db() const noexcept { return std::get_if<0>(&error_); }
  const ClientError* api() const noexcept { return std::get_if<1>(&error_); }

  // The held error's message, nothing added.
  std::string to_string() const;
  // Db(<engine error debug>) or Api(<client error debug>).
  std::string debug() const;

  friend bool operator==(const DbClientError&, const DbClientError&) = default;

 private:
  std::variant<EngineError, ClientError> error_;
};

template <class T>
using DbResult = std::expected<T, DbClientError>;

inline std::unexpected<DbClientError> fail(DbClientError error) {
  return std::unexpected<DbClientError>(std::move(error));
}

// A send on the route channel that finds the router gone: Api(InternalError).
DbClientError route_send_failure();
// A reply channel closed without a reply: Api(InternalError).
DbClientError reply_receive_failure();

void PrintTo(const ClientError& error, std::ostream* out);
void PrintTo(const DbClientError& error, std::ostream* out);

template <detail::ClientPayload P>
const P* ClientError::get_if() const noexcept {
  if (!is<P>()) return nullptr;
  if constexpr (std::is_empty_v<P>) {
    return &detail::kClientUnitPayload<P>;
  } else {
    return static_cast<const P*>(payload_);
  }
}

}  // namespace tolvane::client
