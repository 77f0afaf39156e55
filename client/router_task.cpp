// The embedded router: one thread per connection owns the datastore and the connection state
// (session, parameters, live-query streams), serves the routes strictly one at a time and answers
// each on its own reply channel. Between requests it forwards live-query notifications; it waits
// for either in one wait, with no polling turn. The two maintenance tasks run beside it for as
// long as it serves.
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "client/router_task.h"

#include "client/connection.h"
#include "client/maintenance_tasks.h"
#include "client/router_closing.h"
#include "client/router_dispatch.h"
#include "engine/dbs/datastore.h"
#include "engine/err/within_memory.h"
#include "engine/kvs/cluster_bookkeeping.h"
#include "engine/rt/heap_policy.h"
#include "engine/rt/idle_wait.h"
#include "engine/rt/task.h"
#include "engine/rt/wake_signal.h"
#include "engine/util/log.h"

namespace tolvane::client {
namespace {

constexpr std::string_view kRouterTaskLogTarget = "tolvane::client::router";

ConnectionResult start_failure(EngineError error) { return std::unexpected(DbClientError(std::move(error))); }

// The datastore of the endpoint, opened, bookkept and configured; or the start-up failure.
Result<std::shared_ptr<dbs::Datastore>> start_datastore(const Endpoint& endpoint) {
  // A tikv endpoint names its store by the whole address; every other kind by its path.
  const std::string path = endpoint.url.scheme == "tikv" ? endpoint.url.text() : endpoint.path;
  rt::retain_freed_memory();
  auto ds = dbs::Datastore::open(path);
  if (!ds) return fail(std::move(ds).error());
  auto booted = kvs::bootstrap((*ds)->store(), (*ds)->node_id(), (*ds)->clock());
  if (!booted) return fail(std::move(booted).error());
  if (std::holds_alternative<iam::Level::Root>(endpoint.config.auth_level)) {
    if (auto root = (*ds)->ensure_initial_root_user(endpoint.config.username, endpoint.config.password); !root) {
      return fail(std::move(root).error());
    }
  }
  return std::move(*ds);
}

void configure_datastore(dbs::Datastore& ds, const EndpointConfig& config) {
  // Authentication is on exactly when root credentials are configured.
  ds.set_auth_enabled(std::holds_alternative<iam::Level::Root>(config.auth_level));
  if (config.capabilities.live_query_notifications) ds.with_notifications();
  ds.set_strict(config.strict);
  ds.set_query_timeout(config.query_timeout);
  ds.set_transaction_timeout(config.transaction_timeout);
  ds.with_capabilities(config.capabilities);
}

void serve_route(RouterState& state, Route route) {
  // Memory that runs out while a request is served answers that request with the error; the
  // router, its connection and the process go on.
  RouteReply reply = err::within_memory([&]() -> RouteReply {
    // A handler that throws fails its own request; the router goes on serving the others.
    try {
      return route_request(state, std::move(route.request));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      return std::unexpected(DbClientError(EngineError(err::Internal{std::string("the request failed: ") + e.what()})));
    } catch (...) {
      return std::unexpected(DbClientError(EngineError(err::Internal{"the request failed"})));
    }
  });
  // A caller that stopped waiting gets nothing; its reply is released here.
  (void)route.response.send(std::move(reply));
}

void serve_notification(RouterState& state, dbs::Notification notification) {
  try {
    forward_notification(state, std::move(notification));
  } catch (const std::bad_alloc&) {
    log::warn(kRouterTaskLogTarget, "A live query notification was dropped: the router ran out of memory");
  }
}

}  // namespace

void router_task(Endpoint endpoint, ConnectionResultSender result, RouteReceiver routes) {
  auto started = start_datastore(endpoint);
  if (!started) {
    (void)result.send(start_failure(std::move(started).error()));
    return;
  }
  configure_datastore(**started, endpoint.config);
  (*started)->set_closing(endpoint.closing);
  (void)result.send(ConnectionResult());

  RouterState state;
  state.datastore = std::move(*started);
  start_session(state);
  MaintenanceTasks maintenance = start_maintenance_tasks(state.datastore);
  std::optional<dbs::NotificationReceiver> notifications = state.datastore->notifications();

  // One wait for both sources: each channel raises the signal when it delivers or closes. Each
  // turn starts with the other source than the one served last, so neither starves the other.
  auto wake = std::make_shared<rt::WakeSignal>();
  routes.watch(wake);
  if (notifications) notifications->watch(wake);
  bool routes_first = true;
  bool stopped = false;
  bool routes_closed = false;
  while (!stopped && !routes_closed) {
    bool served = false;
    for (int turn = 0; turn < 2 && !served && !stopped && !routes_closed; ++turn) {
      if ((turn == 0) == routes_first) {
        auto message = routes.try_recv();
        if (!message) {
          routes_closed = message.error() == rt::Status::Closed;  // every sender is gone
          continue;
        }
        if (!message->has_value()) {  // the stop message
          stopped = true;
          continue;
        }
        serve_route(state, std::move(**message));
        routes_first = false;
        served = true;
      } else if (notifications) {
        auto n = notifications->try_recv();
        if (!n) {
          if (n.error() == rt::Status::Closed) notifications.reset();
          continue;
        }
        serve_notification(state, std::move(*n));
        // The rest waiting go on in the same turn: a statement's buffer waits in a task of its
        // own until the channel has room, and one notification a request would leave them piling
        // up behind a writer. Forwarding never waits (a live query's own queue drops its oldest).
        for (auto more = notifications->try_recv(); more; more = notifications->try_recv()) {
          serve_notification(state, std::move(*more));
        }
        routes_first = true;
        served = true;
      }
    }
    if (!served && !stopped && !routes_closed) {
      // Nothing to serve: the next request comes from a thread that first reads the last answer.
      const rt::IdleWait idle;
      (void)wake->wait();
    }
  }
  // Both tasks have ended before anything they share with the router is released.
  stop_maintenance_tasks(std::move(maintenance));
  // The routes still queued are released unanswered (their reply channels close), the streams end
  // with their senders, and the datastore goes last, with the router's reference.
  notifications.reset();
  routes = RouteReceiver();
  end_session(state);
  state.session = iam::Session();
  state.live_queries.clear();
  state.vars.clear();
  result = ConnectionResultSender();
  state.datastore.reset();
  if (stopped) router_close_done();
}

void spawn_router_task(Endpoint endpoint, ConnectionResultSender result, RouteReceiver routes) {
  rt::spawn_detached([endpoint = std::move(endpoint), result = std::move(result), routes = std::move(routes)]() mutable {
    router_task(std::move(endpoint), std::move(result), std::move(routes));
  });
}

}  // namespace tolvane::client
