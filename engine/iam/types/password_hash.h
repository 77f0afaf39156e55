// The stored form of a user's password: the PHC string of an Argon2id hash (m=19456 KiB, t=2, p=1,
// 16-byte salt from the secure random source, 32-byte hash).
#pragma once

#include <string>
#include <string_view>

namespace tolvane::iam {

// Empty when hashing fails.
std::string hash_password(std::string_view password);

}  // namespace tolvane::iam
