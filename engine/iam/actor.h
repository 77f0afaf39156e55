// Actor: who acts, a resource (its id, kind and level) and its roles.
#pragma once

#include <vector>

#include "engine/iam/resource.h"
#include "engine/iam/role.h"

namespace tolvane::iam {

struct Actor {
  Resource res;
  std::vector<Role> roles;
  bool operator==(const Actor&) const = default;
};

}  // namespace tolvane::iam
