/*
 * Implements copying, comparing, destroying and printing for ClientError, whose payload is a void
 * pointer typed only by the variant number beside it. The payload helpers switch on that number,
 * with cases generated from the client/error_each.def list, and cast to the matching struct. For
 * text, fields_of turns the payload into labelled parts, which fill the variant's entry in kTexts
 * or its debug form. kNames, kShapes and kTexts are indexed by the same number, so their order
 * must follow ClientErrorKind.
 */
#include "client/error.h"

#include <array>
#include <ostream>

#include "engine/err/render.h"
#include "engine/sql/text/debug.h"
#include "engine/sql/text/display.h"
#include "engine/util/debug_text.h"

namespace tolvane::client {
namespace {

using err::render::Field;
using err::render::Fields;
using err::render::Shape;
using err::render::debug_of;
using err::render::display_of;

// These overloads join the ones brought in from err::render. The collect functions below are not
// templates, so an overload for a new member type has to be declared above them, unless
// argument-dependent lookup finds it.
std::string display_of(const Box<sql::Value>& v) { return sql::display(*v); }
std::string debug_of(const Box<sql::Value>& v) { return sql::debug(*v); }
std::string display_of(const Box<sql::Thing>& v) { return sql::display(*v); }
std::string debug_of(const Box<sql::Thing>& v) { return sql::debug(*v); }
std::string debug_of(const std::vector<std::uint8_t>& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}
// The received bytes are never shown in a message.
std::string display_of(const std::vector<std::uint8_t>& bytes) { return debug_of(bytes); }
// The response is never shown; its own debug form belongs to the request path.
std::string display_of(const std::shared_ptr<QueryResponse>&) { return {}; }
// A null pointer prints as "None"; the response's contents are not looked at.
std::string debug_of(const std::shared_ptr<QueryResponse>& r) { return r ? "QueryResponse" : "None"; }
// Takes payload members that print themselves, such as FilePath. The constraint asks for debug()
// alone, so a type that has it without to_string() matches here and then fails to compile.
template <class E>
  requires requires(const E& e) { e.debug(); }
std::string display_of(const E& e) {
  return e.to_string();
}
template <class E>
  requires requires(const E& e) { e.debug(); }
std::string debug_of(const E& e) {
  return e.debug();
}

// Both forms are made up front, because the same Field serves the message and the debug text.
#define ERR_PART(label, member) f.push_back(Field{label, display_of(p.member), debug_of(p.member)})
#define ERR_UNIT(N) \
  void collect(const cerr::N&, Fields&) {}
#define ERR_TUP1(N, T0, m0) \
  void collect(const cerr::N& p, Fields& f) { ERR_PART("0", m0); }
// The member names become the labels, and kTexts refers to them: renaming `path` in FileOpen also
// means changing `{path}` in its message. A tuple's single part has the label "0".
#define ERR_REC2(N, T0, f0, T1, f1)            \
  void collect(const cerr::N& p, Fields& f) { \
    ERR_PART(#f0, f0);                         \
    ERR_PART(#f1, f1);                         \
  }
#include "client/error_variants.def"
#undef ERR_PART

#define ERR_CASE(N) std::string_view(#N),
// The list that numbers ClientErrorKind also fills this array, so a name's position is its
// variant's number. Too many entries would not compile, but too few would leave empty names at the
// end.
constexpr std::array<std::string_view, ClientError::kVariantCount> kNames = {
#include "client/error_each.def"
};
#undef ERR_CASE

#define ERR_UNIT(N) Shape::Unit,
#define ERR_TUP1(N, ...) Shape::Tuple,
#define ERR_REC2(N, ...) Shape::Record,
constexpr std::array<Shape, ClientError::kVariantCount> kShapes = {
#include "client/error_variants.def"
};

// The message of each variant; {name} takes the part's display form, {name:?} its debug form.
constexpr std::array<std::string_view, ClientError::kVariantCount> kTexts = {
    "{0}",  // 0 Query
    "There was an error processing a remote HTTP request: {0}",  // 1 Http
    "There was an error processing a remote WS request: {0}",  // 2 Ws
    "Unsupported protocol or storage engine, `{0}`",  // 3 Scheme
    "Connection uninitialised",  // 4 ConnectionUninitialised
    "Already connected",  // 5 AlreadyConnected
    "Invalid bindings: {0}",  // 6 InvalidBindings
    "Range on record IDs not supported: {0}",  // 7 RangeOnRecordId
    "Range on objects not supported: {0}",  // 8 RangeOnObject
    "Range on arrays not supported: {0}",  // 9 RangeOnArray
    "Range on edges not supported: {0}",  // 10 RangeOnEdges
    "`{table}:{id}` is not allowed as a method parameter; try `({table}, {id})`",  // 11 TableColonId
    "Duplicate request ID: {0}",  // 12 DuplicateRequestId
    "Invalid request: {0}",  // 13 InvalidRequest
    "Invalid params: {0}",  // 14 InvalidParams
    "Internal error: {0}",  // 15 InternalError
    "Parse error: {0}",  // 16 ParseError
    "Invalid semantic version: {0}",  // 17 InvalidSemanticVersion
    "Invalid URL: {0}",  // 18 InvalidUrl
    "Failed to convert `{value}` to `T`: {error}",  // 19 FromValue
    "Failed to deserialize a binary response: {error}",  // 20 ResponseFromBinary
    "Failed to serialize `{value}` to JSON string: {error}",  // 21 ToJsonString
    "Failed to deserialize `{string}` to sql::Value: {error}",  // 22 FromJsonString
    "Invalid namespace name: {0:?}",  // 23 InvalidNsName
    "Invalid database name: {0:?}",  // 24 InvalidDbName
    "Failed to open `{path}`: {error}",  // 25 FileOpen
    "Failed to read `{path}`: {error}",  // 26 FileRead
    "Tried to take only a single result from a query that contains multiple",  // 27 LossyTake
    "The protocol or storage engine does not support backups on this architecture",  // 28 BackupsNotSupported
    "server version `{server_version}` does not match the range supported by the client `{supported_versions}`",  // 29 VersionMismatch
    "server build `{server_metadata}` is older than the minimum supported build `{supported_metadata}`",  // 30 BuildMetadataMismatch
    "The protocol or storage engine does not support live queries on this architecture",  // 31 LiveQueriesNotSupported
    "Live queries on objects not supported: {0}",  // 32 LiveOnObject
    "Live queries on arrays not supported: {0}",  // 33 LiveOnArray
    "Live queries on edges not supported: {0}",  // 34 LiveOnEdges
    "Query statement {0} is not a live query",  // 35 NotLiveQuery
    "Query statement {0} is out of bounds",  // 36 QueryIndexOutOfBounds
    "Tried to take a query response that has already been taken",  // 37 ResponseAlreadyTaken
    "Insert queries on objects not supported: {0}",  // 38 InsertOnObject
    "Insert queries on arrays not supported: {0}",  // 39 InsertOnArray
    "Insert queries on edges not supported: {0}",  // 40 InsertOnEdges
};

// Payload structs without members are stored as a null pointer, which must not be dereferenced;
// they are read through one shared object per type instead.
template <class P>
const P& payload_as(const void* p) {
  if constexpr (std::is_empty_v<P>) return detail::kClientUnitPayload<P>;
  else return *static_cast<const P*>(p);
}

// Returns a new object that the caller owns, or null for a payload without members. The static
// type is needed to call the right copy constructor, so `index` must be the number under which `p`
// was stored.
void* clone_payload(std::size_t index, const void* p) {
  switch (index) {
#define ERR_CASE(N)                                          \
  case detail::kClientPayloadIndex<cerr::N>:                 \
    if constexpr (std::is_empty_v<cerr::N>) return nullptr;  \
    else return new cerr::N(payload_as<cerr::N>(p));
#include "client/error_each.def"
#undef ERR_CASE
  }
  return nullptr;
}

// Deleting through void* would run no destructor, so the pointer is cast back to its own type
// first.
void destroy_payload(std::size_t index, void* p) {
  switch (index) {
#define ERR_CASE(N)                                                            \
  case detail::kClientPayloadIndex<cerr::N>:                                   \
    if constexpr (!std::is_empty_v<cerr::N>) delete static_cast<cerr::N*>(p); \
    return;
#include "client/error_each.def"
#undef ERR_CASE
  }
}

// Both pointers are cast to the type of one index, so the caller must know that the two variants
// are equal.
bool equal_payloads(std::size_t index, const void* a, const void* b) {
  switch (index) {
#define ERR_CASE(N)                          \
  case detail::kClientPayloadIndex<cerr::N>: \
    return payload_as<cerr::N>(a) == payload_as<cerr::N>(b);
#include "client/error_each.def"
#undef ERR_CASE
  }
  return false;
}

// The parts come in declaration order; a variant without members gives an empty list.
Fields fields_of(std::size_t index, const void* p) {
  Fields fields;
  switch (index) {
#define ERR_CASE(N)                          \
  case detail::kClientPayloadIndex<cerr::N>: \
    collect(payload_as<cerr::N>(p), fields); \
    break;
#include "client/error_each.def"
#undef ERR_CASE
  }
  return fields;
}

}  // namespace

// Two different paths can give the same text here, since invalid bytes all turn into U+FFFD;
// equality compares the native bytes.
std::string FilePath::to_string() const { return util::utf8_lossy(native); }
std::string FilePath::debug() const { return util::quoted(native); }

// The copy needs a payload of its own, as each error deletes its payload in the destructor.
ClientError::ClientError(const ClientError& other)
    : index_(other.index_), payload_(clone_payload(other.index_, other.payload_)) {}

ClientError& ClientError::operator=(const ClientError& other) {
  if (this != &other) {
    // Cloning comes before destroying: if the copy throws, this error still holds its old variant
    // and payload.
    void* copy = clone_payload(other.index_, other.payload_);
    destroy_payload(index_, payload_);
    index_ = other.index_;
    payload_ = copy;
  }
  return *this;
}

// Swapping needs no allocation and no check for self-assignment. The source takes over this
// error's former payload and frees it when it is itself destroyed or assigned over.
ClientError& ClientError::operator=(ClientError&& other) noexcept {
  std::swap(index_, other.index_);
  std::swap(payload_, other.payload_);
  return *this;
}

ClientError::~ClientError() { destroy_payload(index_, payload_); }

std::string_view ClientError::name() const noexcept { return kNames[index_]; }

std::string_view ClientError::variant_name(std::size_t index) noexcept {
  // Unlike name(), whose index comes from a constructed error, this number comes from the caller
  // and is checked against the table.
  return index < kNames.size() ? kNames[index] : std::string_view();
}

std::string ClientError::to_string() const { return err::render::fill(kTexts[index_], fields_of(index_, payload_)); }

std::string ClientError::debug() const {
  return err::render::debug_form(kNames[index_], kShapes[index_], fields_of(index_, payload_));
}

bool operator==(const ClientError& a, const ClientError& b) {
  // The index test has to come first: equal_payloads would otherwise read one payload as the
  // other's type.
  return a.index_ == b.index_ && equal_payloads(a.index_, a.payload_, b.payload_);
}

std::string DbClientError::to_string() const {
  return std::visit([](const auto& e) { return e.to_string(); }, error_);
}

std::string DbClientError::debug() const {
  if (const auto* e = db()) return "Db(" + e->debug() + ")";
  // The variant has two alternatives, so an error that is not Db is Api.
  return "Api(" + std::get<1>(error_).debug() + ")";
}

// The payload converts to the Api side of DbClientError, and its message reads "Internal error:
// sending on a closed channel".
DbClientError route_send_failure() { return cerr::InternalError{"sending on a closed channel"}; }
DbClientError reply_receive_failure() { return cerr::InternalError{"receiving on a closed channel"}; }

// GoogleTest finds PrintTo by argument-dependent lookup when an assertion fails; the debug form
// names the variant, which the message alone may not.
void PrintTo(const ClientError& error, std::ostream* out) { *out << error.debug(); }
void PrintTo(const DbClientError& error, std::ostream* out) { *out << error.debug(); }

}  // namespace tolvane::client
