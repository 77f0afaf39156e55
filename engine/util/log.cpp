/*
 * One process-wide sink sits behind one mutex, and both emit overloads judge the level and call
 * the sink while holding it. set_sink also publishes the sink's least level to the atomic that the
 * header's templates read before they format. CapturingSink is built on set_sink: it swaps in a
 * recording sink, keeps the one it displaced and puts that back on destruction, so nested captures
 * must end in reverse order. The mutex is not recursive, so a sink's write must not log or call
 * set_sink.
 */
#include "engine/util/log.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace tolvane::log {
namespace {

std::mutex g_mutex;
Sink g_sink;

bool kept(Level level, const Sink& sink) { return sink && level >= sink.least; }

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
  // Stored under the mutex, so the atomic and g_sink change in the same order for competing
  // callers. An empty sink stores 0xFF, above Error's 4, and enabled(level) is then false for
  // every level.
  detail::least_kept.store(g_sink ? static_cast<std::uint8_t>(g_sink.least) : detail::kNoSink,
                           std::memory_order_relaxed);
  return previous;
}

void emit(Level level, std::string_view target, std::string message) {
  std::lock_guard lock(g_mutex);
  if (!kept(level, g_sink)) return;
  g_sink.write(Event{level, std::string(target), std::move(message), {}, {}, 0});
}

void emit(const CallSite& site, std::string message) {
  std::lock_guard lock(g_mutex);
  if (!kept(site.level, g_sink)) return;
  g_sink.write(Event{site.level, std::string(site.target), std::move(message), std::string(site.module_path),
                     std::string(site.file), site.line});
}

struct CapturingSink::State {
  mutable std::mutex mutex;
  std::vector<Event> events;
};

CapturingSink::CapturingSink(Level least) : state_(std::make_shared<State>()) {
  // The lambda holds its own reference to the state, so the sink stays valid wherever a copy of it
  // is kept, even after this object is gone.
  previous_ = set_sink(Sink(
      [state = state_](const Event& e) {
        std::lock_guard lock(state->mutex);
        state->events.push_back(e);
      },
      least));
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
