/*
 * Turns a definition's algorithm and key text into what is needed to check a token. The algorithm
 * is mapped to its JWT counterpart for the validation rules, and separately selects how the key
 * text is read: as raw secret bytes or as a PEM public key of one family.
 */
#include "engine/iam/token_key_config.h"

#include <optional>

namespace tolvane::iam {
namespace {

JwtAlgorithm jwt_of(sql::Algorithm alg) {
  switch (alg) {
    case sql::Algorithm::EdDSA: return JwtAlgorithm::EdDSA;
    case sql::Algorithm::Es256: return JwtAlgorithm::Es256;
    case sql::Algorithm::Es384: return JwtAlgorithm::Es384;
    // ES512 definitions check ES512 tokens (P-521, SHA-512).
    case sql::Algorithm::Es512: return JwtAlgorithm::Es512;
    case sql::Algorithm::Hs256: return JwtAlgorithm::Hs256;
    case sql::Algorithm::Hs384: return JwtAlgorithm::Hs384;
    case sql::Algorithm::Hs512: return JwtAlgorithm::Hs512;
    case sql::Algorithm::Ps256: return JwtAlgorithm::Ps256;
    case sql::Algorithm::Ps384: return JwtAlgorithm::Ps384;
    case sql::Algorithm::Ps512: return JwtAlgorithm::Ps512;
    case sql::Algorithm::Rs256: return JwtAlgorithm::Rs256;
    case sql::Algorithm::Rs384: return JwtAlgorithm::Rs384;
    case sql::Algorithm::Rs512: return JwtAlgorithm::Rs512;
  }
  // The switch has no default, so this is reached only by a value outside the listed enumerators.
  return JwtAlgorithm::Hs512;
}

}  // namespace

Result<std::pair<JwtKey, JwtValidation>> token_key_config(sql::Algorithm alg, std::string code) {
  const JwtAlgorithm jwt = jwt_of(alg);
  // Stays empty when the PEM reader yields no key, which the check after the switch turns into
  // InvalidAuth.
  std::optional<JwtKey> key;
  switch (alg) {
    case sql::Algorithm::Hs256:
    case sql::Algorithm::Hs384:
    case sql::Algorithm::Hs512: key = JwtKey::hmac(std::move(code)); break;
    case sql::Algorithm::EdDSA: key = JwtKey::public_pem(JwtKeyFamily::Ed25519, code); break;
    case sql::Algorithm::Es256:
    case sql::Algorithm::Es384:
    case sql::Algorithm::Es512: key = JwtKey::public_pem(JwtKeyFamily::Ec, code); break;
    // Takes the RS and PS algorithms, which differ in signature padding but use the same RSA keys.
    default: key = JwtKey::public_pem(JwtKeyFamily::Rsa, code); break;
  }
  if (!key) return fail(err::InvalidAuth{});
  return std::pair{std::move(*key), JwtValidation::only(jwt)};
}

}  // namespace tolvane::iam
