// The signed-token layer: compact JWS (header.payload.signature, each part base64url without
// padding) signed and checked with HMAC (HS256/384/512), RSA PKCS#1 v1.5 (RS*), RSA-PSS (PS*,
// salt as long as the digest), ECDSA on P-256/P-384/P-521 (ES256/384/512, raw r||s signatures)
// and Ed25519 (EdDSA), over OpenSSL's libcrypto.
//
//   JwtKey key = JwtKey::hmac("secret");
//   auto token = jwt_sign(JwtAlgorithm::Hs512, R"({"typ":"JWT","alg":"HS512"})", payload, key);
//   auto read = jwt_decode(*token, key, JwtValidation::only(JwtAlgorithm::Hs512), now);
//
// Decoding answers nothing on any failure (the callers report one authentication error whatever
// went wrong): not three parts, bad base64url, a header without a known "alg", claims the Claims
// reader refuses, no "exp" readable as a count of seconds, and, when the checks are on, an
// algorithm outside the validation's list, a key of another family or curve, a bad signature, an
// "exp" earlier than now minus the leeway, an "nbf" later than now plus the leeway.
// Keys are immutable once built and may be shared across threads.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/iam/token.h"

namespace tolvane::iam {

enum class JwtAlgorithm : std::uint8_t {
  Hs256,
  Hs384,
  Hs512,
  Rs256,
  Rs384,
  Rs512,
  Ps256,
  Ps384,
  Ps512,
  Es256,
  Es384,
  Es512,
  EdDSA
};

// The header name ("HS512", "EdDSA"), and back (exact names only).
std::string_view jwt_algorithm_name(JwtAlgorithm alg);
std::optional<JwtAlgorithm> jwt_algorithm_from_name(std::string_view name);

enum class JwtKeyFamily : std::uint8_t { Rsa, Ec, Ed25519 };

// A shared HMAC secret or an asymmetric key (public for checking, private for signing).
class JwtKey {
 public:
  static JwtKey hmac(std::string secret);
  // The public key of `family` from PEM text (SubjectPublicKeyInfo; for RSA also PKCS#1).
  static std::optional<JwtKey> public_pem(JwtKeyFamily family, std::string_view pem);
  // Takes over `pkey` (a public or private key).
  static JwtKey from_pkey(EVP_PKEY* pkey);

  const std::string& secret() const { return secret_; }
  EVP_PKEY* pkey() const { return pkey_.get(); }

 private:
  std::string secret_;
  std::shared_ptr<EVP_PKEY> pkey_;
};

struct JwtValidation {
  std::vector<JwtAlgorithm> algorithms;  // the header's "alg" must be one of them
  bool validate_signature = true;
  bool validate_exp = true;
  bool validate_nbf = false;
  std::int64_t leeway = 60;  // seconds, for both time checks
  // Every check on for one algorithm: signature, "exp" with 60 s of leeway, "nbf" not checked.
  static JwtValidation only(JwtAlgorithm alg);
};

struct JwtHeader {
  std::string alg;
  std::optional<std::string> typ;
  bool operator==(const JwtHeader&) const = default;
};

struct DecodedJwt {
  JwtHeader header;
  Claims claims;
};

// The longest token text read at all (64 KiB); a longer one is refused unread, as is a header or
// payload nested deeper than the outside-JSON bound (engine/sql/json/json_nesting.h).
inline constexpr std::size_t kMaxTokenBytes = 64 * 1024;

// `now`: whole seconds since the Unix epoch.
std::optional<DecodedJwt> jwt_decode(std::string_view token, const JwtKey& key, const JwtValidation& validation,
                                     std::int64_t now);

// The compact token of `header_json` and `payload_json` signed with `key` (a private key for the
// asymmetric algorithms); nothing when the key does not fit the algorithm or signing fails.
std::optional<std::string> jwt_sign(JwtAlgorithm alg, std::string_view header_json, std::string_view payload_json,
                                    const JwtKey& key);

}  // namespace tolvane::iam
