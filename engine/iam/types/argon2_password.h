// Argon2 password hashes as PHC strings, for the engine's users and the app's local sign-in alike.
//
// New hashes are Argon2id, version 19, m=19456 KiB, t=2, p=1, a 16-byte salt from the operating
// system's random source and a 32-byte output (a 97-character string). The built-in check
// (argon2_compare) takes Argon2d, Argon2i and Argon2id strings, but refuses before any hashing a
// string that asks for more than m=77824, t=8 or p=4, so a stored hash cannot make a check
// arbitrarily costly; a user's sign-in judges the string by its total work instead
// (argon2_check_within). Other readers of PHC strings read the parameters by their own rules and
// check with argon2_matches.
//
// Every hash maps its working memory itself and unmaps it when done, so the 19 MiB of a hash do
// not stay behind as free heap in the arena of whichever thread ran it.
// Slow by design: callers run these off the threads that serve queries. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/iam/types/phc_string.h"

namespace tolvane::iam {

inline constexpr std::uint32_t kArgon2MaxMemoryKib = 77824;
inline constexpr std::uint32_t kArgon2MaxPasses = 8;
inline constexpr std::uint32_t kArgon2MaxLanes = 4;

inline constexpr std::uint32_t kArgon2Version10 = 0x10;
inline constexpr std::uint32_t kArgon2Version13 = 0x13;
inline constexpr std::uint32_t kArgon2MemoryKib = 19456;
inline constexpr std::uint32_t kArgon2Passes = 2;
inline constexpr std::uint32_t kArgon2Lanes = 1;
inline constexpr std::size_t kArgon2SaltLength = 16;
inline constexpr std::size_t kArgon2HashLength = 32;

enum class Argon2Variant : std::uint8_t { kD, kI, kId };

// The variant a PHC id names ("argon2d", "argon2i", "argon2id").
std::optional<Argon2Variant> argon2_variant(std::string_view phc_id);

// What one hash is computed with.
struct Argon2Params {
  Argon2Variant variant = Argon2Variant::kId;
  std::uint32_t version = kArgon2Version13;
  std::uint32_t m = kArgon2MemoryKib;
  std::uint32_t t = kArgon2Passes;
  std::uint32_t p = kArgon2Lanes;
  std::vector<std::uint8_t> data;  // associated data
  bool operator==(const Argon2Params&) const = default;
};

// The raw hash of `password` with `salt` into `out`, or the hasher's reason for refusing the
// parameters or lengths.
std::expected<void, std::string> argon2_hash_into(const Argon2Params& params, std::string_view password,
                                                  std::span<const std::uint8_t> salt, std::span<std::uint8_t> out);

// The PHC string of an Argon2id hash with the default parameters and the given salt (a fresh one
// from the operating system when none is given).
std::expected<std::string, std::string> argon2id_phc(std::string_view password,
                                                     std::optional<std::span<const std::uint8_t>> salt = std::nullopt);

// Whether `password` hashed with `params` and `phc`'s salt gives `phc`'s hash, compared in
// constant time; false when either is absent or the hasher refuses.
bool argon2_matches(const Argon2Params& params, const PhcString& phc, std::string_view password);

// The PHC string of a fresh hash of the password's bytes; empty only if the hasher fails.
std::string argon2_generate(std::string_view password);

// The work of a hash: its memory in KiB times its passes (the blocks it computes); the lanes
// share the memory and add none. A new hash's is kArgon2Work.
inline constexpr std::uint64_t kArgon2Work = std::uint64_t{kArgon2MemoryKib} * kArgon2Passes;

// What checking a password against a hash costs: the work (memory times passes) and the memory it
// writes, in KiB. A sign-in checks only a hash that asks for no more work than a new hash; its
// memory may be more than a new hash's (up to that work in one pass), as earlier builds stored.
struct Argon2Cost {
  std::uint64_t work = 0;
  std::uint64_t memory_kib = 0;
  bool within_new_hash() const { return work <= kArgon2Work; }
};

// The cost of checking a password against `phc` when the check computes a hash: an Argon2 string
// whose settings, salt and hash the hasher accepts. None for an empty, malformed or refused
// string, whose check answers without hashing. argon2_check_work is its work alone.
std::optional<Argon2Cost> argon2_check_cost(std::string_view phc);
std::optional<std::uint64_t> argon2_check_work(std::string_view phc);

// Whether `password` hashes to `phc`, judged by the cost of the check (the sign-in's rule): nothing
// when the string is not one argon2_check_cost reads or asks for more work than a new hash; else
// whether it matched.
std::optional<bool> argon2_check_within(std::string_view phc, std::string_view password);

// While one lives, every hash this thread computes that fits in its memory runs in one working
// memory, mapped once and written only by the hashes: a sign-in's check of a stored hash and the
// work it lacks then touch the check's own memory (a new hash's at least) and no more, and cost
// the hashes' own work. One made while another lives on the thread leaves that one to serve.
class Argon2WorkingMemory {
 public:
  explicit Argon2WorkingMemory(std::uint32_t kib = kArgon2MemoryKib);
  ~Argon2WorkingMemory();
  Argon2WorkingMemory(const Argon2WorkingMemory&) = delete;
  Argon2WorkingMemory& operator=(const Argon2WorkingMemory&) = delete;

 private:
  bool owner_ = false;
};

// The working memory this process has mapped for hashes, in KiB (tests read it).
std::uint64_t argon2_working_memory_kib();

// How much of the working memory an Argon2WorkingMemory holds for this thread is resident, in
// KiB: what the hashes have written of it so far (tests read it; 0 without one).
std::uint64_t argon2_shared_memory_resident_kib();

// Whether `phc` has the form of every new hash: Argon2id, version 19, the generation settings, a
// 16-byte salt, a 32-byte hash and nothing else.
bool argon2_is_standard(std::string_view phc);

// Computes a hash of `work` (memory times passes: at most a new hash's memory, in as many passes as
// the work needs; at least the hasher's least memory) over a fixed text and drops it: work done for
// its cost alone. Answers the work done.
std::uint64_t argon2_spend(std::uint64_t work);

// The Argon2 work (memory times passes) computed for the calling thread so far: the hashes it ran
// itself, and those another thread ran for it and credited back (argon2_credit_work). A sign-in
// reads it before and after to know the work its own checks did.
std::uint64_t argon2_work_for_this_thread();
void argon2_credit_work(std::uint64_t work);

// Whether `password` hashes to `phc`. Never fails: a malformed, unsupported or too costly string
// is false. A string without a version is of version 16; m, t and p left out are the generation
// settings; keyid and data are read.
bool argon2_compare(std::string_view phc, std::string_view password);

}  // namespace tolvane::iam
