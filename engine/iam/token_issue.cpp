/*
 * Computes expiry times and builds signed tokens. A caller gets an expiry from token_expiry, hands
 * it to signin_claims to fill the payload, then gives those claims and a key to encode_token,
 * which joins the encoded header and payload and appends their HMAC. token_expiry only reads the
 * clock; the arithmetic and range checks sit in token_expiry_at, which depends on nothing but its
 * arguments.
 */
#include "engine/iam/token_issue.h"

#include <chrono>
#include <limits>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "engine/dbs/session_expiry.h"
#include "engine/sql/value/uuid_gen.h"

namespace tolvane::iam {
namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so a leap day is the last day of its year. 1970-01-01 becomes year
  // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates toward zero, so 399 is subtracted first for negative years to round down
  // and keep yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The representable instants: from the start of year -262143 to the end of year 262142.
constexpr std::int64_t kFirstSecond = days_from_civil(-262143, 1, 1) * 86400;
constexpr std::int64_t kLastSecond = days_from_civil(262143, 1, 1) * 86400 - 1;

constexpr std::int64_t kMaxMillis = std::numeric_limits<std::int64_t>::max();

}  // namespace

const JwtHeader& token_header() {
  static const JwtHeader kHeader{"HS512", "JWT"};
  return kHeader;
}

std::int64_t token_clock_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // floor, unlike a truncating cast, also rounds down before the epoch: half a second before it
  // gives -1, not 0.
  return std::chrono::floor<std::chrono::seconds>(since).count();
}

Result<std::int64_t> token_expiry_at(const std::optional<sql::Duration>& duration, std::int64_t now_secs,
                                     std::uint32_t now_nanos) {
  if (!duration) return now_secs + dbs::kDefaultSessionSeconds;
  // The duration must fit a signed 64-bit count of milliseconds.
  const std::uint64_t whole = duration->secs;
  const std::uint64_t max_secs = static_cast<std::uint64_t>(kMaxMillis / 1000);
  const std::uint32_t max_nanos_at_max = static_cast<std::uint32_t>(kMaxMillis % 1000) * 1'000'000;
  // Compared before multiplying, so the product below cannot overflow: 9223372036854775 s with
  // 807000000 ns is exactly the largest count, and one nanosecond more is refused.
  if (whole > max_secs || (whole == max_secs && duration->nanos > max_nanos_at_max)) {
    return fail(err::InvalidSessionDuration{});
  }
  // The span counts whole milliseconds; the sum is checked against the date range.
  const auto millis = static_cast<std::int64_t>(whole) * 1000 + duration->nanos / 1'000'000;
  // Dropping the part below a millisecond turns 1 s 999999999 ns into 1999 ms, so 1 s and
  // 999000000 ns.
  const std::int64_t span_secs = millis / 1000;
  const std::uint32_t span_nanos = static_cast<std::uint32_t>(millis % 1000) * 1'000'000;
  std::int64_t secs = now_secs + span_secs;  // cannot overflow: both are far inside the range
  // Carries a full second out of the two fractions; with now_nanos below 1000000000 their sum fits
  // 32 bits.
  if (now_nanos + span_nanos >= 1'000'000'000u) ++secs;
  if (secs < kFirstSecond || secs > kLastSecond) return fail(err::InvalidSessionExpiration{});
  return secs;
}

Result<std::int64_t> token_expiry(const std::optional<sql::Duration>& duration) {
  // One reading supplies both parts, so they describe the same instant; the floor keeps the
  // nanoseconds from being negative.
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  return token_expiry_at(duration, secs.count(), static_cast<std::uint32_t>(nanos));
}

std::string base64url_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Goes through unsigned char because a plain char may be signed, and a byte above 127 would then
  // spread its sign bits over the group.
  auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  // One left-over byte gives two characters and two give three, with the missing bits zero: "M"
  // becomes "TQ".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const unsigned n = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    if (rest == 2) out += kAlphabet[n >> 6 & 63];
  }
  return out;
}

Claims signin_claims(std::int64_t exp, std::optional<std::string> ns, std::optional<std::string> db,
                     std::optional<std::string> sc, std::string id) {
  Claims claims;
  claims.iss = std::string(kTokenIssuer);
  claims.iat = token_clock_now();
  claims.nbf = token_clock_now();
  claims.exp = exp;
  claims.jti = sql::uuid_text(sql::uuid_v4());
  claims.ns = std::move(ns);
  claims.db = std::move(db);
  claims.sc = std::move(sc);
  claims.id = std::move(id);
  return claims;
}

Result<std::string> encode_token(const Claims& claims, std::string_view key) {
  std::string token = base64url_encode(kTokenHeaderJson);
  token += '.';
  token += base64url_encode(claims_serialize(claims));
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  static constexpr char kNoKey[] = "";
  // An empty view may carry a null pointer, so HMAC gets a valid address with length zero instead.
  const char* key_bytes = key.empty() ? kNoKey : key.data();
  // Signs header, dot and payload as they stand, so the second dot must be added only afterwards.
  const unsigned char* signed_ok =
      HMAC(EVP_sha512(), key_bytes, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(token.data()),
           token.size(), mac, &mac_len);
  if (signed_ok == nullptr || mac_len != 64) return fail(err::TokenMakingFailed{});
  token += '.';
  token += base64url_encode(std::string_view(reinterpret_cast<const char*>(mac), mac_len));
  return token;
}

}  // namespace tolvane::iam
