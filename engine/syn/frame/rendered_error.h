// The rendered form of a parse error: one message line and the source snippets that point at the
// offending place. The parser builds it; the engine error InvalidQuery carries and shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::syn {

// Whether a snippet's source line was cut at its start, its end or both.
enum class Truncation : std::uint8_t { None, Start, End, Both };

struct Location {
  std::uint64_t line = 1;    // from 1
  std::uint64_t column = 1;  // from 1, in characters
  friend bool operator==(const Location&, const Location&) = default;
};

struct Snippet {
  std::string source;  // the shown part of the source line
  Truncation truncation = Truncation::None;
  Location location;
  std::uint64_t offset = 0;  // characters of `source` before the caret
  std::uint64_t length = 1;  // number of carets
  std::optional<std::string> explain;

  // Three lines without a final line feed:
  //   "<D spaces> |"
  //   "<line> | [...]<source>[...]"
  //   "<D spaces> | <offset spaces>^ <explain>"
  std::string to_string() const;
  std::string debug() const;
  friend bool operator==(const Snippet&, const Snippet&) = default;
};

struct RenderedError {
  std::string text;
  std::vector<Snippet> snippets;

  // The text and a line feed, then each snippet followed by a line feed.
  std::string to_string() const;
  std::string debug() const;
  friend bool operator==(const RenderedError&, const RenderedError&) = default;
};

}  // namespace tolvane::syn
