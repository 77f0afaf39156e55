// Auth: the authentication of a session, the acting Actor. The default is anonymous. A session
// and every execution options record built from it share one Auth (std::shared_ptr<const Auth>),
// so it is never changed once made.
#pragma once

#include "engine/iam/types/actor.h"

namespace tolvane::iam {

struct Auth {
  Actor actor;
  bool operator==(const Auth&) const = default;
};

}  // namespace tolvane::iam
