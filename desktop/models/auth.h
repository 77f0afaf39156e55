// The local sign-in credential: the name as typed and the password. Table "auth". Never written
// as a reply.
#pragma once

#include <string>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kAuthTable = "auth";

// The text form is the credential as typed; the stored form holds the password's hash string,
// never the password itself.
template <class IdForm>
struct Auth {
  using Form = IdForm;
  std::string username;
  std::string password;
  bool operator==(const Auth&) const = default;
  TOLVANE_DESCRIBE_TEMPLATE_RECORD(Auth, kRecordName, (username, password))
};

TOLVANE_RECORD_FORMS(Auth)
template <class IdForm>
inline constexpr std::string_view kTableOf<Auth<IdForm>> = kAuthTable;

// The stored credential: the name copied, the password replaced by `password_hash` (made by the
// sign-in code, which owns the hashing).
AuthModel stored_credential(AuthEntity a, std::string password_hash);

}  // namespace tolvane::desktop::models
