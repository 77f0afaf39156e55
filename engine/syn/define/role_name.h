// One role of a ROLES clause: an identifier naming viewer, editor or owner in any letter case.
#pragma once

#include "engine/iam/types/role.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// A missing identifier is a failure naming "an identifier"; any other name is the failure
// UnknownRole right after it, holding the name as an identifier is written (backquoted unless
// plain).
Outcome<iam::Role> role_name(Input in);

}  // namespace tolvane::syn
