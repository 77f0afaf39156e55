#include "engine/iam/types/argon2_password.h"

#include <argon2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/util/constant_time.h"
#include "engine/util/encoding.h"
#include "engine/util/random.h"

namespace tolvane::iam {
namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;

std::atomic<std::uint64_t> working_memory_kib{0};

// The working memory every hash on this thread runs in while an Argon2WorkingMemory lives.
struct SharedArea {
  std::uint8_t* memory = nullptr;
  std::size_t bytes = 0;
};
thread_local SharedArea t_shared_area;

// The mapping for `bytes` of working memory: the memory rounded up to whole huge pages, and one
// more, so that the working memory can start on the first 2 MiB boundary past the mapping's start.
std::size_t argon2_mapped_length(std::size_t bytes) {
  return ((bytes + kHugePage - 1) & ~(kHugePage - 1)) + kHugePage;
}

// Mapped per hash and unmapped at once: from the heap, the freed block stays in the arena of the
// thread that ran the hash, and each hash on another thread kept another 19 MiB for good. The
// working memory starts on a 2 MiB boundary and asks the kernel for huge pages: the hash writes
// every byte of it, and 4 KiB pages took about 4 900 page faults a hash (a sign-in waits for one).
// A kernel without huge pages on request refuses the advice, and the pages are small as before.
// The mapping's own start is kept in the word just before the working memory, which lies in the
// mapping (the boundary is past its start, so at least a page of it comes first).
std::uint8_t* argon2_mapped(std::size_t bytes) {
  const std::size_t length = argon2_mapped_length(bytes);
  void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(at) + kHugePage) & ~(kHugePage - 1);
  (void)::madvise(reinterpret_cast<void*>(start), length - (start - reinterpret_cast<std::uintptr_t>(at)),
                  MADV_HUGEPAGE);
  std::memcpy(reinterpret_cast<void*>(start - sizeof at), &at, sizeof at);
  working_memory_kib.fetch_add(bytes / 1024, std::memory_order_relaxed);
  return reinterpret_cast<std::uint8_t*>(start);
}

void argon2_unmapped(std::uint8_t* memory, std::size_t bytes) {
  void* at = nullptr;
  std::memcpy(&at, memory - sizeof at, sizeof at);
  ::munmap(at, argon2_mapped_length(bytes));
}

thread_local std::uint64_t argon2_thread_work = 0;

// A hash's working memory: the thread's shared area where one lives and holds it, else its own.
int argon2_map_memory(std::uint8_t** memory, std::size_t bytes) {
  if (t_shared_area.memory != nullptr && bytes <= t_shared_area.bytes) {
    *memory = t_shared_area.memory;
    return ARGON2_OK;
  }
  *memory = argon2_mapped(bytes);
  return *memory == nullptr ? ARGON2_MEMORY_ALLOCATION_ERROR : ARGON2_OK;
}

void argon2_unmap_memory(std::uint8_t* memory, std::size_t bytes) {
  if (memory == t_shared_area.memory) return;
  argon2_unmapped(memory, bytes);
}

argon2_type argon2_library_type(Argon2Variant v) {
  switch (v) {
    case Argon2Variant::kD: return Argon2_d;
    case Argon2Variant::kI: return Argon2_i;
    case Argon2Variant::kId: break;
  }
  return Argon2_id;
}

// The parameters of a stored string by the engine's rules; nothing when one is unknown or
// unreadable.
std::optional<Argon2Params> argon2_engine_params(const PhcString& phc) {
  Argon2Params in;
  const auto variant = argon2_variant(phc.id);
  if (!variant) return std::nullopt;
  in.variant = *variant;
  // A string without a version is of the first published version.
  in.version = phc.version.value_or(kArgon2Version10);
  if (in.version != kArgon2Version10 && in.version != kArgon2Version13) return std::nullopt;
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

Argon2WorkingMemory::Argon2WorkingMemory(std::uint32_t kib) {
  if (t_shared_area.memory != nullptr) return;  // an outer one serves
  const std::size_t bytes = std::size_t{kib} * 1024;
  std::uint8_t* memory = argon2_mapped(bytes);
  if (memory == nullptr) return;  // each hash maps its own, as without one
  // Left as mapped, not written: the first hash writes every block of its memory before it reads
  // one, and a page is made on its first write, so the hashes that follow meet the pages the first
  // made and nothing is written twice. Zeroing it first cost a sign-in one more pass over it.
  t_shared_area = SharedArea{memory, bytes};
  owner_ = true;
}

Argon2WorkingMemory::~Argon2WorkingMemory() {
  if (!owner_) return;
  const SharedArea area = std::exchange(t_shared_area, SharedArea{});
  argon2_unmapped(area.memory, area.bytes);
}

std::uint64_t argon2_working_memory_kib() { return working_memory_kib.load(std::memory_order_relaxed); }

std::uint64_t argon2_shared_memory_resident_kib() {
  const SharedArea area = t_shared_area;
  if (area.memory == nullptr) return 0;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((area.bytes + page - 1) / page);
  if (::mincore(area.memory, area.bytes, resident.data()) != 0) return 0;
  const auto pages = static_cast<std::uint64_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }));
  return pages * page / 1024;
}

