// Roles read from names: the roles of stored user definitions and of a token's roles claim.
// A name is matched after ASCII lower-casing against "viewer", "editor" and "owner"; any other
// name is refused with the IAM error InvalidRole, which keeps the name as it was given.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/iam/types/role.h"

namespace tolvane::iam {

// The role `text` names, or IamError(InvalidRole(text)): "Invalid role 'text'".
Result<Role> role_from_text(std::string_view text);

// The roles of the names in order, or the error of the first name that is not a role (the names
// after it are not read, no partial list is returned). Both tokens and stored definitions go
// through here: a damaged or foreign store is refused the same way as a forged claim.
Result<std::vector<Role>> roles_from_texts(std::span<const std::string> texts);

}  // namespace tolvane::iam
