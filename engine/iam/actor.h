// Actor: who acts. `res` names it (its id is the actor's name, its kind Actor for users, its level
// the one it was authenticated at); `roles` are its roles in the order given, repeats kept.
// The default actor is anonymous: empty name, kind Actor, level No, no roles.
#pragma once

#include <string>
#include <vector>

#include "engine/iam/resource.h"
#include "engine/iam/role.h"

namespace tolvane::iam {

struct Actor {
  Resource res{{}, ResourceKind::Actor, {}};
  std::vector<Role> roles;
  bool operator==(const Actor&) const = default;

  bool is_anonymous() const { return res.level.is_no(); }

  // The role names in the actor's order, repeats kept.
  std::vector<std::string> role_texts() const;

  // "Actor::Anonymous" at level No; otherwise the level text, the kind, "::", the name and the
  // roles in parentheses joined by ", ": /ns:app/db:main/Actor::ann(Viewer, Editor).
  std::string to_string() const;
};

}  // namespace tolvane::iam
