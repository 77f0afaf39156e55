#include "engine/iam/types/argon2_password.h"

#include <argon2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/iam/types/phc_string.h"
#include "engine/util/constant_time.h"
#include "engine/util/encoding.h"
#include "engine/util/random.h"

namespace tolvane::iam {
namespace {

constexpr std::uint32_t kArgon2Passes = 2;
constexpr std::uint32_t kArgon2MemoryKib = 19456;
constexpr std::uint32_t kArgon2Lanes = 1;
constexpr std::size_t kArgon2SaltLength = 16;
constexpr std::size_t kArgon2HashLength = 32;

struct Argon2Input {
  argon2_type type = Argon2_id;
  std::uint32_t version = ARGON2_VERSION_13;
  std::uint32_t m = kArgon2MemoryKib, t = kArgon2Passes, p = kArgon2Lanes;
  std::vector<std::uint8_t> data;  // associated data
};

// The raw hash of `password`, or nothing when the hasher refuses the parameters.
std::optional<std::vector<std::uint8_t>> argon2_raw(const Argon2Input& in, std::string_view password,
                                                    std::vector<std::uint8_t> salt, std::size_t length) {
  std::vector<std::uint8_t> out(length);
  std::vector<std::uint8_t> pwd(password.begin(), password.end());
  std::vector<std::uint8_t> ad = in.data;
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  ctx.pwd = pwd.empty() ? nullptr : pwd.data();
  ctx.pwdlen = static_cast<std::uint32_t>(pwd.size());
  ctx.salt = salt.data();
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.ad = ad.empty() ? nullptr : ad.data();
  ctx.adlen = static_cast<std::uint32_t>(ad.size());
  ctx.t_cost = in.t;
  ctx.m_cost = in.m;
  ctx.lanes = in.p;
  ctx.threads = 1;  // the lanes run on the calling thread
  ctx.version = in.version;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  if (argon2_ctx(&ctx, in.type) != ARGON2_OK) return std::nullopt;
  return out;
}

std::optional<argon2_type> argon2_type_of(std::string_view id) {
  if (id == "argon2d") return Argon2_d;
  if (id == "argon2i") return Argon2_i;
  if (id == "argon2id") return Argon2_id;
  return std::nullopt;
}

// The parameters of a stored string; nothing when one is unknown or unreadable.
std::optional<Argon2Input> argon2_input_of(const PhcString& phc) {
  Argon2Input in;
  const auto type = argon2_type_of(phc.id);
  if (!type) return std::nullopt;
  in.type = *type;
  // A string without a version is of the first published version.
  in.version = phc.version.value_or(ARGON2_VERSION_10);
  if (in.version != ARGON2_VERSION_10 && in.version != ARGON2_VERSION_13) return std::nullopt;
  for (const auto& [name, value] : phc.params) {
    if (name == "m" || name == "t" || name == "p") {
      const auto n = phc_decimal(value);
      if (!n) return std::nullopt;
      (name == "m" ? in.m : name == "t" ? in.t : in.p) = *n;
    } else if (name == "keyid") {
      if (!util::base64_decode(value, util::Base64::StandardNoPad)) return std::nullopt;
    } else if (name == "data") {
      auto data = util::base64_decode(value, util::Base64::StandardNoPad);
      if (!data) return std::nullopt;
      in.data = std::move(*data);
    } else {
      return std::nullopt;
    }
  }
  return in;
}

}  // namespace

std::string argon2_generate(std::string_view password) {
  std::vector<std::uint8_t> salt = util::random_bytes(kArgon2SaltLength);
  auto hash = argon2_raw(Argon2Input{}, password, salt, kArgon2HashLength);
  if (!hash) return {};
  PhcString phc{"argon2id",
                ARGON2_VERSION_13,
                {{"m", std::to_string(kArgon2MemoryKib)},
                 {"t", std::to_string(kArgon2Passes)},
                 {"p", std::to_string(kArgon2Lanes)}},
                std::move(salt),
                std::move(*hash)};
  return phc.to_string();
}

bool argon2_compare(std::string_view text, std::string_view password) {
  const auto phc = parse_phc(text);
  if (!phc || !phc->salt || !phc->hash) return false;
  const auto in = argon2_input_of(*phc);
  if (!in) return false;
  if (in->m > kArgon2MaxMemoryKib || in->t > kArgon2MaxPasses || in->p > kArgon2MaxLanes) return false;
  const auto again = argon2_raw(*in, password, *phc->salt, phc->hash->size());
  return again && util::constant_time_equal(*again, *phc->hash);
}

}  // namespace tolvane::iam
