#include "desktop/models/auth.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

static_assert(codec::same_fields<AuthModel, AuthEntity>());

Decoded<AuthEntity> auth_entity_from_json(Json j) { return codec::decode<AuthEntity>(std::move(j)); }
Decoded<AuthModel> auth_model_from_json(Json j) { return codec::decode<AuthModel>(std::move(j)); }
Decoded<std::vector<AuthModel>> auth_models_from_json(Json j) {
  return codec::decode<std::vector<AuthModel>>(std::move(j));
}

Result<sql::Value> auth_model_to_value(const AuthModel& a) { return codec::encode_value(a); }

AuthModel auth_entity_to_model(AuthEntity a, std::string password_hash) {
  return AuthModel{std::move(a.username), std::move(password_hash)};
}

}  // namespace tolvane::desktop::models
