// Connecting the client to its embedded engine, and the connection-level requests.
//
//   DbResult<DbClient> db = connect_with_version_check(storage_endpoint_from_path("./tolvanedb.db"));
//   DbResult<void> used = use_ns_db(*db, "tolvane_ns", "tolvane_db");
//
// connect makes the route channel (unbounded for capacity 0, else bounded) and a one-slot
// connection-result channel, hands the route receiver and the result sender to the router spawn
// function, and waits for the router's one verdict. The handle it returns owns the route sender
// through its ClientRouter; releasing the last copy sends the stop message (an absent route) and
// closes the channel, which ends the router task.
//
// Every call blocks the calling thread until it completes; a Cancellation withdraws the wait it is
// in (see client/request.h for what an abandoned request leaves behind). Any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "client/db_client.h"
#include "client/endpoint.h"
#include "client/router_request.h"
#include "client/semantic_version.h"
#include "engine/rt/cancel.h"
#include "engine/rt/watch.h"

namespace tolvane::client {

enum class ExtraFeature : std::uint8_t { Backups, LiveQueries };

struct ExtraFeatureHash {
  std::size_t operator()(ExtraFeature f) const noexcept;  // seeded per process
};

// The client's side of the router task. Owned by the router cell; released with the last handle.
class ClientRouter {
 public:
  ClientRouter(RouteSender sender, std::unordered_set<ExtraFeature, ExtraFeatureHash> features,
               rt::Cancellation closing = {});
  ClientRouter(const ClientRouter&) = delete;
  ClientRouter& operator=(const ClientRouter&) = delete;
  // Sends the stop message (an absent route), ends the request the router is running (the closing
  // level) and releases the route sender.
  ~ClientRouter();

  const RouteSender& sender() const { return sender_; }
  // The next request id of the general connection: fetch-and-add 1, the previous value.
  std::int64_t next_id() const { return last_id_.fetch_add(1, std::memory_order_seq_cst); }
  const std::unordered_set<ExtraFeature, ExtraFeatureHash>& features() const { return features_; }
  // Set for the embedded router task, whose closing the process waits for at exit.
  void set_waits_for_close(bool waits) { waits_for_close_ = waits; }
  // Ends the request the router is running, and every later one, with QueryCancelled: the app
  // calls it when it closes, before it waits for its running commands.
  void cancel_running() const { closing_.cancel(); }

 private:
  RouteSender sender_;
  rt::Cancellation closing_;
  bool waits_for_close_ = false;
  mutable std::atomic<std::int64_t> last_id_{0};
  std::unordered_set<ExtraFeature, ExtraFeatureHash> features_;
};

// The waiter pair: the latest ConnectionEvent (none before a connect).
struct Waiter {
  explicit Waiter(std::optional<ConnectionEvent> initial);
  void send(ConnectionEvent event);

  std::mutex mu;  // sends from several handle copies take turns
  rt::WatchSender<std::optional<ConnectionEvent>> sender;
  rt::WatchReceiver<std::optional<ConnectionEvent>> receiver;
};

// The router of a filled cell, or Api(ConnectionUninitialised).
DbResult<const ClientRouter*> client_router_get(const DbClient& client);

// A router cell already holding `router`.
std::shared_ptr<RouterCell> client_handle_new(std::unique_ptr<ClientRouter> router);

// Starts the router task of an endpoint: it must send exactly one verdict on `result` (success
// once the engine is open, or the error of its start-up) and then serve `routes`.
using RouterSpawn = std::function<void(Endpoint endpoint, ConnectionResultSender result, RouteReceiver routes)>;

// The embedded router task (client/router_task.cpp).
void spawn_router_task(Endpoint endpoint, ConnectionResultSender result, RouteReceiver routes);

// The connection step: channels, router spawned, verdict awaited, handle built.
DbResult<DbClient> connect_local_engine(Endpoint endpoint, std::size_t capacity,
                                        const RouterSpawn& spawn = spawn_router_task,
                                        const rt::Cancellation& cancel = {});

// The connect request. Remote kinds (http, https, ws, wss) get the version check after the
// connection step; the storage endpoint never does. The handle starts with Connected.
DbResult<DbClient> connect_with_version_check(DbResult<Endpoint> endpoint, std::size_t capacity = 0,
                                              const RouterSpawn& spawn = spawn_router_task,
                                              const rt::Cancellation& cancel = {});

// Selects namespace and database (method Use); on success the waiter holds DatabaseSelected.
DbResult<void> use_ns_db(const DbClient& client, std::string_view ns, std::string_view db,
                         const rt::Cancellation& cancel = {});

// The engine's version (method Version), with any leading "rererare-" prefixes removed.
DbResult<SemanticVersion> version(const DbClient& client, const rt::Cancellation& cancel = {});

// Parses "major.minor.patch[-pre][+build]" (identifiers of ASCII letters, digits and "-"; numeric
// parts without leading zeros).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace tolvane::client
