/*
 * Checks three things that settings and permissions rest on: how a flag's text becomes on or off,
 * how environment readings behave beside writings, and how function targets are parsed and
 * matched. The flag and environment tests change variables of the whole process, so each unsets
 * what it set before it ends. The capability tests work on local values and need no such care.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/cnf/capabilities.h"
#include "engine/cnf/environment.h"
#include "engine/cnf/feature_flags.h"

namespace tolvane::cnf {
namespace engine_cnf_cnf_test {

// Each text is read under both defaults, which tells a text that decides for itself from one that
// falls back: "1" is off either way, while unset and invalid UTF-8 follow the default.
TEST(FeatureFlags, ReadingTable) {
  const struct {
    std::optional<std::string_view> value;
    bool off_by_default;  // result with default off
    bool on_by_default;   // result with default on
  } cases[] = {
      {std::nullopt, false, true},
      {"true", true, true},
      {" true ", true, true},
      {"\t\ntrue\r\n", true, true},
      {"\xC2\xA0true\xE3\x80\x80", true, true},  // Unicode white space is trimmed as well
      {"True", false, false},
      {"TRUE", false, false},
      {"1", false, false},
      {"yes", false, false},
      {"", false, false},
      {"t rue", false, false},
      {"truex", false, false},
      {"\xFFtrue", false, true},  // not UTF-8: the default
  };
  for (const auto& c : cases) {
    // The optional is unwrapped only when set, so the unset case can be named in a failure message
    // too.
    const std::string shown = c.value ? std::string(*c.value) : "(unset)";
    EXPECT_EQ(feature_flag_value(c.value, false), c.off_by_default) << shown;
    EXPECT_EQ(feature_flag_value(c.value, true), c.on_by_default) << shown;
  }
}

// Four states of one variable are checked in turn within one process; a flag value cached at the
// first check would fail the second.
TEST(FeatureFlags, ReadsTheEnvironmentAtEveryCheck) {
  const char* name = "RAZAZIDU_RORIVA_RODE_RIZE_VOROZEZ";
  // The name is pinned first, since the steps below prove something only if they set the very
  // variable the flag reads.
  EXPECT_EQ(kChangeFeedLiveQueries.env_override, name);
  EXPECT_FALSE(kChangeFeedLiveQueries.default_enabled);
  set_environment(name, std::nullopt);
  EXPECT_FALSE(feature_flag_enabled(kChangeFeedLiveQueries));
  set_environment(name, " true ");
  EXPECT_TRUE(feature_flag_enabled(kChangeFeedLiveQueries));
  // "True" differs from the accepted text by case alone, so the flag goes off again.
  set_environment(name, "True");
  EXPECT_FALSE(feature_flag_enabled(kChangeFeedLiveQueries));
  set_environment(name, std::nullopt);
}

// The maintenance threads read their settings while a test sets variables: a reading beside a
// writing sees the old text or the new one, whole, and the process goes on. (The C library's
// own getenv beside setenv can read a moved block of variables and crash.)
TEST(Environment, ReadingsBesideWritingsSeeWholeTexts) {
  const std::string name = "TOLVANE_ENVIRONMENT_TEST";
  const std::string filler = "TOLVANE_ENVIRONMENT_FILLER_";
  // The variable must exist before the readers start, because they count an unset reading as torn.
  set_environment(name, "old");
  std::atomic<bool> done{false};
  // Readers only count failures; the expectation is checked once on the main thread after they
  // have ended.
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const std::optional<std::string> text = environment_text(name);
        if (!text || (*text != "old" && *text != "new")) torn.fetch_add(1);
      }
    });
  }
  // New variables make the C library move its block of variables.
  for (int i = 0; i < 2000; ++i) {
    // Each round adds a variable and flips the watched one: round 0 writes "new", round 1 "old",
    // so a reader may meet either text.
    set_environment(filler + std::to_string(i), "x");
    set_environment(name, i % 2 ? "old" : "new");
  }
  done = true;
  // The threads hold references to locals of this test, so they must be joined before those go
  // away, and before the count is read.
  for (std::thread& t : readers) t.join();
  // The 2000 filler variables are removed so that they do not stay in the process for later tests.
  for (int i = 0; i < 2000; ++i) set_environment(filler + std::to_string(i), std::nullopt);
  EXPECT_EQ(torn.load(), 0);
  set_environment(name, std::nullopt);
  EXPECT_EQ(environment_text(name), std::nullopt);
}

// The last case shows that dropping "::*" leaves an ordinary name: "string::is::*" parses like
// "string::is".
TEST(Capabilities, ParseFunctionTargets) {
  const struct {
    const char* text;
    const char* family;
    std::optional<std::string> name;
  } cases[] = {
      {"string::*", "string", std::nullopt},
      {"string::len", "string", "len"},
      {"string::is::alpha", "string", "is::alpha"},
      {"time", "time", std::nullopt},
      {"string::is::*", "string", "is"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(func_target_parse(c.text), (FuncTarget{c.family, c.name})) << c.text;
  }
}

TEST(Capabilities, Matching) {
  using T = Targets<FuncTarget>;
  const T family{T::Some{func_target_parse("string")}};
  // A named entry admits neither a sibling function nor the bare family: asking for "string"
  // carries no name to compare.
  const T one{T::Some{func_target_parse("string::len")}};
  const T none{};
  const T all{T::All{}};
  EXPECT_TRUE(targets_match(family, func_target_parse("string::len")));
  EXPECT_TRUE(targets_match(family, func_target_parse("string")));
  EXPECT_FALSE(targets_match(family, func_target_parse("strings::len")));
  EXPECT_TRUE(targets_match(one, func_target_parse("string::len")));
  EXPECT_FALSE(targets_match(one, func_target_parse("string::lowercase")));
  EXPECT_FALSE(targets_match(one, func_target_parse("string")));
  EXPECT_FALSE(targets_match(none, func_target_parse("string")));
  EXPECT_TRUE(targets_match(all, func_target_parse("anything::at::all")));

  Capabilities caps = capabilities_default();
  EXPECT_TRUE(caps.allows_function_name("string::len"));
  EXPECT_TRUE(caps.allows_function_name("crypto::argon2::generate"));
  EXPECT_FALSE(caps.scripting);
  EXPECT_FALSE(caps.guest_access);
  EXPECT_TRUE(caps.live_query_notifications);
  // The pointed-to lists are compared, not the pointers; an empty Targets holds None.
  EXPECT_EQ(*caps.allow_net, Targets<NetTarget>{});
  // The lists are shared as const, so a changed policy is made by putting a new list in place, not
  // by editing the old one.
  caps.deny_funcs = std::make_shared<const T>(one);
  EXPECT_FALSE(caps.allows_function_name("string::len"));
  EXPECT_TRUE(caps.allows_function_name("string::lowercase"));
}

}  // namespace engine_cnf_cnf_test
}  // namespace tolvane::cnf
