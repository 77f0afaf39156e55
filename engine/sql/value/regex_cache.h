// The process-wide cache of compiled regular expressions behind every Regex built from text.
//
// Keyed by the pattern text; bounded (least recently used entries go first); for a missing pattern
// one caller compiles while the others asking for it wait, and a pattern that does not compile
// leaves nothing behind. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/err/result.h"
#include "engine/sql/value/regex.h"

namespace tolvane::sql {

inline constexpr std::size_t kRegexCacheDefaultCapacity = 1000;
inline constexpr std::size_t kRegexCacheMinCapacity = 10;
inline constexpr std::string_view kRegexCacheSizeVariable = "NIMBRA_REGEX_CACHE_SIZE";
// Memory the compiler may use for one pattern: patterns come from query text.
inline constexpr std::int64_t kRegexMaxMemory = 8 << 20;

// The capacity for a value of the size variable (nullopt when unset): a plain unsigned decimal,
// at least 10; anything else gives 1000.
std::size_t regex_cache_capacity(std::optional<std::string_view> value);

class RegexCache {
 public:
  explicit RegexCache(std::size_t capacity);
  RegexCache(const RegexCache&) = delete;
  RegexCache& operator=(const RegexCache&) = delete;

  // The one cache of the process, sized from the environment on first use.
  static RegexCache& global();

  // The compiled pattern, compiling it on a miss; InvalidRegex when it does not compile.
  Result<Regex> get(const std::string& pattern);

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const;
  bool contains(const std::string& pattern) const;

 private:
  struct Entry {
    std::shared_ptr<const re2::RE2> compiled;  // null while one caller compiles it
    std::list<std::string>::iterator use;      // place in the recency list (filled entries only)
  };
  class Pending;
  void insert_filled(const std::string& pattern, std::shared_ptr<const re2::RE2> compiled);

  // Keyed by a per-process random seed, so pattern texts chosen to collide cannot slow the map.
  struct SeededHash {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    std::size_t operator()(const std::string& text) const;
  };

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable filled_;
  std::unordered_map<std::string, Entry, SeededHash> entries_;
  std::list<std::string> recency_;  // most recently used first; filled entries only
  std::size_t filled_count_ = 0;
};

// A Regex from the text between a regex literal's slashes, or from a stored or given pattern:
// "\/" stands for "/", and a NUL byte is refused.
Result<Regex> regex_from_text(std::string_view text);
Result<Regex> regex_from_text(RegexCache& cache, std::string_view text);
// A Regex from a pattern kept as it was compiled (in a stored record or in JSON): from the same
// cache, its text taken as it is, since "\/" was undone when the pattern was first read.
Result<Regex> regex_from_pattern(std::string_view pattern);

}  // namespace tolvane::sql
