/*
 * Keeps one pretty-printing state per thread and turns requested line breaks into text lazily.
 * Indent, dedent and break calls only record what is wanted; the claiming writer's next write puts
 * out the newline and the tabs for the depth at that moment. A dedent before a closing bracket
 * therefore sets that bracket's own depth, and several requests in a row yield a single newline.
 */
#include "engine/sql/text/fmt.h"

#include <atomic>

namespace tolvane::sql {
namespace {

// Atomic although only this thread touches it: a display nested anywhere may change it, and the
// exchange makes "take the pending break" one step.
struct PrettyState {
  std::atomic<bool> pretty{false};
  std::atomic<bool> new_line{false};
  std::atomic<std::uint32_t> indent{0};
};

thread_local PrettyState t_pretty;

constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

}  // namespace

std::string FmtError::message() const {
  if (!limit.empty()) return "no text form is written for " + std::string(limit);
  return "a Display implementation returned an error unexpectedly: Error";
}

PrettySnapshot pretty_state() {
  return {t_pretty.pretty.load(), t_pretty.new_line.load(), t_pretty.indent.load()};
}

void pretty_indent(const Formatter& f) {
  if (!f.pretty) return;
  t_pretty.indent.fetch_add(1);
  t_pretty.new_line.store(true);
}

void pretty_dedent(const Formatter& f) {
  if (!f.pretty) return;
  // Never below zero: a dedent without its indent (a bug elsewhere) must not wrap around.
  std::uint32_t level = t_pretty.indent.load();
  // A failed exchange reloads level, so the zero check is repeated on the current value.
  while (level > 0 && !t_pretty.indent.compare_exchange_weak(level, level - 1)) {
  }
  t_pretty.new_line.store(true);
}

void pretty_break(const Formatter& f) {
  if (f.pretty) t_pretty.new_line.store(true);
}

PrettyIndent::PrettyIndent(const Formatter& f) : f_(f) { pretty_indent(f_); }
PrettyIndent::~PrettyIndent() { pretty_dedent(f_); }

PrettyWriter::PrettyWriter(const Formatter& outer)
    : sink_(outer.sink), pretty_(outer.pretty), redact_(outer.redact) {
  if (outer.alternate) {
    bool expected = false;
    // Fails when an outer display on this thread holds the claim, leaving its depth and pending
    // break untouched.
    if (t_pretty.pretty.compare_exchange_strong(expected, true)) {
      t_pretty.new_line.store(false);
      t_pretty.indent.store(0);
      active_ = true;
      pretty_ = true;
    }
  }
}

PrettyWriter::~PrettyWriter() {
  // Only the flag is released; the next claim resets depth and pending break.
  if (active_) t_pretty.pretty.store(false);
}

FmtResult PrettyWriter::write(std::string_view text) {
  if (active_ && t_pretty.new_line.exchange(false)) {
    if (auto r = sink_.write("\n"); !r) return r;
    std::uint32_t tabs = t_pretty.indent.load();
    while (tabs > 0) {
      // Depths beyond the length of kTabs are written in several pieces.
      const std::uint32_t n = tabs < kTabs.size() ? tabs : static_cast<std::uint32_t>(kTabs.size());
      if (auto r = sink_.write(kTabs.substr(0, n)); !r) return r;
      tabs -= n;
    }
  }
  return sink_.write(text);
}

}  // namespace tolvane::sql
