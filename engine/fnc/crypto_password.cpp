// The password built-ins crypto::{argon2,bcrypt,pbkdf2,scrypt}::{generate,compare}. The arguments
// are decoded on the caller's thread, so a wrong call fails before any work is queued; the hashing
// itself runs on the CPU executor while the query waits for it. A compare never fails: the stored
// hash comes first, and whatever is wrong with it gives false.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/fnc/bcrypt_password.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/pbkdf2_password.h"
#include "engine/fnc/scrypt_password.h"
#include "engine/iam/types/argon2_password.h"
#include "engine/rt/cpu_executor.h"

namespace tolvane::fnc {
namespace {

using PasswordGenerate = std::string (*)(std::string_view);
using PasswordCompare = bool (*)(std::string_view, std::string_view);

// The Argon2 work the hash did on the executor is credited to the waiting thread, whose sign-in
// counts it (iam::argon2_work_for_this_thread).
template <class Work>
auto password_on_cpu(std::string_view name, Work work) -> Result<std::invoke_result_t<Work&>> {
  auto done = rt::spawn_cpu_task([work = std::move(work)]() mutable {
                const std::uint64_t before = iam::argon2_work_for_this_thread();
                auto out = work();
                return std::pair{std::move(out), iam::argon2_work_for_this_thread() - before};
              }).wait();
  if (!done) return fail(err::Internal{fmt::format("{}: {}", name, done.error().text)});
  iam::argon2_credit_work(done->second);
  return std::move(done->first);
}

Result<sql::Value> password_generate(std::string_view name, Args args, PasswordGenerate hasher) {
  auto [password] = TRY(decode_args<arg::Text>(name, std::move(args)));
  std::string hash = TRY(password_on_cpu(name, [hasher, password = std::move(password)] { return hasher(password); }));
  // The hashers only fail when the system's crypto library does; never hand out an empty hash.
  if (hash.empty()) return fail(err::Internal{fmt::format("{}: the password could not be hashed", name)});
  return sql::Value(sql::Strand{std::move(hash)});
}

Result<sql::Value> password_compare(std::string_view name, Args args, PasswordCompare checker) {
  auto [hash, password] = TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  const bool same = TRY(password_on_cpu(
      name, [checker, hash = std::move(hash), password = std::move(password)] { return checker(hash, password); }));
  return sql::Value(same);
}

}  // namespace

Result<sql::Value> crypto_argon2_compare(std::string_view name, Args args) {
  return password_compare(name, std::move(args), iam::argon2_compare);
}
Result<sql::Value> crypto_argon2_generate(std::string_view name, Args args) {
  return password_generate(name, std::move(args), iam::argon2_generate);
}
Result<sql::Value> crypto_bcrypt_compare(std::string_view name, Args args) {
  return password_compare(name, std::move(args), bcrypt_compare);
}
Result<sql::Value> crypto_bcrypt_generate(std::string_view name, Args args) {
  return password_generate(name, std::move(args), bcrypt_generate);
}
Result<sql::Value> crypto_pbkdf2_compare(std::string_view name, Args args) {
  return password_compare(name, std::move(args), pbkdf2_compare);
}
Result<sql::Value> crypto_pbkdf2_generate(std::string_view name, Args args) {
  return password_generate(name, std::move(args), pbkdf2_generate);
}
Result<sql::Value> crypto_scrypt_compare(std::string_view name, Args args) {
  return password_compare(name, std::move(args), scrypt_compare);
}
Result<sql::Value> crypto_scrypt_generate(std::string_view name, Args args) {
  return password_generate(name, std::move(args), scrypt_generate);
}

}  // namespace tolvane::fnc
