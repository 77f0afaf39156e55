// The fixed inputs of the first, unverified reading of a token: the verifier reads a token's
// header and claims with them before it knows which key the token must be checked against, then
// picks the real key from those claims and decodes the token again with every check on. Nothing
// read this way is trusted.
//
// Both are built once on first use under a one-time guard and then shared read-only by every
// thread. The wrapper of the token library maps them onto the library's own records; every
// setting not named here keeps the library's default for HS256.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvane::iam {

// An HMAC decoding key.
struct TokenPeekKey {
  std::vector<std::uint8_t> secret;  // empty: zero bytes
};

struct TokenPeekValidation {
  std::string_view algorithm = "HS256";
  bool validate_signature = false;
  bool validate_exp = false;
  bool validate_nbf = false;
};

const TokenPeekKey& token_peek_key();
const TokenPeekValidation& token_peek_validation();

}  // namespace tolvane::iam
