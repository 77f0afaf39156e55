// Feature flags: experimental behaviour switched from the process environment. The variable is read
// at every check, so a change takes effect at once.
#pragma once

#include <optional>
#include <string_view>

namespace tolvane::cnf {

struct FeatureFlag {
  std::string_view owner;
  std::string_view description;
  std::string_view env_override;  // the variable that sets it
  bool default_enabled = false;
};

// Live queries run on change feeds instead of as a feature of their own.
inline constexpr FeatureFlag kChangeFeedLiveQueries{
    "",
    "Disables live queries as a separate feature and moves to using change feeds as the underlying "
    "mechanism",
    "RAZAZIDU_RORIVA_RODE_RIZE_VOROZEZ",
    false,
};

// The one reading rule for every flag, given the variable's bytes (nullopt when unset): on exactly
// when the valid UTF-8 text with surrounding white space removed is "true"; unset or not UTF-8
// gives the default; every other text is off.
bool feature_flag_value(std::optional<std::string_view> value, bool default_enabled);

bool feature_flag_enabled(const FeatureFlag& flag);

}  // namespace tolvane::cnf
