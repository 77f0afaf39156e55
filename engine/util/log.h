// A small logging facade. The engine reports events at trace, debug, info, warn and error levels with
// fixed texts (error serves the background tasks and their shutdown); by default no sink is
// installed and every event is discarded. A program or a test installs one sink process-wide,
// with the least level it keeps: an event below that level is neither formatted nor handed to it.
// Thread-safe: events may come from any thread; the sink is called under a lock, one event at a time.
//
//   log::debug("kvs::tx", "Read {} keys", n);         // formatted only if the sink keeps DEBUG
//   static constexpr log::CallSite kSite{log::Level::Trace, "a::b", "a::b", "a/b", __LINE__};
//   log::event(kSite, "Tick: {}", at);                // the event carries the site's description
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

namespace tolvane::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);

// The static description of one place that emits events: its level, target, module path, source
// file and line.
struct CallSite {
  Level level;
  std::string_view target;
  std::string_view module_path;
  std::string_view file;
  std::uint32_t line;
};

struct Event {
  Level level;
  std::string target;   // the module that emitted the event, e.g. "kvs::tx"
  std::string message;
  // From a CallSite; empty (line 0) for the events of the level functions.
  std::string module_path;
  std::string file;
  std::uint32_t line = 0;
};

// Where events go, and the least level it keeps.
struct Sink {
  std::function<void(const Event&)> write;
  Level least = Level::Trace;

  Sink() = default;
  template <class F>
    requires(!std::same_as<std::decay_t<F>, Sink> && std::invocable<F&, const Event&>)
  Sink(F f, Level least_kept = Level::Trace) : write(std::move(f)), least(least_kept) {}  // NOLINT: a function is a sink
  explicit operator bool() const { return static_cast<bool>(write); }
};

// Installs `sink` (an empty one removes it); returns the previous sink.
Sink set_sink(Sink sink);

namespace detail {
// The least level the sink keeps, read without the lock before any formatting, so a call site
// whose level is not kept costs one load and no call; above every level while no sink is installed.
inline constexpr std::uint8_t kNoSink = 0xFF;
inline std::atomic<std::uint8_t> least_kept{kNoSink};
}  // namespace detail

// Whether a sink is installed; whether it keeps events of `level` (emit judges again under its
// lock, so a sink changed meanwhile is never handed an event it does not keep).
inline bool enabled() { return detail::least_kept.load(std::memory_order_relaxed) != detail::kNoSink; }
inline bool enabled(Level level) {
  return static_cast<std::uint8_t>(level) >= detail::least_kept.load(std::memory_order_relaxed);
}
void emit(Level level, std::string_view target, std::string message);
void emit(const CallSite& site, std::string message);

template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Trace)) emit(Level::Trace, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Debug)) emit(Level::Debug, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Info)) emit(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Warn)) emit(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::Error)) emit(Level::Error, target, fmt::format(f, std::forward<A>(a)...));
}
// An event of `site`, at its level.
template <class... A>
void event(const CallSite& site, fmt::format_string<A...> f, A&&... a) {
  if (enabled(site.level)) emit(site, fmt::format(f, std::forward<A>(a)...));
}

// Installs a sink that records every event from `least` up for the lifetime of the object (tests
// only); the previous sink comes back when it goes.
class CapturingSink {
 public:
  explicit CapturingSink(Level least = Level::Trace);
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
