// Regex: a compiled regular expression with the text of its pattern.
//
// The compiled program is immutable and shared between copies through an atomically counted handle,
// so copying a Regex never compiles again and the program lives until its last holder (a value, a
// copy, the process-wide cache) lets go of it. The pattern text is what compares, hashes and
// renders. Thread-safe: the compiled program may be used from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace tolvane::sql {

struct Regex {
  // Compiles `pattern` with the default settings; nullopt when it does not compile.
  static std::optional<Regex> compile(std::string_view pattern);
  // Wraps an already compiled program (for example one held by the cache); it must be valid.
  explicit Regex(std::shared_ptr<const re2::RE2> compiled);

  const std::string& pattern() const;
  const re2::RE2& compiled() const { return *compiled_; }
  const std::shared_ptr<const re2::RE2>& handle() const { return compiled_; }

  bool operator==(const Regex& other) const;  // by pattern text

 private:
  std::shared_ptr<const re2::RE2> compiled_;
};

}  // namespace tolvane::sql
