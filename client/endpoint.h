// Where the client's engine keeps its data, and how a connection to it is configured.
//
//   Endpoint e = storage_endpoint_from_path("./tolvanedb.db");   // e.path == "speedb://tolvanedb.db"
//
// The endpoint is built by the client and handed by value to the router task, which reads `path`
// as its storage address and `config` for the datastore's settings. Everything here is a pure
// function of its arguments, except expand_home_dir, which reads HOME or HOMEPATH. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/cnf/capabilities.h"
#include "engine/iam/types/level.h"
#include "engine/rt/cancel.h"
#include "engine/sql/value/duration.h"

namespace tolvane::client {

// The kind of an endpoint, from the exact (case-sensitive) scheme text of its address.
enum class SchemeKind : std::uint8_t {
  Http,
  Https,
  Ws,
  Wss,
  FoundationDb,
  Memory,
  RocksDb,
  File,
  SpeeDb,
  TiKv,
  NimbraKv,
  Unsupported,
};

struct Scheme {
  SchemeKind kind = SchemeKind::Unsupported;
  std::string unsupported;  // the scheme text, for SchemeKind::Unsupported only
  bool operator==(const Scheme&) const = default;
};

Scheme scheme_kind_from_scheme(std::string_view scheme);
// Http, Https, Ws and Wss name a server reached over the network; the others name storage.
bool is_remote(SchemeKind kind);

// An endpoint address split at its scheme: "speedb://x" has the scheme "speedb" and the rest "//x".
// The scheme is lower-cased, as addresses compare their schemes without regard to case.
struct Url {
  std::string scheme;
  std::string rest;
  std::string text() const { return scheme + ":" + rest; }
  bool operator==(const Url&) const = default;
};

// A scheme is a letter followed by letters, digits, "+", "-" or "."; then ":" and anything.
std::optional<Url> parse_url(std::string_view text);

// A leading "~/" (or "~\") becomes the value of HOME (or HOMEPATH) and the same separator; an
// unset or non-UTF-8 variable counts as ".". Anything else, a lone "~" included, is unchanged.
std::string expand_home_dir(std::string_view path);

// Lexical cleaning: "." components go, a ".." takes the name before it with it, a ".." right after
// the root goes, any other ".." stays; components are joined with "/"; nothing left gives ".".
std::string clean_path(std::string_view path);

// `protocol` followed by the cleaned, home-expanded path; no separator is added between them.
std::string endpoint_path_text(std::string_view protocol, std::string_view path);

struct EndpointConfig {
  bool strict = false;
  std::optional<sql::Duration> query_timeout;
  std::optional<sql::Duration> transaction_timeout;
  // Root with a username and password asks the router to create that root user first.
  iam::Level auth_level = iam::Level::No{};
  std::string username;
  std::string password;
  cnf::Capabilities capabilities = cnf::capabilities_default();
};

struct Endpoint {
  Url url;
  std::string path;  // the storage address the router opens
  EndpointConfig config;
  bool versioned_server = false;  // set by the version check of a remote endpoint
  // Raised by the client when its last handle goes: the router's datastore makes every request
  // below it, so a statement still running ends with QueryCancelled. Made by the connection.
  rt::Cancellation closing;
};

// The endpoint of a storage directory: the URL "speedb://" and the path "speedb://" followed by
// the cleaned directory. Cannot fail.
Endpoint storage_endpoint_from_path(std::string_view path);

}  // namespace tolvane::client
