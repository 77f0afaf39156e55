// A stand-in for the embedded router task, for client tests: it gives the connect a chosen
// verdict, then serves routes one at a time with a scripted answer and records what it saw.
//
//   FakeRouter fake;
//   fake.answer = [](const RouterRequest& r) -> RouteReply { return DbResponse(sql::Value()); };
//   auto db = connect_with_version_check(storage_endpoint_from_path("x"), 0, fake.spawn());
//
// The serving thread ends on the stop message (an absent route) or when the route channel closes;
// `join` waits for it. Shared state is behind a mutex; the script runs on the serving thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "client/connection.h"
#include "client/router_request.h"
#include "engine/rt/task.h"

namespace tolvane::testing {

struct SeenRequest {
  std::int64_t id = 0;
  client::RequestMethod method = client::RequestMethod::Health;
  std::vector<sql::Value> values;
};

class FakeRouter {
 public:
  enum class Verdict { Success, Error, NoVerdict };

  // What the router answers; by default None to everything.
  std::function<client::RouteReply(const client::RouterRequest&)> answer = [](const client::RouterRequest&) {
    return client::RouteReply(client::DbResponse(sql::Value()));
  };
  Verdict verdict = Verdict::Success;
  std::optional<client::DbClientError> verdict_error;
  // When false the router keeps the routes unread until `start_serving`.
  bool serve = true;
  // When true every route is dropped unanswered.
  bool drop_routes = false;

  ~FakeRouter() { join(); }

  client::RouterSpawn spawn() {
    return [this](client::Endpoint endpoint, client::ConnectionResultSender result, client::RouteReceiver routes) {
      {
        std::lock_guard g(state_->mu);
        state_->endpoints.push_back(endpoint);
      }
      if (verdict == Verdict::Error) {
        (void)result.try_send(std::unexpected(*verdict_error));
        return;  // the route receiver goes here: the channel closes
      }
      if (verdict == Verdict::NoVerdict) return;
      (void)result.try_send(client::ConnectionResult());
      auto state = state_;
      auto script = answer;
      bool drop = drop_routes;
      tasks_.push_back(rt::spawn([state, script, drop, routes = std::move(routes)]() mutable {
        state->wait_serving();
        for (;;) {
          auto message = routes.recv();
          if (!message) {
            state->record_end(false);
            return;
          }
          if (!message->has_value()) {
            state->record_end(true);
            return;
          }
          client::Route route = std::move(**message);
          state->record(route.request);
          if (drop) continue;
          auto sent = route.response.send(script(route.request));
          state->record_reply(sent.has_value());
        }
      }));
      if (serve) start_serving();
    };
  }

  void start_serving() {
    std::lock_guard g(state_->mu);
    state_->serving = true;
    state_->cv.notify_all();
  }

  // Waits for every serving thread to end.
  void join() {
    start_serving();
    for (auto& t : tasks_) (void)t.join();
    tasks_.clear();
  }

  std::vector<SeenRequest> seen() const {
    std::lock_guard g(state_->mu);
    return state_->seen;
  }
  std::vector<client::Endpoint> endpoints() const {
    std::lock_guard g(state_->mu);
    return state_->endpoints;
  }
  // How the serving ended: true for the stop message, false for a closed channel; none while it runs.
  std::optional<bool> ended_by_stop() const {
    std::lock_guard g(state_->mu);
    return state_->ended_by_stop;
  }
  // Per answered route, whether the reply reached a receiver.
  std::vector<bool> replies_delivered() const {
    std::lock_guard g(state_->mu);
    return state_->delivered;
  }
  // Blocks until `n` routes have been taken.
  void wait_for_requests(std::size_t n) const {
    std::unique_lock lk(state_->mu);
    state_->cv.wait(lk, [&] { return state_->seen.size() >= n; });
  }

 private:
  struct State {
    mutable std::mutex mu;
    std::condition_variable cv;
    bool serving = false;
    std::vector<SeenRequest> seen;
    std::vector<client::Endpoint> endpoints;
    std::vector<bool> delivered;
    std::optional<bool> ended_by_stop;

    void wait_serving() {
      std::unique_lock lk(mu);
      cv.wait(lk, [&] { return serving; });
    }
    void record(const client::RouterRequest& r) {
      std::lock_guard g(mu);
      seen.push_back({r.id, r.method, r.params.values});
      cv.notify_all();
    }
    void record_reply(bool ok) {
      std::lock_guard g(mu);
      delivered.push_back(ok);
    }
    void record_end(bool stop) {
      std::lock_guard g(mu);
      ended_by_stop = stop;
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<rt::Task> tasks_;
};

}  // namespace tolvane::testing
