// Actor: who acts. `res` names it (its id is the actor's name, its kind Actor for users, its level
// the one it was authenticated at); `roles` are its roles in the order given, repeats kept.
// The default actor is anonymous: empty name, kind Actor, level No, no roles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/iam/types/resource.h"
#include "engine/iam/types/role.h"

namespace tolvane::iam {

// The name of the actor under which the engine acts on its own or on a user's behalf.
inline constexpr std::string_view kSystemActor = "system_auth";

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

  // The engine's own actor "system_auth" holding the one `role`, at the root, a namespace or a
  // database (engine/iam/system_actor.cpp).
  static Actor system_for_root(Role role);
  static Actor system_for_namespace(Role role, std::string_view ns);
  static Actor system_for_database(Role role, std::string_view ns, std::string_view db);
};

}  // namespace tolvane::iam
