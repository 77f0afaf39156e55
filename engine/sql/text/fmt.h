// The text sink every text form writes into, and the pretty (multi-line) printing state they share.
//
// A text form writes through a Formatter: the sink that takes the pieces, the caller's request for
// the pretty form (`alternate`), and whether the writing already runs inside a pretty rendering
// (`pretty`). The first refused write ends the form at once; the refusal travels back unchanged.
//
// Pretty printing is per thread: a flag (a pretty rendering is under way), the indentation depth in
// tabs and a pending line break. The outermost display asked for the pretty form claims the flag
// through a PrettyWriter and is then the only writer that breaks lines: before the next text that
// reaches it after a break was requested it writes "\n" and one tab per level. Displays nested in
// it write through it, so the breaks come out wherever they are asked for. A display into another
// sink started meanwhile (an error text built while a value is pretty-printed) stays compact and
// leaves the state alone.
//
// Threads: the state is the calling thread's own; sinks and formatters are not shared.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tolvane::sql {

// A refused write. `limit` names the limit a value went past, when that is the cause (the sink
// refusing is the other).
struct FmtError {
  std::string_view limit;
  bool operator==(const FmtError&) const = default;
  // "a Display implementation returned an error unexpectedly: Error", or for a value past a limit
  // the text naming the limit.
  std::string message() const;
};

using FmtResult = std::expected<void, FmtError>;

inline std::unexpected<FmtError> fmt_beyond_limit(std::string_view limit) {
  return std::unexpected<FmtError>(FmtError{limit});
}

class TextSink {
 public:
  virtual FmtResult write(std::string_view text) = 0;

 protected:
  ~TextSink() = default;
};

// Appends to a string; never refuses.
class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  FmtResult write(std::string_view text) override {
    out_ += text;
    return {};
  }

 private:
  std::string& out_;
};

struct Formatter {
  TextSink& sink;
  bool alternate = false;  // the caller asks for the pretty form
  bool pretty = false;     // this writing runs inside the thread's pretty rendering
  // Secrets (a user's password hash, a token's key) are written as a placeholder: for trace and
  // log labels, which must never carry them. INFO and the export leave this off.
  bool redact = false;

  FmtResult write(std::string_view text) { return sink.write(text); }
};

// ---- the thread's pretty state -------------------------------------------------------------------

struct PrettySnapshot {
  bool pretty = false;
  bool new_line = false;
  std::uint32_t indent = 0;
  bool operator==(const PrettySnapshot&) const = default;
};
PrettySnapshot pretty_state();

// Raise the level and ask for a break (before a container's contents); lower it and ask for a
// break (after them); ask for a break alone (between items). Each only when `f.pretty`.
void pretty_indent(const Formatter& f);
void pretty_dedent(const Formatter& f);
void pretty_break(const Formatter& f);

// Keeps the level raised by pretty_indent until it goes out of scope, on every way out.
class PrettyIndent {
 public:
  explicit PrettyIndent(const Formatter& f);
  ~PrettyIndent();
  PrettyIndent(const PrettyIndent&) = delete;
  PrettyIndent& operator=(const PrettyIndent&) = delete;

 private:
  const Formatter& f_;
};

// The writer between a top-level display and its sink. It claims the thread's pretty state when
// the formatter asks for the alternate form and nobody has claimed it yet (resetting depth and the
// pending break) and gives it back when it goes out of scope, also after a failure. Only a claiming
// writer injects line breaks; any other passes text straight on.
class PrettyWriter final : public TextSink {
 public:
  explicit PrettyWriter(const Formatter& outer);
  ~PrettyWriter();
  PrettyWriter(const PrettyWriter&) = delete;
  PrettyWriter& operator=(const PrettyWriter&) = delete;

  FmtResult write(std::string_view text) override;
  // The formatter nested displays write through: no alternate flag, this writer as the sink.
  Formatter inner() { return Formatter{*this, false, pretty_, redact_}; }
  bool active() const { return active_; }

 private:
  TextSink& sink_;
  bool active_ = false;
  bool pretty_ = false;
  bool redact_ = false;
};

// Writes `items` with `sep` between them, nothing before the first or after the last; stops at the
// first refusal. `each(formatter, item)` writes one item.
template <class Range, class Each>
FmtResult write_joined(Formatter& f, const Range& items, std::string_view sep, Each&& each) {
  bool first = true;
  for (const auto& item : items) {
    if (!first) {
      if (auto r = f.write(sep); !r) return r;
    }
    first = false;
    if (auto r = each(f, item); !r) return r;
  }
  return {};
}

}  // namespace tolvane::sql
