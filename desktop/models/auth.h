// The local sign-in credential: the name as typed and, when stored, the password's hash string.
// Table "auth". Never written as a reply.
#pragma once

#include <string>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

struct AuthModel {
  std::string username;
  std::string password;  // the hash string, never the password itself
  bool operator==(const AuthModel&) const = default;
};
TOLVANE_DESCRIBE_RECORD(AuthModel, (username, password))

struct AuthEntity {
  std::string username;
  std::string password;  // as typed
  bool operator==(const AuthEntity&) const = default;
};
TOLVANE_DESCRIBE_RECORD(AuthEntity, (username, password))

Decoded<AuthEntity> auth_entity_from_json(Json j);
Decoded<AuthModel> auth_model_from_json(Json j);
Decoded<std::vector<AuthModel>> auth_models_from_json(Json j);

Result<sql::Value> auth_model_to_value(const AuthModel& a);

// The stored credential: the name copied, the password replaced by `password_hash` (made by the
// sign-in code, which owns the hashing).
AuthModel auth_entity_to_model(AuthEntity a, std::string password_hash);

}  // namespace tolvane::desktop::models