std::optional<Argon2Variant> argon2_variant(std::string_view phc_id) {
  if (phc_id == "argon2d") return Argon2Variant::kD;
  if (phc_id == "argon2i") return Argon2Variant::kI;
  if (phc_id == "argon2id") return Argon2Variant::kId;
  return std::nullopt;
}

std::expected<void, std::string> argon2_hash_into(const Argon2Params& params, std::string_view password,
                                                  std::span<const std::uint8_t> salt, std::span<std::uint8_t> out) {
  auto refused = [](int rc) { return std::unexpected(std::string(argon2_error_message(rc))); };
  // Lengths beyond 32 bits would be cut short below: refused as the library refuses them.
  if (out.size() > ARGON2_MAX_OUTLEN) return refused(ARGON2_OUTPUT_TOO_LONG);
  if (password.size() > ARGON2_MAX_PWD_LENGTH) return refused(ARGON2_PWD_TOO_LONG);
  if (salt.size() > ARGON2_MAX_SALT_LENGTH) return refused(ARGON2_SALT_TOO_LONG);
  if (params.data.size() > ARGON2_MAX_AD_LENGTH) return refused(ARGON2_AD_TOO_LONG);
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  // Read only: the flags below never ask the library to wipe the inputs.
  ctx.pwd = password.empty() ? nullptr : reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
  ctx.pwdlen = static_cast<std::uint32_t>(password.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.ad = params.data.empty() ? nullptr : const_cast<std::uint8_t*>(params.data.data());
  ctx.adlen = static_cast<std::uint32_t>(params.data.size());
  ctx.t_cost = params.t;
  ctx.m_cost = params.m;
  ctx.lanes = params.p;
  ctx.threads = 1;  // the lanes run on the calling thread
  ctx.version = params.version;
  ctx.allocate_cbk = argon2_map_memory;
  ctx.free_cbk = argon2_unmap_memory;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&ctx, argon2_library_type(params.variant));
  if (rc != ARGON2_OK) return refused(rc);
  argon2_thread_work += std::uint64_t{params.m} * params.t;
  return {};
}

std::expected<std::string, std::string> argon2id_phc(std::string_view password,
                                                     std::optional<std::span<const std::uint8_t>> salt) {
  std::vector<std::uint8_t> salt_bytes =
      salt ? std::vector<std::uint8_t>(salt->begin(), salt->end()) : util::random_bytes(kArgon2SaltLength);
  std::vector<std::uint8_t> hash(kArgon2HashLength);
  const Argon2Params params;
  auto made = argon2_hash_into(params, password, salt_bytes, hash);
  if (!made) return std::unexpected(std::move(made).error());
  PhcString phc{"argon2id",
                params.version,
                {{"m", std::to_string(params.m)}, {"t", std::to_string(params.t)}, {"p", std::to_string(params.p)}},
                std::move(salt_bytes),
                std::move(hash)};
  return phc.to_string();
}

bool argon2_matches(const Argon2Params& params, const PhcString& phc, std::string_view password) {
  if (!phc.salt || !phc.hash || phc.hash->empty()) return false;
  std::vector<std::uint8_t> again(phc.hash->size());
  if (!argon2_hash_into(params, password, *phc.salt, again)) return false;
  return util::constant_time_equal(again, *phc.hash);
}

std::string argon2_generate(std::string_view password) { return argon2id_phc(password).value_or(std::string()); }

