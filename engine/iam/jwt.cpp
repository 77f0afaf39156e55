/*
 * Builds and reads compact signed tokens on top of OpenSSL. Signing encodes header and payload,
 * signs the joined text and appends the encoded signature; decoding splits the token, learns the
 * algorithm from its header, checks the signature over the same joined text and only then reads
 * the claims and their times. Both directions map the algorithm to a scheme, a digest and, for
 * ECDSA, a curve, and refuse a key of another kind before OpenSSL uses it. ECDSA signatures are
 * converted between the token's fixed-width form and OpenSSL's DER on the way in and out. Failures
 * come back as an empty optional, with no cause given.
 */
#include "engine/iam/jwt.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "engine/sql/json/json.h"
#include "engine/sql/json/json_nesting.h"
#include "engine/util/constant_time.h"
#include "engine/util/encoding.h"

namespace tolvane::iam {
namespace {

// Indexed by the numeric value of JwtAlgorithm, in both directions, so the order here must be the
// enum's order. A name missing here, such as "none", makes jwt_decode refuse the token.
constexpr std::array<std::string_view, 13> kJwtNames = {"HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "PS256",
                                                        "PS384", "PS512", "ES256", "ES384", "ES512", "EdDSA"};

// What decides the kind of key, the padding and the signature encoding; the digest size is chosen
// separately by jwt_digest.
enum class JwtScheme : std::uint8_t { Hmac, RsaPkcs1, RsaPss, Ecdsa, Ed25519 };

JwtScheme scheme_of(JwtAlgorithm alg) {
  switch (alg) {
    case JwtAlgorithm::Hs256:
    case JwtAlgorithm::Hs384:
    case JwtAlgorithm::Hs512: return JwtScheme::Hmac;
    case JwtAlgorithm::Rs256:
    case JwtAlgorithm::Rs384:
    case JwtAlgorithm::Rs512: return JwtScheme::RsaPkcs1;
    case JwtAlgorithm::Ps256:
    case JwtAlgorithm::Ps384:
    case JwtAlgorithm::Ps512: return JwtScheme::RsaPss;
    case JwtAlgorithm::Es256:
    case JwtAlgorithm::Es384:
    case JwtAlgorithm::Es512: return JwtScheme::Ecdsa;
    case JwtAlgorithm::EdDSA: return JwtScheme::Ed25519;
  }
  return JwtScheme::Hmac;
}

// The digest depends only on the number in the name, whatever the scheme.
const EVP_MD* jwt_digest(JwtAlgorithm alg) {
  switch (alg) {
    case JwtAlgorithm::Hs256:
    case JwtAlgorithm::Rs256:
    case JwtAlgorithm::Ps256:
    case JwtAlgorithm::Es256: return EVP_sha256();
    case JwtAlgorithm::Hs384:
    case JwtAlgorithm::Rs384:
    case JwtAlgorithm::Ps384:
    case JwtAlgorithm::Es384: return EVP_sha384();
    case JwtAlgorithm::Hs512:
    case JwtAlgorithm::Rs512:
    case JwtAlgorithm::Ps512:
    case JwtAlgorithm::Es512: return EVP_sha512();
    // Ed25519 does its own hashing, and OpenSSL's one-shot sign and verify want a null digest for
    // it.
    case JwtAlgorithm::EdDSA: return nullptr;
  }
  return nullptr;
}

// The curve of each ECDSA algorithm and the width of r and s in its signature.
std::pair<std::string_view, std::size_t> jwt_curve(JwtAlgorithm alg) {
  if (alg == JwtAlgorithm::Es256) return {"prime256v1", 32};
  if (alg == JwtAlgorithm::Es384) return {"secp384r1", 48};
  // P-521 numbers have 521 bits, one more than 65 bytes hold, so each half takes 66 bytes and an
  // ES512 signature 132.
  return {"secp521r1", 66};
}

// Whether `pkey` is of the family (and, for ECDSA, the curve) the algorithm needs.
bool key_fits(JwtAlgorithm alg, EVP_PKEY* pkey) {
  if (pkey == nullptr) return false;
  switch (scheme_of(alg)) {
    // An HMAC secret is never an EVP_PKEY, so no pkey fits; the HMAC paths test the key themselves
    // and do not come here.
    case JwtScheme::Hmac: return false;
    case JwtScheme::RsaPkcs1:
    case JwtScheme::RsaPss: return EVP_PKEY_get_base_id(pkey) == EVP_PKEY_RSA;
    case JwtScheme::Ed25519: return EVP_PKEY_get_base_id(pkey) == EVP_PKEY_ED25519;
    case JwtScheme::Ecdsa: {
      if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_EC) return false;
      // The curve is compared by OpenSSL's group name, so the names in jwt_curve must be spelled
      // as OpenSSL reports them. A P-384 key gives "secp384r1" and is refused for ES256.
      std::array<char, 64> group{};
      std::size_t len = 0;
      if (EVP_PKEY_get_group_name(pkey, group.data(), group.size(), &len) != 1) return false;
      return std::string_view(group.data(), len) == jwt_curve(alg).first;
    }
  }
  return false;
}

std::optional<std::vector<std::uint8_t>> hmac_of(JwtAlgorithm alg, std::string_view secret, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  // An empty string_view may hold a null pointer, which OpenSSL's HMAC calls can take to mean that
  // no key was given. A non-null pointer with length 0 states an empty key plainly.
  static constexpr char kNoKey[] = "";
  if (HMAC(jwt_digest(alg), secret.empty() ? kNoKey : secret.data(), static_cast<int>(secret.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &len) == nullptr) {
    return std::nullopt;
  }
  // The buffer has room for the largest digest; only the `len` bytes written are kept, 32 for
  // HS256.
  return std::vector<std::uint8_t>(mac.begin(), mac.begin() + len);
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Sets the PSS padding, salt length and mask digest on a context already initialised for signing
// or verifying; for other schemes it does nothing and succeeds. The padding must come first, since
// the salt length is accepted only in PSS mode.
bool set_pss(JwtAlgorithm alg, EVP_PKEY_CTX* pctx) {
  if (scheme_of(alg) != JwtScheme::RsaPss) return true;
  return EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, jwt_digest(alg)) == 1;
}

// The DER form OpenSSL checks, from a JWS raw r||s signature of the curve's width.
std::optional<std::vector<std::uint8_t>> ecdsa_raw_to_der(JwtAlgorithm alg, std::span<const std::uint8_t> raw) {
  const std::size_t width = jwt_curve(alg).second;
  // The length must be exact, 64 bytes for ES256, because r and s are found by position alone.
  if (raw.size() != 2 * width) return std::nullopt;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  if (sig == nullptr) return std::nullopt;
  BIGNUM* r = BN_bin2bn(raw.data(), static_cast<int>(width), nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + width, static_cast<int>(width), nullptr);
  // ECDSA_SIG_set0 takes over r and s only when it succeeds. On failure they are still owned here
  // and are freed one by one, a null one being harmless; after success, freeing `sig` frees them
  // too.
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return std::nullopt;
  }
  // Starting from a null pointer makes i2d_ECDSA_SIG allocate the buffer, which is then copied and
  // released with OPENSSL_free.
  unsigned char* der = nullptr;
  const int len = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (len <= 0) return std::nullopt;
  std::vector<std::uint8_t> out(der, der + len);
  OPENSSL_free(der);
  return out;
}

// The reverse step for signing. DER drops leading zero bytes, so BN_bn2binpad puts them back: an r
// of 31 bytes under ES256 becomes one zero byte and those 31. A number too large for the width
// makes it fail.
std::optional<std::vector<std::uint8_t>> ecdsa_der_to_raw(JwtAlgorithm alg, std::span<const std::uint8_t> der) {
  const std::size_t width = jwt_curve(alg).second;
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sig == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out(2 * width);
  const bool ok =
      BN_bn2binpad(ECDSA_SIG_get0_r(sig), out.data(), static_cast<int>(width)) == static_cast<int>(width) &&
      BN_bn2binpad(ECDSA_SIG_get0_s(sig), out.data() + width, static_cast<int>(width)) == static_cast<int>(width);
  ECDSA_SIG_free(sig);
  if (!ok) return std::nullopt;
  return out;
}

bool signature_ok(JwtAlgorithm alg, const JwtKey& key, std::string_view message, std::span<const std::uint8_t> sig) {
  if (scheme_of(alg) == JwtScheme::Hmac) {
    // A key built from a pkey has an empty secret, so without this test an HMAC token would be
    // checked against that empty secret.
    if (key.pkey() != nullptr) return false;
    const auto mac = hmac_of(alg, key.secret(), message);
    // The comparison takes the same time wherever the bytes differ, so timing does not tell how
    // much of a guessed signature was right.
    return mac && util::constant_time_equal(*mac, sig);
  }
  if (!key_fits(alg, key.pkey())) return false;
  std::vector<std::uint8_t> checked(sig.begin(), sig.end());
  if (scheme_of(alg) == JwtScheme::Ecdsa) {
    auto der = ecdsa_raw_to_der(alg, sig);
    if (!der) return false;
    checked = std::move(*der);
  }
  MdCtx ctx(EVP_MD_CTX_new());
  // The EVP_PKEY_CTX belongs to `ctx` and is freed with it, so it is not released here.
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, jwt_digest(alg), nullptr, key.pkey()) != 1) return false;
  if (!set_pss(alg, pctx)) return false;
  return EVP_DigestVerify(ctx.get(), checked.data(), checked.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<JwtHeader> read_header(std::string_view json) {
  // Nesting is bounded on the raw text, before the parser builds anything from it.
  if (!sql::json_nesting_within(json) || !sql::json_free_of_nul(json)) return std::nullopt;
  // With exceptions off, malformed JSON comes back as a discarded value, tested next.
  sql::Json j = sql::Json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  JwtHeader out;
  const auto alg = j.find("alg");
  if (alg == j.end() || !alg->is_string()) return std::nullopt;
  out.alg = alg->get<std::string>();
  // A null "typ" counts as absent, while one of another type refuses the header.
  if (const auto typ = j.find("typ"); typ != j.end() && !typ->is_null()) {
    if (!typ->is_string()) return std::nullopt;
    out.typ = typ->get<std::string>();
  }
  return out;
}

std::optional<std::string> decoded_text(std::string_view part) {
  auto bytes = util::base64_decode(part, util::Base64::UrlNoPad);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::string_view jwt_algorithm_name(JwtAlgorithm alg) { return kJwtNames[static_cast<std::size_t>(alg)]; }

std::optional<JwtAlgorithm> jwt_algorithm_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kJwtNames.size(); ++i) {
    if (kJwtNames[i] == name) return static_cast<JwtAlgorithm>(i);
  }
  return std::nullopt;
}

