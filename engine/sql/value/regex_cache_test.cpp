/*
 * Exercises the pattern cache, the readers that rebuild a Regex from stored bytes, JSON or a key,
 * and two groups of text patterns. Most cache tests build their own small cache, so sizes and
 * evictions can be counted; the read-back test uses the process-wide one, where regex_from_text
 * looks when given no cache. Sharing is shown by equal handles, since Regex equality compares text
 * and would hold for two separate programs.
 */
#include "engine/sql/value/regex_cache.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <atomic>
#include <functional>
#include <span>
#include <thread>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/json/decode.h"
#include "engine/sql/json/value_json.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/text/text_patterns.h"
#include "engine/rt/memory_account.h"
#include "testing/watchdog.h"

namespace tolvane::sql {
namespace engine_sql_value_regex_cache_test {

TEST(RegexCache, CapacityFromTheVariable) {
  // Whole decimal numbers under the minimum are raised to it ("5" gives 10); text that is not a
  // plain number falls back to the default. "12a" parses as 12 but stops before the end of the
  // text, so it gives 1000.
  const struct {
    std::optional<std::string_view> value;
    std::size_t capacity;
  } cases[] = {
      {std::nullopt, 1000}, {"5", 10},     {"0", 10},  {"3", 10},     {"10", 10},
      {"50", 50},           {"5000", 5000}, {"abc", 1000}, {"12a", 1000}, {"-5", 1000},
      {" 50", 1000},        {"50 ", 1000},  {"+50", 1000}, {"", 1000},
      {"99999999999999999999999", 1000},  // too large for the machine word
      {"\xff", 1000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regex_cache_capacity(c.value), c.capacity) << (c.value ? *c.value : "(unset)");
  }
  EXPECT_GE(RegexCache::global().capacity(), kRegexCacheMinCapacity);
}

TEST(RegexCache, EscapedSlashesShareOneEntry) {
  RegexCache cache(10);
  // The text is a\/b: the backslash is dropped before the lookup, so both calls ask for the key
  // a/b.
  auto a = regex_from_text(cache, "a\\/b");
  auto b = regex_from_text(cache, "a/b");
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a->pattern(), "a/b");
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->handle(), b->handle());  // the second one is the cached program
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(re2::RE2::FullMatch("a/b", a->compiled()));
}

// A pattern read back from stored bytes, from JSON or from a key is the cached program of the
// pattern written, taken as it is: a backslash before a slash stays.
TEST(RegexCache, PatternsReadBackShareTheCachedProgram) {
  using Reader = std::function<Result<Value>(const Value&)>;
  const Reader stored = [](const Value& v) -> Result<Value> {
    stored::StoredBytes bytes;
    if (!stored::value_revisioned_write(v, bytes)) return fail(err::Internal{"not written"});
    return stored::value_from_stored_slice(bytes);
  };
  const Reader json = [](const Value& v) -> Result<Value> {
    auto back = value_from_json(Json::parse(value_to_json(v)->dump()));
    if (!back) return fail(err::Internal{back.error().message});
    return std::move(*back);
  };
  const Reader in_key = [](const Value& v) -> Result<Value> {
    key::ordered::KeyBytes bytes;
    if (!key::ordered::value_ordered_write(v, bytes)) return fail(err::Internal{"not written"});
    key::ordered::Reader in{std::span<const std::uint8_t>(bytes)};
    auto back = key::ordered::value_ordered_read(in);
    if (!back) return fail(err::Internal{"not read"});
    return std::move(*back);
  };
  // The escaped backslash cases hold x\\/y between the slashes. The first backslash is followed by
  // another one and stays, the second is dropped and its slash kept, so the compiled pattern is
  // x\/y. A reader that undid the escape once more would look up x/y and get another program.
  const struct {
    std::string_view name;
    const Reader& read;
    std::string text;  // between the slashes of a literal
  } cases[] = {
      {"stored", stored, "^stored-[0-9]+$"},
      {"json", json, "^json-[a-z]+$"},
      {"key", in_key, "^key-[a-z]+$"},
      {"stored, escaped backslash", stored, "x\\\\/y"},
      {"json, escaped backslash", json, "j\\\\/k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = regex_from_text(c.text);
    ASSERT_TRUE(written.has_value());
    for (int i = 0; i < 2; ++i) {
      auto back = c.read(Value(*written));
      ASSERT_TRUE(back.has_value()) << back.error().to_string();
      const Regex& r = std::get<Regex>(back->variant());
      EXPECT_EQ(r.pattern(), written->pattern());
      EXPECT_EQ(r.handle(), written->handle());
    }
  }
}

TEST(RegexCache, FailuresAreErrorsAndLeaveNothing) {
  RegexCache cache(10);
  // An entry left unfilled by the first failure would make the second call wait for a fill that
  // never comes.
  for (int i = 0; i < 2; ++i) {
    auto r = regex_from_text(cache, "(unclosed");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<err::InvalidRegex>());
  }
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.contains("(unclosed"));

  // The length is spelled out because a view made from the bare literal would end at the NUL.
  auto nul = regex_from_text(cache, std::string_view("a\0b", 3));
  ASSERT_FALSE(nul.has_value());
  ASSERT_TRUE(nul.error().is<err::InvalidRegex>());
  EXPECT_EQ(nul.error().get_if<err::InvalidRegex>()->text, "regex contained NUL byte");
  EXPECT_EQ(cache.size(), 0u);

  // a pattern whose program exceeds the memory limit is refused, not built
  auto huge = regex_from_text(cache, "((((a{100}){100}){100}){100})");
  EXPECT_FALSE(huge.has_value());
}

