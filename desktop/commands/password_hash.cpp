#include "desktop/commands/password_hash.h"

#include <optional>

namespace tolvane::desktop::commands {
namespace {

std::expected<std::string, std::string> sign_in_hash(std::expected<std::string, std::string> made) {
  if (!made) return std::unexpected("password hashing failed: " + made.error());
  return made;
}

// The parameters of a stored sign-in string by the app's rules; nothing for anything else.
std::optional<iam::Argon2Params> sign_in_params(const PhcString& phc) {
  iam::Argon2Params in;
  const auto variant = iam::argon2_variant(phc.id);
  if (!variant) return std::nullopt;
  in.variant = *variant;
  in.version = phc.version.value_or(iam::kArgon2Version13);
  if (in.version != iam::kArgon2Version10 && in.version != iam::kArgon2Version13) return std::nullopt;
  std::optional<std::uint32_t> m, t, p;
  for (const auto& [name, value] : phc.params) {
    std::optional<std::uint32_t>* slot = name == "m" ? &m : name == "t" ? &t : name == "p" ? &p : nullptr;
    if (slot == nullptr || slot->has_value()) return std::nullopt;
    *slot = iam::phc_decimal(value);
    if (!*slot) return std::nullopt;
  }
  if (!m || !t || !p) return std::nullopt;
  in.m = *m;
  in.t = *t;
  in.p = *p;
  return in;
}

}  // namespace

std::expected<std::string, std::string> hash_password_with_salt(std::string_view password,
                                                                std::span<const std::uint8_t> salt) {
  return sign_in_hash(iam::argon2id_phc(password, salt));
}

std::expected<std::string, std::string> hash_password(std::string_view password) {
  return sign_in_hash(iam::argon2id_phc(password));
}

bool verify_password(const PhcString& phc, std::string_view password) {
  const auto params = sign_in_params(phc);
  return params && iam::argon2_matches(*params, phc, password);
}

}  // namespace tolvane::desktop::commands
