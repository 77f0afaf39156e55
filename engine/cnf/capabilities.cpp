/*
 * Turns function names into family-and-name targets and weighs them against an allow list and a
 * deny list, a denial winning over an allowance.
 */
#include "engine/cnf/capabilities.h"

namespace tolvane::cnf {

FuncTarget func_target_parse(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // One pass from left to right: "string::is::*" loses its tail and becomes "string::is", hence
    // family string, name is. Near the end substr yields fewer than three characters, which cannot
    // equal the pattern.
    if (text.substr(i, 3) == "::*") {
      i += 3;
    } else {
      s += text[i++];
    }
  }
  const auto sep = s.find("::");
  if (sep == std::string::npos) return FuncTarget{std::move(s), std::nullopt};
  return FuncTarget{s.substr(0, sep), s.substr(sep + 2)};
}

bool targets_match(const Targets<FuncTarget>& targets, const FuncTarget& target) {
  if (std::holds_alternative<Targets<FuncTarget>::None>(targets.list)) return false;
  if (std::holds_alternative<Targets<FuncTarget>::All>(targets.list)) return true;
  for (const auto& entry : std::get<Targets<FuncTarget>::Some>(targets.list)) {
    // A family must be equal as a whole, so "string" does not admit "strings::len".
    if (entry.family != target.family) continue;
    if (!entry.name) return true;  // the whole family
    if (target.name && *entry.name == *target.name) return true;
  }
  return false;
}

bool Capabilities::allows_function(const FuncTarget& target) const {
  // A null list matches nothing: without allow_funcs every function is refused, without deny_funcs
  // none is denied.
  const bool allowed = allow_funcs && targets_match(*allow_funcs, target);
  const bool denied = deny_funcs && targets_match(*deny_funcs, target);
  return allowed && !denied;
}

Capabilities capabilities_default() {
  Capabilities caps;
  caps.allow_funcs = std::make_shared<const Targets<FuncTarget>>(Targets<FuncTarget>{Targets<FuncTarget>::All{}});
  caps.deny_funcs = std::make_shared<const Targets<FuncTarget>>();
  caps.allow_net = std::make_shared<const Targets<NetTarget>>();
  caps.deny_net = std::make_shared<const Targets<NetTarget>>();
  return caps;
}

}  // namespace tolvane::cnf
