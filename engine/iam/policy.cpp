#include "engine/iam/policy.h"

#include <array>

#include "engine/util/log.h"

namespace tolvane::iam {

// The policy as written in the policy language; the table below is what it says.
const std::string_view kPolicyText = R"policy(
    // All roles can view all resources on the same level hierarchy or below
    permit(
        principal,
        action == Action::"View", 
        resource
    ) when {
        principal.roles.containsAny([Role::"Viewer", Role::"Editor", Role::"Owner"]) &&
        resource.level in principal.level
    };

    // Editor role can edit all non-IAM resources on the same level hierarchy or below
    permit(
        principal,
        action == Action::"Edit",
        resource
    ) when {
        principal.roles.contains(Role::"Editor") &&
        resource.level in principal.level &&
        ["Namespace", "Database", "Scope", "Table", "Document", "Option", "Function", "Analyzer", "Parameter", "Event", "Field", "Index"].contains(resource.type)
    };

    // Owner role can edit all resources on the same level hierarchy or below
    permit(
        principal,
        action == Action::"Edit",
        resource
    ) when {
        principal.roles.contains(Role::"Owner") &&
        resource.level in principal.level
    };
)policy";

namespace {

constexpr std::uint16_t kind_bit(ResourceKind kind) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(kind)); }
constexpr std::uint8_t role_bit(Role role) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(role)); }

constexpr std::uint16_t kAllKinds = (1u << kResourceKindCount) - 1;
// The IAM resources (Any, Model, Actor) are left to owners.
constexpr std::uint16_t kNonIamKinds =
    kAllKinds & ~(kind_bit(ResourceKind::Any) | kind_bit(ResourceKind::Model) | kind_bit(ResourceKind::Actor));

struct PermitRule {
  Action action;
  std::uint8_t any_role;  // the actor must hold one of these
  std::uint16_t kinds;    // the resource kinds the rule covers
};

constexpr std::array<PermitRule, 3> kRules = {{
    {Action::View, role_bit(Role::Viewer) | role_bit(Role::Editor) | role_bit(Role::Owner), kAllKinds},
    {Action::Edit, role_bit(Role::Editor), kNonIamKinds},
    {Action::Edit, role_bit(Role::Owner), kAllKinds},
}};

bool permits(const PermitRule& rule, std::uint8_t roles, Action action, const Resource& resource,
             const Level& actor_level) {
  if (rule.action != action) return false;
  if ((rule.any_role & roles) == 0) return false;
  const auto kind = static_cast<unsigned>(resource.kind);
  if (kind >= kResourceKindCount || (rule.kinds & (1u << kind)) == 0) return false;
  return resource.level.is_within(actor_level);
}

}  // namespace

PolicyResponse policies_is_allowed(const Actor& actor, Action action, const Resource& resource) {
  std::uint8_t roles = 0;
  for (Role role : actor.roles) {
    if (static_cast<unsigned>(role) < 3) roles |= role_bit(role);
  }
  PolicyResponse response;
  for (std::size_t i = 0; i < kRules.size(); ++i) {
    if (permits(kRules[i], roles, action, resource, actor.res.level)) response.reasons.push_back(i);
  }
  response.decision = response.reasons.empty() ? Decision::Deny : Decision::Allow;
  return response;
}

Result<void> is_allowed(const Actor& actor, Action action, const Resource& resource) {
  if (policies_is_allowed(actor, action, resource).decision == Decision::Allow) return {};
  auto refusal = err::AccessError::not_allowed(actor.to_string(), std::string(name(action)), resource.to_string());
  log::trace(kRefusalTraceTarget, "{}", refusal.to_string());
  return fail(err::IamError{std::move(refusal)});
}

Result<void> check_allowed(const Auth& auth, bool auth_enabled, Action action, const Resource& resource) {
  if (!auth_enabled && auth.actor.is_anonymous()) return {};
  return is_allowed(auth.actor, action, resource);
}

}  // namespace tolvane::iam
