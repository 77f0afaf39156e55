// The digest built-ins: crypto::md5, crypto::sha1, crypto::sha256 and crypto::sha512 of a text's
// UTF-8 bytes, as lowercase hexadecimal (OpenSSL's EVP digests). The text argument follows the
// shape: a string, a datetime's RFC 3339 text or a uuid's hyphenated text.
#include <openssl/evp.h>

#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"

namespace tolvane::fnc {
namespace {

Result<sql::Value> hex_digest(std::string_view name, Args args, const EVP_MD* md) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, md, nullptr) != 1) {
    return fail(err::Internal{std::string(name) + ": the digest could not be computed"});
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return sql::Value(sql::Strand{std::move(out)});
}

}  // namespace

Result<sql::Value> crypto_md5(std::string_view name, Args args) { return hex_digest(name, std::move(args), EVP_md5()); }
Result<sql::Value> crypto_sha1(std::string_view name, Args args) {
  return hex_digest(name, std::move(args), EVP_sha1());
}
Result<sql::Value> crypto_sha256(std::string_view name, Args args) {
  return hex_digest(name, std::move(args), EVP_sha256());
}
Result<sql::Value> crypto_sha512(std::string_view name, Args args) {
  return hex_digest(name, std::move(args), EVP_sha512());
}

}  // namespace tolvane::fnc
