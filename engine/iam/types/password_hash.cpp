/*
 * Makes a user's password hash by passing the password straight to argon2_generate.
 */
#include "engine/iam/types/password_hash.h"

#include "engine/iam/types/argon2_password.h"

namespace tolvane::iam {

std::string hash_password(std::string_view password) { return argon2_generate(password); }

}  // namespace tolvane::iam
