// A small logging facade. The engine reports events at trace, debug, info, warn and error levels with
// fixed texts (error serves the background tasks and their shutdown); by default no sink is
// installed and every event is discarded. A program or a test installs one sink process-wide.
// Thread-safe: events may come from any thread; the sink is called under a lock, one event at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace tolvane::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);

struct Event {
  Level level;
  std::string target;   // the module that emitted the event, e.g. "kvs::tx"
  std::string message;
};

using Sink = std::function<void(const Event&)>;

// Installs `sink` (an empty function removes it); returns the previous sink.
Sink set_sink(Sink sink);
bool enabled();
void emit(Level level, std::string_view target, std::string message);

template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled()) emit(Level::Trace, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled()) emit(Level::Debug, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled()) emit(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled()) emit(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled()) emit(Level::Error, target, fmt::format(f, std::forward<A>(a)...));
}

// Installs a sink that records every event for the lifetime of the object (tests only); the previous
// sink comes back when it goes.
class CapturingSink {
 public:
  CapturingSink();
  ~CapturingSink();
  CapturingSink(const CapturingSink&) = delete;
  CapturingSink& operator=(const CapturingSink&) = delete;

  std::vector<Event> events() const;
  bool contains(Level level, std::string_view message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  Sink previous_;
};

}  // namespace tolvane::log