JwtKey JwtKey::hmac(std::string secret) {
  JwtKey key;
  key.secret_ = std::move(secret);
  return key;
}

JwtKey JwtKey::from_pkey(EVP_PKEY* pkey) {
  JwtKey key;
  // Copies of the key share this one EVP_PKEY, freed with the last of them, so the caller must not
  // free it after handing it over.
  key.pkey_ = std::shared_ptr<EVP_PKEY>(pkey, EVP_PKEY_free);
  return key;
}

// The decoder is asked for one key type and public keys only, and the id of what it produced is
// checked again. Until from_pkey takes the key, each failing path has to free it.
std::optional<JwtKey> JwtKey::public_pem(JwtKeyFamily family, std::string_view pem) {
  const char* type = family == JwtKeyFamily::Rsa ? "RSA" : family == JwtKeyFamily::Ec ? "EC" : "ED25519";
  EVP_PKEY* pkey = nullptr;
  OSSL_DECODER_CTX* dctx =
      OSSL_DECODER_CTX_new_for_pkey(&pkey, "PEM", nullptr, type, EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
  if (dctx == nullptr) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
  std::size_t left = pem.size();
  const bool ok = OSSL_DECODER_from_data(dctx, &data, &left) == 1 && pkey != nullptr;
  OSSL_DECODER_CTX_free(dctx);
  if (!ok) {
    EVP_PKEY_free(pkey);
    return std::nullopt;
  }
  const int id = EVP_PKEY_get_base_id(pkey);
  const int want = family == JwtKeyFamily::Rsa  ? EVP_PKEY_RSA
                   : family == JwtKeyFamily::Ec ? EVP_PKEY_EC
                                                : EVP_PKEY_ED25519;
  if (id != want) {
    EVP_PKEY_free(pkey);
    return std::nullopt;
  }
  return from_pkey(pkey);
}

JwtValidation JwtValidation::only(JwtAlgorithm alg) {
  JwtValidation v;
  v.algorithms = {alg};
  return v;
}

std::optional<DecodedJwt> jwt_decode(std::string_view token, const JwtKey& key, const JwtValidation& validation,
                                     std::int64_t now) {
  if (token.size() > kMaxTokenBytes) return std::nullopt;
  // Split from the right: the last dot ends the signed message, the one before it ends the header.
  // In a token of four parts the header text would keep a dot, which is not a base64url character.
  const std::size_t last = token.rfind('.');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view message = token.substr(0, last), signature = token.substr(last + 1);
  const std::size_t first = message.rfind('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto header_json = decoded_text(message.substr(0, first));
  if (!header_json) return std::nullopt;
  auto header = read_header(*header_json);
  if (!header) return std::nullopt;
  const auto alg = jwt_algorithm_from_name(header->alg);
  if (!alg) return std::nullopt;
  if (validation.validate_signature) {
    // The algorithm is the token's own word, so it must be on the caller's list before it selects
    // how the key is used. With signature checking off, neither the list nor the key is consulted.
    if (std::ranges::find(validation.algorithms, *alg) == validation.algorithms.end()) return std::nullopt;
    const auto sig = util::base64_decode(signature, util::Base64::UrlNoPad);
    if (!sig || !signature_ok(*alg, key, message, *sig)) return std::nullopt;
  }
  const auto payload = decoded_text(message.substr(first + 1));
  if (!payload) return std::nullopt;
  auto claims = claims_deserialize(*payload);
  if (!claims) return std::nullopt;
  // "exp" is always required, as a count of seconds.
  if (!claims->exp || *claims->exp < 0) return std::nullopt;
  // The bounds themselves pass. With `now` 1000 and leeway 60, an "exp" of 940 is accepted and 939
  // refused; an "nbf" of 1060 is accepted and 1061 refused.
  if (validation.validate_exp && *claims->exp < now - validation.leeway) return std::nullopt;
  if (validation.validate_nbf && claims->nbf && *claims->nbf > now + validation.leeway) return std::nullopt;
  return DecodedJwt{std::move(*header), std::move(*claims)};
}

// The header text is signed as given and not compared with `alg`, so the caller must name the same
// algorithm in it, or jwt_decode will check the signature by another one.
std::optional<std::string> jwt_sign(JwtAlgorithm alg, std::string_view header_json, std::string_view payload_json,
                                    const JwtKey& key) {
  std::string token = util::base64_encode(header_json, util::Base64::UrlNoPad) + "." +
                      util::base64_encode(payload_json, util::Base64::UrlNoPad);
  std::vector<std::uint8_t> sig;
  if (scheme_of(alg) == JwtScheme::Hmac) {
    if (key.pkey() != nullptr) return std::nullopt;
    auto mac = hmac_of(alg, key.secret(), token);
    if (!mac) return std::nullopt;
    sig = std::move(*mac);
  } else {
    if (!key_fits(alg, key.pkey())) return std::nullopt;
    MdCtx ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, jwt_digest(alg), nullptr, key.pkey()) != 1) return std::nullopt;
    if (!set_pss(alg, pctx)) return std::nullopt;
    std::size_t len = 0;
    const auto* msg = reinterpret_cast<const unsigned char*>(token.data());
    // The first call, with no buffer, only asks for the largest size; the second signs and sets
    // `len` to the bytes written. A DER signature varies in length, at most 72 bytes for ES256,
    // hence the second resize.
    if (EVP_DigestSign(ctx.get(), nullptr, &len, msg, token.size()) != 1) return std::nullopt;
    sig.resize(len);
    if (EVP_DigestSign(ctx.get(), sig.data(), &len, msg, token.size()) != 1) return std::nullopt;
    sig.resize(len);
    if (scheme_of(alg) == JwtScheme::Ecdsa) {
      auto raw = ecdsa_der_to_raw(alg, sig);
      if (!raw) return std::nullopt;
      sig = std::move(*raw);
    }
  }
  token += "." + util::base64_encode(std::span<const std::uint8_t>(sig), util::Base64::UrlNoPad);
  return token;
}

}  // namespace tolvane::iam