namespace {

// The parameters and parts of a string the hasher takes, with the work of checking it.
struct CheckedPhc {
  PhcString phc;
  Argon2Params params;
  Argon2Cost cost;
};

std::optional<CheckedPhc> argon2_checked(std::string_view text) {
  auto phc = parse_phc(text);
  if (!phc || !phc->salt || !phc->hash) return std::nullopt;
  auto in = argon2_engine_params(*phc);
  if (!in) return std::nullopt;
  if (in->p < ARGON2_MIN_LANES || in->p > ARGON2_MAX_LANES || in->t < ARGON2_MIN_TIME) return std::nullopt;
  if (in->m < 2 * ARGON2_SYNC_POINTS * in->p || in->m > ARGON2_MAX_MEMORY) return std::nullopt;
  if (phc->salt->size() < ARGON2_MIN_SALT_LENGTH || phc->salt->size() > ARGON2_MAX_SALT_LENGTH) return std::nullopt;
  if (phc->hash->size() < ARGON2_MIN_OUTLEN || phc->hash->size() > ARGON2_MAX_OUTLEN) return std::nullopt;
  if (in->data.size() > ARGON2_MAX_AD_LENGTH) return std::nullopt;
  const Argon2Cost cost{std::uint64_t{in->m} * in->t, in->m};
  return CheckedPhc{std::move(*phc), std::move(*in), cost};
}

}  // namespace

std::optional<Argon2Cost> argon2_check_cost(std::string_view text) {
  const auto checked = argon2_checked(text);
  if (!checked) return std::nullopt;
  return checked->cost;
}

std::optional<std::uint64_t> argon2_check_work(std::string_view text) {
  const auto cost = argon2_check_cost(text);
  if (!cost) return std::nullopt;
  return cost->work;
}

std::optional<bool> argon2_check_within(std::string_view text, std::string_view password) {
  const auto checked = argon2_checked(text);
  if (!checked || !checked->cost.within_new_hash()) return std::nullopt;
  return argon2_matches(checked->params, checked->phc, password);
}

bool argon2_is_standard(std::string_view text) {
  const auto phc = parse_phc(text);
  if (!phc || phc->id != "argon2id" || phc->version != kArgon2Version13) return false;
  if (!phc->salt || phc->salt->size() != kArgon2SaltLength || !phc->hash || phc->hash->size() != kArgon2HashLength) {
    return false;
  }
  const Argon2Params standard;
  const std::vector<std::pair<std::string, std::string>> params = {
      {"m", std::to_string(standard.m)}, {"t", std::to_string(standard.t)}, {"p", std::to_string(standard.p)}};
  return phc->params == params;
}

std::uint64_t argon2_spend(std::uint64_t work) {
  Argon2Params params;
  // As many passes as the work needs over at most a new hash's memory, the work shared out evenly
  // among them (in whole groups of the hasher's sync points, as it takes memory).
  const std::uint64_t passes = std::max<std::uint64_t>(1, (work + kArgon2MemoryKib - 1) / kArgon2MemoryKib);
  const std::uint64_t memory = work / passes / ARGON2_SYNC_POINTS * ARGON2_SYNC_POINTS;
  params.t = static_cast<std::uint32_t>(passes);
  params.m = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(memory, 2 * ARGON2_SYNC_POINTS, kArgon2MemoryKib));
  static constexpr std::array<std::uint8_t, kArgon2SaltLength> kSalt{'w', 'o', 'r', 'k', '-', 'o', 'n', 'l',
                                                                     'y', '-', 's', 'a', 'l', 't', '-', '0'};
  std::array<std::uint8_t, kArgon2HashLength> out{};
  (void)argon2_hash_into(params, "work done for its cost alone", kSalt, out);
  return std::uint64_t{params.m} * params.t;
}

std::uint64_t argon2_work_for_this_thread() { return argon2_thread_work; }

void argon2_credit_work(std::uint64_t work) { argon2_thread_work += work; }

bool argon2_compare(std::string_view text, std::string_view password) {
  const auto phc = parse_phc(text);
  if (!phc || !phc->salt || !phc->hash) return false;
  const auto in = argon2_engine_params(*phc);
  if (!in) return false;
  if (in->m > kArgon2MaxMemoryKib || in->t > kArgon2MaxPasses || in->p > kArgon2MaxLanes) return false;
  return argon2_matches(*in, *phc, password);
}

}  // namespace tolvane::iam
