/*
 * Connects a client handle to a router task over channels and sends it the two connection-level
 * requests, Use and Version. A connect makes the channels, gives their far ends to the spawn
 * function and blocks until the router's verdict, then wraps the route sender in a ClientRouter
 * that all copies of the handle share. For a remote endpoint the new handle first asks for the
 * server's version, which must pass a range check and a build check and may lead to a second
 * connection. Requests need a filled router cell; the shared waiter records a connect and a
 * successful Use.
 */
#include "client/connection.h"

#include <random>
#include <string>
#include <utility>

#include "client/request.h"
#include "client/router_closing.h"
#include "engine/sql/text/datetime_format.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"

namespace tolvane::client {
namespace {

constexpr std::string_view kVersionPrefix = "rererare-";
// Only the text reported in a VersionMismatch. The range itself is tested with numbers in
// check_version, so a change to one needs the same change in the other.
constexpr std::string_view kSupportedVersions = ">=1.0.0, <2.0.0";
// An inclusive lower bound under compare_build: a build equal to it passes, and a server that
// reports no build is not held to it.
constexpr std::string_view kMinimumBuild = "20230701.7f3e9a1c";

std::size_t process_hash_seed() {
  // Drawn once, even when threads race to the first call. A seed that changed between calls would
  // make a set lose track of the elements it already holds.
  static const std::size_t seed = [] {
    std::random_device rd;
    return (static_cast<std::size_t>(rd()) << 32) ^ rd();
  }();
  return seed;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_number(std::string_view s) {
  // "0" is a number but "05" is not; the empty string already fails in is_digits.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests n * 10 + d before computing it. With n = 1844674407370955161, d = 5 still fits and
    // gives UINT64_MAX, while d = 6 lowers the limit to 1844674407370955160 and is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// Every dot-separated identifier valid; numeric ones of a pre-release without leading zeros.
bool identifiers_valid(std::string_view s, bool pre) {
  // An empty identifier fails in is_identifier, so "", "a..b" and "a." are all refused. After a
  // trailing dot pos equals the size, where substr still gives an empty view.
  std::size_t pos = 0;
  for (;;) {
    std::size_t dot = s.find('.', pos);
    std::string_view id = s.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (!is_identifier(id)) return false;
    // Build metadata skips this rule: "01" is refused as a pre-release and accepted as a build.
    if (pre && is_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    pos = dot + 1;
  }
}

// The parts are views into s, whose text must outlive them. There is always at least one part: an
// empty s gives one empty view.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t dot = s.find('.', pos);
    if (dot == std::string_view::npos) {
      out.push_back(s.substr(pos));
      return out;
    }
    out.push_back(s.substr(pos, dot - pos));
    pos = dot + 1;
  }
}

// Build metadata order: identifier by identifier; numeric ones by value (fewer leading zeros
// first on a tie) and before alphanumeric ones, which compare by their bytes; a prefix first.
int compare_build(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  auto xs = split_dots(a);
  auto ys = split_dots(b);
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    std::string_view x = xs[i], y = ys[i];
    const bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // Numbers are compared as text, so long ones cannot overflow: without leading zeros the
      // longer is larger, and equal lengths compare by bytes. For "000" find_first_not_of gives
      // npos, which std::min turns into the size, leaving an empty view.
      std::string_view xt = x.substr(std::min(x.find_first_not_of('0'), x.size()));
      std::string_view yt = y.substr(std::min(y.find_first_not_of('0'), y.size()));
      if (xt.size() != yt.size()) return xt.size() < yt.size() ? -1 : 1;
      if (int c = xt.compare(yt); c != 0) return c < 0 ? -1 : 1;
      // Equal values such as "7" and "007" end here, where lengths 1 and 3 put "7" first.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;
    } else if (int c = x.compare(y); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  // All shared identifiers are equal by now, so "20230701" sorts before "20230701.7f3e9a1c".
  if (xs.size() == ys.size()) return 0;
  return xs.size() < ys.size() ? -1 : 1;
}

// A value as plain text: a string as it is, a datetime in RFC 3339, a uuid as its text, others in
// their display form; None, Null and bytes have no text.
Result<std::string> value_into_text(sql::Value value) {
  const auto& v = value.variant();
  if (std::holds_alternative<sql::Value::None>(v) || std::holds_alternative<sql::Value::Null>(v) ||
      std::holds_alternative<sql::Bytes>(v)) {
    return ::tolvane::fail(err::ConvertTo(std::move(value), "string"));
  }
  if (auto* s = std::get_if<sql::Strand>(&v)) return s->value;
  if (auto* d = std::get_if<sql::Datetime>(&v)) return sql::datetime_rfc3339(*d);
  if (auto* u = std::get_if<sql::Uuid>(&v)) return sql::uuid_text(*u);
  return sql::display(value);
}

bool version_below(const SemanticVersion& v, std::uint64_t major, std::uint64_t minor, std::uint64_t patch) {
  // The first differing part decides: 1.9.9 is below 2.0.0 by its major part alone. Equal versions
  // are not below each other.
  if (v.major != major) return v.major < major;
  if (v.minor != minor) return v.minor < minor;
  return v.patch < patch;
}

// The version check of a remote endpoint. On success the handle to keep: the first one, or that
// of a second connection step for a ws/wss server from 1.2.0 on.
DbResult<DbClient> check_version(DbClient client, Endpoint& endpoint, SchemeKind kind, std::size_t capacity,
                                 const RouterSpawn& spawn, const rt::Cancellation& cancel) {
  auto v = version(client, cancel);
  if (!v) return fail(std::move(v).error());
  // version_below does not look at pre, so 1.0.0-rc counts as 1.0.0; clearing it also keeps it out
  // of the version a mismatch reports.
  v->pre.clear();
  if (version_below(*v, 1, 0, 0) || !version_below(*v, 2, 0, 0)) {
    return fail(cerr::VersionMismatch{std::move(*v), std::string(kSupportedVersions)});
  }
  if (!v->build.text.empty() && compare_build(v->build.text, kMinimumBuild) < 0) {
    return fail(cerr::BuildMetadataMismatch{std::move(v->build), BuildMetadata{std::string(kMinimumBuild)}});
  }
  if (!version_below(*v, 1, 2, 0) && (kind == SchemeKind::Ws || kind == SchemeKind::Wss)) {
    // Set before the endpoint is copied into the second connect, so the second router sees the
    // flag and the first did not. A closing level made inside connect_local_engine stays in that
    // copy, so the second step then makes its own.
    endpoint.versioned_server = true;
    return connect_local_engine(endpoint, capacity, spawn, cancel);  // the first handle goes on return
  }
  return client;
}

}  // namespace

std::size_t ExtraFeatureHash::operator()(ExtraFeature f) const noexcept {
  return std::hash<std::size_t>{}(process_hash_seed() ^ static_cast<std::size_t>(f));
}

ClientRouter::ClientRouter(RouteSender sender, std::unordered_set<ExtraFeature, ExtraFeatureHash> features,
                           rt::Cancellation closing)
    : sender_(std::move(sender)), closing_(std::move(closing)), features_(std::move(features)) {}

ClientRouter::~ClientRouter() {
  // The stop message: with the unbounded route channel it never waits; a bounded full one, or a
  // router already gone, simply drops it, and releasing the sender closes the channel anyway.
  // The embedded router closes its store after taking the stop message; the process waits for
  // that at exit. Only a stop message the router will take counts.
  if (waits_for_close_) router_close_begun();
  // The send comes first in the condition so that it runs whether or not waits_for_close_ is set;
  // a failed send takes back the count made above.
  if (!sender_.try_send(RouteMessage()).has_value() && waits_for_close_) router_close_done();
  // No handle is left to wait for an answer: what the router still runs is abandoned.
  closing_.cancel();
}

RouterCell::RouterCell(std::unique_ptr<ClientRouter> router) : router_(std::move(router)) {}
RouterCell::~RouterCell() = default;

Waiter::Waiter(std::optional<ConnectionEvent> initial) {
  auto w = rt::Watch<std::optional<ConnectionEvent>>::make(initial);
  sender = std::move(w.sender);
  receiver = std::move(w.receiver);
}

void Waiter::send(ConnectionEvent event) {
  std::lock_guard g(mu);
  (void)sender.send(event);  // the pair holds a receiver, so the value is always stored
}

std::optional<ConnectionEvent> DbClient::event() const {
  // A default-constructed DbClient has no waiter at all, while one from client_handle_init has a
  // waiter holding no event; both answer none.
  if (!waiter) return std::nullopt;
  return waiter->receiver.borrow();
}

DbClient client_handle_init() {
  return DbClient{std::make_shared<RouterCell>(), std::make_shared<Waiter>(std::nullopt)};
}

DbResult<const ClientRouter*> client_router_get(const DbClient& client) {
  // A missing cell and an empty one both count as unconnected. The pointer returned is borrowed
  // and valid only while some copy of the handle keeps the cell.
  if (!client.router || client.router->get() == nullptr) return fail(cerr::ConnectionUninitialised{});
  return client.router->get();
}

std::shared_ptr<RouterCell> client_handle_new(std::unique_ptr<ClientRouter> router) {
  return std::make_shared<RouterCell>(std::move(router));
}

DbResult<DbClient> connect_local_engine(Endpoint endpoint, std::size_t capacity, const RouterSpawn& spawn,
                                        const rt::Cancellation& cancel) {
  auto routes = capacity == 0 ? rt::Channel<RouteMessage>::unbounded() : rt::Channel<RouteMessage>::bounded(capacity);
  // One slot holds the single verdict, so the router can leave it without waiting for the reader.
  auto verdict = rt::Channel<ConnectionResult>::bounded(1);
  // Settled before the endpoint is moved into the router, so that the router and the ClientRouter
  // built below hold the same closing level.
  if (endpoint.closing.is_inert()) endpoint.closing = rt::Cancellation::create();
  rt::Cancellation closing = endpoint.closing;
  // The verdict sender is moved away and none is kept here: a router that drops it without a
  // verdict closes the channel, and the recv below ends with Closed.
  spawn(std::move(endpoint), std::move(verdict.sender), std::move(routes.receiver));
  // On any failure below, routes.sender goes on return: a router still running sees the channel
  // close and ends.
  auto result = verdict.receiver.recv(cancel);
  if (!result) {
    if (result.error() == rt::Status::Closed) return fail(reply_receive_failure());
    return fail(result.error() == rt::Status::TimedOut ? DbClientError(err::QueryTimedout{})
                                                       : DbClientError(err::QueryCancelled{}));
  }
  // Two layers of result: the outer one says whether a verdict arrived, the inner one whether the
  // router started.
  if (!result->has_value()) return fail(std::move(*result).error());

  std::unordered_set<ExtraFeature, ExtraFeatureHash> features;
  features.insert(ExtraFeature::Backups);
  features.insert(ExtraFeature::LiveQueries);
  auto router = std::make_unique<ClientRouter>(std::move(routes.sender), std::move(features), std::move(closing));
  using SpawnFunction = void (*)(Endpoint, ConnectionResultSender, RouteReceiver);
  // target gives null unless spawn holds exactly a plain function pointer of this type, so a
  // lambda, even one that calls spawn_router_task, does not count as the embedded router.
  const auto* spawned = spawn.target<SpawnFunction>();
  router->set_waits_for_close(spawned != nullptr && *spawned == &spawn_router_task);
  return DbClient{client_handle_new(std::move(router)), std::make_shared<Waiter>(ConnectionEvent::Connected)};
}

DbResult<DbClient> connect_with_version_check(DbResult<Endpoint> endpoint, std::size_t capacity,
                                              const RouterSpawn& spawn, const rt::Cancellation& cancel) {
  if (!endpoint) return fail(std::move(endpoint).error());
  const Scheme scheme = scheme_kind_from_scheme(endpoint->url.scheme);
  // The endpoint is copied, not moved, because check_version may need it for a second connect.
  auto client = connect_local_engine(*endpoint, capacity, spawn, cancel);
  if (!client) return fail(std::move(client).error());
  if (is_remote(scheme.kind)) {
    client = check_version(std::move(*client), *endpoint, scheme.kind, capacity, spawn, cancel);
    if (!client) return fail(std::move(client).error());
  }
  // Goes to the handle that is returned, which after a second connection step has a different
  // waiter from the first.
  client->waiter->send(ConnectionEvent::Connected);
  return client;
}

DbResult<void> use_ns_db(const DbClient& client, std::string_view ns, std::string_view db,
                         const rt::Cancellation& cancel) {
  auto router = client_router_get(client);
  if (!router) return fail(std::move(router).error());
  std::vector<sql::Value> values;
  values.reserve(2);
  // The order matters, since the values carry no names: namespace first, then database. Empty
  // strings are passed on, and the router's answer decides.
  values.emplace_back(sql::Strand{std::string(ns)});
  values.emplace_back(sql::Strand{std::string(db)});
  LocalEngineConnection conn{RequestMethod::Use};
  auto used = router_execute_unit(conn, **router, request_params_new(std::move(values)), cancel);
  // A failed Use returns before the event is sent, so the waiter keeps its earlier one.
  if (!used) return used;
  client.waiter->send(ConnectionEvent::DatabaseSelected);
  return {};
}

DbResult<SemanticVersion> version(const DbClient& client, const rt::Cancellation& cancel) {
  auto router = client_router_get(client);
  if (!router) return fail(std::move(router).error());
  LocalEngineConnection conn{RequestMethod::Version};
  auto answer = router_execute_value(conn, **router, request_params_new({}), cancel);
  if (!answer) return fail(std::move(answer).error());
  auto text = value_into_text(std::move(*answer));
  if (!text) return fail(std::move(text).error());
  // A view into *text, which has to stay alive until parsing is done. A parse error reports this
  // remainder, so "rererare-1.05.3" is reported as "1.05.3".
  std::string_view rest = *text;
  while (rest.starts_with(kVersionPrefix)) rest.remove_prefix(kVersionPrefix.size());
  auto parsed = parse_semantic_version(rest);
  if (!parsed) return fail(cerr::InvalidSemanticVersion{std::string(rest)});
  return std::move(*parsed);
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  // The build is cut off first because it may itself contain "-": in "1.0.0+a-b" a search for the
  // dash first would split inside the build.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    std::string_view build = core.substr(plus + 1);
    if (!identifiers_valid(build, false)) return std::nullopt;
    v.build.text = std::string(build);
    core = core.substr(0, plus);
  }
  // Only the first dash separates, so "1.0.0-a-b" has the pre-release "a-b". For
  // "2.0.0-beta.1+20230701.x" core is "2.0.0-beta.1" here and "2.0.0" afterwards.
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    std::string_view pre = core.substr(dash + 1);
    if (!identifiers_valid(pre, true)) return std::nullopt;
    v.pre = std::string(pre);
    core = core.substr(0, dash);
  }
  auto parts = split_dots(core);
  if (parts.size() != 3) return std::nullopt;
  auto major = parse_number(parts[0]);
  auto minor = parse_number(parts[1]);
  auto patch = parse_number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace tolvane::client
