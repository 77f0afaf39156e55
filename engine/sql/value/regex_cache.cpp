#include "engine/sql/value/regex_cache.h"

#include <re2/re2.h>

#include <charconv>
#include <cstdlib>

#include "engine/cnf/environment.h"
#include "engine/err/conversions.h"
#include "engine/rt/memory_account.h"
#include "engine/util/random.h"
#include "engine/util/sip_hash.h"

namespace tolvane::sql {

std::size_t regex_cache_capacity(std::optional<std::string_view> value) {
  if (!value || value->empty()) return kRegexCacheDefaultCapacity;
  std::size_t n = 0;
  const char* begin = value->data();
  const char* end = begin + value->size();
  if (*begin < '0' || *begin > '9') return kRegexCacheDefaultCapacity;  // no sign, no space
  auto [ptr, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || ptr != end) return kRegexCacheDefaultCapacity;
  return n < kRegexCacheMinCapacity ? kRegexCacheMinCapacity : n;
}

// SipHash-1-3 of the text under the seed.
std::size_t RegexCache::SeededHash::operator()(const std::string& text) const {
  return static_cast<std::size_t>(util::sip_hash13(k0, k1, text));
}

RegexCache::RegexCache(std::size_t capacity)
    : capacity_(capacity < kRegexCacheMinCapacity ? kRegexCacheMinCapacity : capacity),
      entries_(16, SeededHash{util::random_u64(), util::random_u64()}) {}

RegexCache& RegexCache::global() {
  static RegexCache cache([] {
    return regex_cache_capacity(cnf::environment_text(kRegexCacheSizeVariable));
  }());
  return cache;
}

std::size_t RegexCache::size() const {
  std::lock_guard lock(mutex_);
  return filled_count_;
}

bool RegexCache::contains(const std::string& pattern) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(pattern);
  return it != entries_.end() && it->second.compiled;
}

void RegexCache::insert_filled(const std::string& pattern, std::shared_ptr<const re2::RE2> compiled) {
  // under mutex_; the entry for `pattern` is the caller's unfilled one. The push is the one step
  // that may throw: the entry is filled only after it.
  auto& entry = entries_.at(pattern);
  recency_.push_front(pattern);
  entry.use = recency_.begin();
  entry.compiled = std::move(compiled);
  ++filled_count_;
  while (filled_count_ > capacity_) {
    entries_.erase(recency_.back());
    recency_.pop_back();
    --filled_count_;
  }
}

// The unfilled entry of the caller that compiles: withdrawn, and its waiters woken, on every way
// out but its filling, so a compile that fails, is refused memory or throws leaves nothing behind.
class RegexCache::Pending {
 public:
  Pending(RegexCache& cache, const std::string& pattern) : cache_(cache), pattern_(pattern) {}
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    if (!filled_) {
      const std::lock_guard lock(cache_.mutex_);
      cache_.entries_.erase(pattern_);  // erasing allocates nothing
    }
    cache_.filled_.notify_all();
  }
  // Under the cache's lock.
  void fill(std::shared_ptr<const re2::RE2> compiled) {
    cache_.insert_filled(pattern_, std::move(compiled));
    filled_ = true;
  }

 private:
  RegexCache& cache_;
  const std::string& pattern_;
  bool filled_ = false;
};

Result<Regex> RegexCache::get(const std::string& pattern) {
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto it = entries_.find(pattern);
      if (it == entries_.end()) {
        entries_.emplace(pattern, Entry{});  // ours to fill
        break;
      }
      if (it->second.compiled) {
        recency_.splice(recency_.begin(), recency_, it->second.use);
        return Regex(it->second.compiled);
      }
      filled_.wait(lock);  // another caller compiles it; look again when it is done
    }
  }
  Pending pending(*this, pattern);
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kRegexMaxMemory);
  std::shared_ptr<const RE2> compiled;
  {
    // The compiler's memory is bounded by its own limit and kept by the cache, not the statement;
    // and its code is not made for an allocation that throws.
    const rt::OutsideAccount outside;
    compiled = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  }
  if (!compiled->ok()) return fail(err::regex_failure(compiled->error()));
  const std::lock_guard lock(mutex_);
  pending.fill(compiled);
  return Regex(std::move(compiled));
}

Result<Regex> regex_from_text(RegexCache& cache, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(err::regex_failure("regex contained NUL byte"));
  std::string pattern;
  pattern.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/') {
      pattern += '/';
      ++i;
    } else {
      pattern += text[i];
    }
  }
  return cache.get(pattern);
}

Result<Regex> regex_from_text(std::string_view text) { return regex_from_text(RegexCache::global(), text); }

Result<Regex> regex_from_pattern(std::string_view pattern) { return RegexCache::global().get(std::string(pattern)); }

}  // namespace tolvane::sql
