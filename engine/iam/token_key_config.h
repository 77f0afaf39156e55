// The key and the checks a token must pass under a token definition (or a user's or scope's own
// HS512 secret): the algorithm of the definition and nothing else, a verified signature, "exp"
// required and checked with 60 seconds of leeway, "nbf" not checked.
//
//   HS256/384/512: the key text's bytes are the secret (any text, the empty one too)
//   RS*, PS*: an RSA public key in PEM     ES256/384/512: an EC public key in PEM on P-256/384/521
//   EdDSA: an Ed25519 public key in PEM
// A key text that is not the PEM the algorithm needs is InvalidAuth. Pure; any thread.
#pragma once

#include <string>
#include <utility>

#include "engine/err/result.h"
#include "engine/iam/jwt.h"
#include "engine/sql/ast/algorithm.h"

namespace tolvane::iam {

Result<std::pair<JwtKey, JwtValidation>> token_key_config(sql::Algorithm alg, std::string code);

}  // namespace tolvane::iam
