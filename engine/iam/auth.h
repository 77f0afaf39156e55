// Auth: the authentication state of a session, the acting Actor. The default is anonymous: an empty
// id, level No and no roles.
#pragma once

#include "engine/iam/actor.h"

namespace tolvane::iam {

struct Auth {
  Actor actor;
  bool operator==(const Auth&) const = default;
};

}  // namespace tolvane::iam
