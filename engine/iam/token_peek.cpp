/*
 * Holds the key and settings for reading a token unchecked, each a function-local static returned
 * by reference.
 */
#include "engine/iam/token_peek.h"

namespace tolvane::iam {

const TokenPeekKey& token_peek_key() {
  static const TokenPeekKey key{};
  return key;
}

const TokenPeekValidation& token_peek_validation() {
  // Filling a local copy inside the lambda lets the shared object itself be const.
  static const TokenPeekValidation validation = [] {
    TokenPeekValidation v;
    v.algorithm = "HS256";
    v.validate_signature = false;
    v.validate_exp = false;
    v.validate_nbf = false;
    return v;
  }();
  return validation;
}

}  // namespace tolvane::iam
