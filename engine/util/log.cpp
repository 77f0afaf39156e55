#include "engine/util/log.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace tolvane::log {
namespace {

std::mutex g_mutex;
Sink g_sink;
std::atomic<bool> g_enabled{false};

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "WARN";
}

Sink set_sink(Sink sink) {
  std::lock_guard lock(g_mutex);
  Sink previous = std::move(g_sink);
  g_sink = std::move(sink);
  g_enabled.store(static_cast<bool>(g_sink), std::memory_order_release);
  return previous;
}

bool enabled() { return g_enabled.load(std::memory_order_acquire); }

void emit(Level level, std::string_view target, std::string message) {
  std::lock_guard lock(g_mutex);
  if (!g_sink) return;
  g_sink(Event{level, std::string(target), std::move(message)});
}

struct CapturingSink::State {
  mutable std::mutex mutex;
  std::vector<Event> events;
};

CapturingSink::CapturingSink() : state_(std::make_shared<State>()) {
  previous_ = set_sink([state = state_](const Event& e) {
    std::lock_guard lock(state->mutex);
    state->events.push_back(e);
  });
}

CapturingSink::~CapturingSink() { set_sink(std::move(previous_)); }

std::vector<Event> CapturingSink::events() const {
  std::lock_guard lock(state_->mutex);
  return state_->events;
}

bool CapturingSink::contains(Level level, std::string_view message) const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->events.begin(), state_->events.end(),
                     [&](const Event& e) { return e.level == level && e.message == message; });
}

}  // namespace tolvane::log
