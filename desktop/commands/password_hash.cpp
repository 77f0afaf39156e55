#include "desktop/commands/password_hash.h"

#include <argon2.h>
#include <sys/mman.h>

#include <array>
#include <charconv>
#include <limits>

#include "engine/util/encoding.h"
#include "engine/util/random.h"

namespace tolvane::desktop::commands {
namespace {

constexpr std::size_t kMaxIdLength = 32;
constexpr std::uint32_t kVersion10 = 0x10;
constexpr std::uint32_t kVersion13 = 0x13;

bool is_id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool is_value_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '+' ||
         c == '.' || c == '-';
}
bool is_b64_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '+';
}

template <class Pred>
bool all_of(std::string_view s, Pred p) {
  for (char c : s)
    if (!p(c)) return false;
  return true;
}

bool is_id(std::string_view s) { return !s.empty() && s.size() <= kMaxIdLength && all_of(s, is_id_char); }

std::optional<std::uint32_t> parse_decimal(std::string_view s) {
  if (s.empty() || !all_of(s, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// The hash's working memory (19 MiB at our costs) is mapped for each hash and unmapped at once.
// From the heap, the freed block stays in the arena of whichever worker thread ran the hash, so
// each sign-in that lands on another worker kept another 19 MiB for good.
int map_hash_memory(std::uint8_t** memory, std::size_t bytes) {
  void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return ARGON2_MEMORY_ALLOCATION_ERROR;
  *memory = static_cast<std::uint8_t*>(at);
  return ARGON2_OK;
}

void unmap_hash_memory(std::uint8_t* memory, std::size_t bytes) { ::munmap(memory, bytes); }

int argon2_mapped(std::uint32_t t_cost, std::uint32_t m_cost, std::uint32_t lanes, std::string_view password,
                  std::span<const std::uint8_t> salt, std::span<std::uint8_t> out, argon2_type type,
                  std::uint32_t version) {
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  // Read only: the flags below never ask the library to wipe the inputs.
  ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
  ctx.pwdlen = static_cast<std::uint32_t>(password.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = t_cost;
  ctx.m_cost = m_cost;
  ctx.lanes = lanes;
  ctx.threads = lanes;
  ctx.version = version;
  ctx.allocate_cbk = map_hash_memory;
  ctx.free_cbk = unmap_hash_memory;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  // Lengths beyond 32 bits would be cut short above: refused as the library refuses them.
  if (out.size() > ARGON2_MAX_OUTLEN) return ARGON2_OUTPUT_TOO_LONG;
  if (password.size() > ARGON2_MAX_PWD_LENGTH) return ARGON2_PWD_TOO_LONG;
  if (salt.size() > ARGON2_MAX_SALT_LENGTH) return ARGON2_SALT_TOO_LONG;
  return argon2_ctx(&ctx, type);
}

std::unexpected<std::string> malformed(std::string_view why) {
  return std::unexpected(std::string("not a PHC string: ") + std::string(why));
}

std::optional<argon2_type> argon_type(std::string_view algorithm) {
  if (algorithm == "argon2d") return Argon2_d;
  if (algorithm == "argon2i") return Argon2_i;
  if (algorithm == "argon2id") return Argon2_id;
  return std::nullopt;
}

bool equal_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::expected<PhcString, std::string> parse_phc(std::string_view text) {
  if (text.empty() || text.front() != '$') return malformed("it does not start with $");
  auto fields = split(text.substr(1), '$');
  std::size_t at = 0;
  PhcString out;
  if (!is_id(fields[at])) return malformed("bad algorithm identifier");
  out.algorithm = std::string(fields[at++]);
  if (at < fields.size() && fields[at].starts_with("v=") && fields[at].find(',') == std::string_view::npos) {
    auto v = parse_decimal(fields[at].substr(2));
    if (!v) return malformed("bad version");
    out.version = *v;
    ++at;
  }
  if (at < fields.size() && fields[at].find('=') != std::string_view::npos) {
    for (std::string_view pair : split(fields[at], ',')) {
      auto eq = pair.find('=');
      if (eq == std::string_view::npos) return malformed("parameter without a value");
      std::string_view name = pair.substr(0, eq);
      std::string_view value = pair.substr(eq + 1);
      if (!is_id(name)) return malformed("bad parameter name");
      if (value.empty() || !all_of(value, is_value_char)) return malformed("bad parameter value");
      out.params.emplace_back(std::string(name), std::string(value));
    }
    ++at;
  }
  if (at < fields.size()) {
    if (fields[at].empty() || !all_of(fields[at], is_value_char)) return malformed("bad salt");
    out.salt = std::string(fields[at++]);
  }
  if (at < fields.size()) {
    if (fields[at].empty() || !all_of(fields[at], is_b64_char)) return malformed("bad hash");
    out.hash = std::string(fields[at++]);
  }
  if (at < fields.size()) return malformed("too many fields");
  return out;
}

std::expected<std::string, std::string> hash_password_with_salt(std::string_view password,
                                                                std::span<const std::uint8_t> salt) {
  std::array<std::uint8_t, kHashBytes> hash{};
  int rc = argon2_mapped(kArgonPasses, kArgonMemoryKib, kArgonLanes, password, salt, hash, Argon2_id,
                         ARGON2_VERSION_13);
  if (rc != ARGON2_OK) return std::unexpected(std::string("password hashing failed: ") + argon2_error_message(rc));
  std::string out = "$argon2id$v=" + std::to_string(kVersion13) + "$m=" + std::to_string(kArgonMemoryKib) +
                    ",t=" + std::to_string(kArgonPasses) + ",p=" + std::to_string(kArgonLanes) + "$";
  out += util::base64_encode(salt, util::Base64::StandardNoPad);
  out += "$";
  out += util::base64_encode(std::span<const std::uint8_t>(hash), util::Base64::StandardNoPad);
  return out;
}

std::expected<std::string, std::string> hash_password(std::string_view password) {
  std::array<std::uint8_t, kSaltBytes> salt{};
  util::random_fill(salt);
  return hash_password_with_salt(password, salt);
}

bool verify_password(const PhcString& phc, std::string_view password) {
  auto type = argon_type(phc.algorithm);
  if (!type) return false;
  std::uint32_t version = phc.version.value_or(kVersion13);
  if (version != kVersion10 && version != kVersion13) return false;
  std::optional<std::uint32_t> m, t, p;
  for (const auto& [name, value] : phc.params) {
    std::optional<std::uint32_t>* slot = name == "m" ? &m : name == "t" ? &t : name == "p" ? &p : nullptr;
    if (slot == nullptr || slot->has_value()) return false;
    *slot = parse_decimal(value);
    if (!*slot) return false;
  }
  if (!m || !t || !p || !phc.salt || !phc.hash) return false;
  auto salt = util::base64_decode(*phc.salt, util::Base64::StandardNoPad);
  auto expected = util::base64_decode(*phc.hash, util::Base64::StandardNoPad);
  if (!salt || !expected || expected->empty()) return false;
  std::vector<std::uint8_t> actual(expected->size());
  // libargon2 refuses out-of-range costs, lengths and lanes with an error code.
  int rc = argon2_mapped(*t, *m, *p, password, *salt, actual, *type, version);
  if (rc != ARGON2_OK) return false;
  return equal_constant_time(actual, *expected);
}

}  // namespace tolvane::desktop::commands
