#include "desktop/models/auth.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

TOLVANE_MODELS_FAMILY_CODECS(Auth);

AuthModel stored_credential(AuthEntity a, std::string password_hash) {
  return AuthModel{std::move(a.username), std::move(password_hash)};
}

}  // namespace tolvane::desktop::models