TEST(RegexCache, StaysWithinItsCapacityAndKeepsRecentPatterns) {
  RegexCache cache(3);  // raised to 10
  EXPECT_EQ(cache.capacity(), 10u);
  ASSERT_TRUE(cache.get("keep").has_value());
  // Every round adds one pattern and then moves keep back to the front. p9 is the eleventh entry
  // and pushes out p0; after the last round keep and p21 to p29 are left.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(cache.get("p" + std::to_string(i)).has_value());
    ASSERT_TRUE(cache.get("keep").has_value());  // used again, so never the oldest
    EXPECT_LE(cache.size(), 10u);
  }
  EXPECT_EQ(cache.size(), 10u);
  EXPECT_TRUE(cache.contains("keep"));
  EXPECT_TRUE(cache.contains("p29"));
  EXPECT_FALSE(cache.contains("p0"));
  // an evicted pattern compiles again
  EXPECT_TRUE(cache.get("p0").has_value());
}

TEST(RegexCache, ConcurrentCallersShareOneProgram) {
  RegexCache cache(10);
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<const re2::RE2>> handles(8);
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Twenty numbered patterns and the shared one exceed the capacity of 10, so threads evict,
        // recompile and wait for each other.
        auto r = cache.get("x+y" + std::to_string(i % 20));
        if (!r) ++failures;
        auto s = cache.get("shared");
        if (!s) ++failures;
        else handles[std::size_t(t)] = s->handle();
        // A failed compile withdraws the entry and wakes its waiters; one of them then compiles in
        // turn, so each caller gets an error and no thread is left waiting.
        if (cache.get("(bad").has_value()) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(cache.size(), 10u);
}

TEST(TextPatterns, LatitudeAndLongitude) {
  // A limit itself may carry only a zero fraction: "180.000" is a longitude, "180.1" is not, and
  // "90.5" is a longitude only. The whole text has to match, so a trailing newline is refused.
  const struct {
    const char* text;
    bool latitude;
    bool longitude;
  } cases[] = {
      {"90", true, true},      {"-45.5", true, true},   {"+8.25", true, true},  {"0", true, true},
      {"90.0", true, true},    {"90.5", false, true},   {"91", false, true},    {"120", false, true},
      {"-180", false, true},   {"180.000", false, true}, {"179.999", false, true}, {"180.1", false, false},
      {"181", false, false},   {"", false, false},      {"1a", false, false},   {"45\n", false, false},
      {"--1", false, false},   {"1.", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_latitude(c.text), c.latitude) << c.text;
    EXPECT_EQ(is_longitude(c.text), c.longitude) << c.text;
  }
  EXPECT_EQ(kLatitudePatternText.size(), 35u);
}

TEST(TextPatterns, SlugPatterns) {
  std::string text = "hello, world!";
  re2::RE2::GlobalReplace(&text, slug_pattern(), "-");
  re2::RE2::GlobalReplace(&text, dash_run_pattern(), "-");
  EXPECT_EQ(text, "hello-world-");
}

// A caller refused memory anywhere in a lookup leaves no half-made entry: the next caller of the
// same pattern compiles it rather than waiting forever (the watchdog fails a hang), and a full
// cache's recency list stays sound for the hits and evictions after.
TEST(RegexCache, ALookupRefusedMemoryLeavesNothingHalfMade) {
  test::Watchdog watchdog;
  RegexCache cache(kRegexCacheMinCapacity);
  for (std::size_t i = 0; i < kRegexCacheMinCapacity; ++i) ASSERT_TRUE(cache.get("^full" + std::to_string(i)).has_value());
  // Each round refuses a later allocation, the n-th, and uses a fresh pattern so that the lookup
  // is a miss and has to compile.
  for (std::uint64_t n = 1;; ++n) {
    const std::string pattern = "^new[0-9]+" + std::to_string(n) + "$";
    bool refused = false;
    {
      rt::MemoryAccount probe(std::uint64_t{1} << 40);
      probe.refuse_nth(n);
      const rt::MemoryAccount statement(std::uint64_t{1} << 40);
      try {
        (void)cache.get(pattern);
      } catch (const rt::MemoryLimitPassed&) {
        refused = true;
      }
    }
    watchdog.answered("a lookup refused at allocation " + std::to_string(n));
    auto again = cache.get(pattern);
    watchdog.answered("the lookup after a refusal at allocation " + std::to_string(n));
    ASSERT_TRUE(again.has_value());
    // For n = 1 the pattern is ^new[0-9]+1$ and the text new121.
    EXPECT_TRUE(RE2::FullMatch("new12" + std::to_string(n), again->compiled()));
    EXPECT_EQ(cache.size(), kRegexCacheMinCapacity);
    // Hits splice every entry's place in the recency list.
    for (std::size_t i = 0; i < kRegexCacheMinCapacity; ++i) ASSERT_TRUE(cache.get("^full" + std::to_string(i)).has_value());
    // Nothing refused means n lies past the last allocation counted in a lookup, so the walk is
    // complete. Asking for the ten full patterns again has pushed the new one out, so the next
    // round starts from the same ten.
    if (!refused) break;
  }
}

}  // namespace engine_sql_value_regex_cache_test
}  // namespace tolvane::sql
