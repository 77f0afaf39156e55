// Issuing a token: its expiry, and the compact signed form header.payload.signature, each part in
// base64url without padding, signed with HMAC-SHA-512 under a definition's code.
//
//   auto exp = token_expiry(scope.session);          // now + 3600 s when there is no duration
//   auto token = encode_token(claims, scope.code);   // "eyJ0eXAiOiJKV1QiLCJhbGciOiJIUzUxMiJ9...."
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/err/result.h"
#include "engine/iam/jwt.h"
#include "engine/iam/token.h"
#include "engine/sql/value/duration.h"

namespace tolvane::iam {

// The header of every token the engine signs.
inline constexpr std::string_view kTokenHeaderJson = R"({"typ":"JWT","alg":"HS512"})";
inline constexpr std::string_view kTokenIssuer = "RereraRE";

// The same header as a record: type "JWT", algorithm HS512, nothing else. Built once, shared.
const JwtHeader& token_header();

// The current UTC time in whole seconds since the Unix epoch, rounded down.
std::int64_t token_clock_now();

// When a token issued now expires: one hour from now without a duration; otherwise now plus the
// duration, InvalidSessionDuration when it exceeds the millisecond range of a signed 64-bit count,
// InvalidSessionExpiration when the sum leaves the date range (years -262143 to 262142).
Result<std::int64_t> token_expiry(const std::optional<sql::Duration>& duration);
// The same, with the current time given (seconds and nanoseconds since the epoch).
Result<std::int64_t> token_expiry_at(const std::optional<sql::Duration>& duration, std::int64_t now_secs,
                                     std::uint32_t now_nanos);

// The claims of a sign-in or sign-up token: issuer, iat and nbf (two readings of the clock), the
// expiry, a fresh v4 jti, and the level's NS, DB and SC (absent ones left out) with ID.
Claims signin_claims(std::int64_t exp, std::optional<std::string> ns, std::optional<std::string> db,
                     std::optional<std::string> sc, std::string id);

// The signed token, or TokenMakingFailed.
Result<std::string> encode_token(const Claims& claims, std::string_view key);

// base64url without padding (exposed for tests and for reading tokens back).
std::string base64url_encode(std::string_view bytes);

}  // namespace tolvane::iam
