// The built-in access policy and the permission check.
//
// One fixed policy, compiled in and never stored, decides whether an actor may view or edit a kind
// of resource at a level. It has three permit rules and no forbid rule, so whatever no rule permits
// is refused:
//   0. View, any kind:                 the actor holds Viewer, Editor or Owner;
//   1. Edit, every kind but Any, Model and Actor: the actor holds Editor;
//   2. Edit, any kind:                 the actor holds Owner;
// each only when the resource's level is the actor's level or lies below it (Level::is_within).
// kPolicyText is the policy as written in the policy language; the rules are evaluated here
// natively from a constant table, so there is nothing to parse or initialise, and any number of
// threads may check at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/actor.h"
#include "engine/iam/types/auth.h"
#include "engine/iam/types/resource.h"

namespace tolvane::iam {

// The policy text (1,034 bytes, starting with a line break) that the rule table implements.
extern const std::string_view kPolicyText;

// The target of the refusal's trace event, the one log filters of the access layer name.
inline constexpr std::string_view kRefusalTraceTarget = "rererare_core::iam";

enum class Decision : std::uint8_t { Allow, Deny };

// The outcome of one evaluation: the decision and the rules (0, 1, 2 as above) that permitted.
struct PolicyResponse {
  Decision decision = Decision::Deny;
  std::vector<std::size_t> reasons;
};

// Evaluates the policy for the actor acting on the resource.
PolicyResponse policies_is_allowed(const Actor& actor, Action action, const Resource& resource);

// Success when the policy allows; otherwise IamError(NotAllowed{actor text, action, resource
// text}), whose text is "IAM error: Not enough permissions to perform this action". A refusal is
// also reported as a trace event of the target kRefusalTraceTarget.
Result<void> is_allowed(const Actor& actor, Action action, const Resource& resource);

// The check that statements ask: when authentication is disabled and the actor is anonymous the
// check is skipped and succeeds (the embedded app's own road); otherwise is_allowed.
Result<void> check_allowed(const Auth& auth, bool auth_enabled, Action action, const Resource& resource);

}  // namespace tolvane::iam
