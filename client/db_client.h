// DbClient: the handle through which the app talks to its embedded engine.
//
// A handle holds two shared parts: the router cell (filled once by a successful connect, never
// emptied, holding the ClientRouter and so the route channel to the router task) and the waiter
// pair (a watch channel of the connection's latest ConnectionEvent). Copies share both parts; the
// last copy to go releases the ClientRouter, which stops the router task (client/connection.h).
//
// Threads: copies may be used from any number of threads at once; the cell is filled before a
// handle is shared and only read afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvane::client {

class ClientRouter;
struct Waiter;

enum class ConnectionEvent : std::uint8_t { Connected, DatabaseSelected };

// Holds a ClientRouter from the moment it is made, or nothing for a handle that never connected.
class RouterCell {
 public:
  RouterCell() = default;
  explicit RouterCell(std::unique_ptr<ClientRouter> router);
  RouterCell(const RouterCell&) = delete;
  RouterCell& operator=(const RouterCell&) = delete;
  ~RouterCell();

  const ClientRouter* get() const { return router_.get(); }

 private:
  std::unique_ptr<ClientRouter> router_;
};

struct DbClient {
  std::shared_ptr<RouterCell> router;
  std::shared_ptr<Waiter> waiter;

  // The latest connection event: none for a handle that never connected.
  std::optional<ConnectionEvent> event() const;
};

// A new handle that is not connected: an empty router cell and a waiter holding no event.
DbClient client_handle_init();

}  // namespace tolvane::client
