#include "engine/iam/credentials.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/iam/types/argon2_password.h"
#include "engine/iam/user.h"
#include "engine/key/field_table.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/transaction.h"
#include "engine/util/log.h"

namespace tolvane::iam {
namespace {

constexpr std::string_view kCredsLog = "tolvane::iam::signin";

// The read of one level: a missing user or a failed read says nothing to the caller.
template <class K, class... S>
Result<sql::DefineUserStatement> stored_user_at(dbs::Datastore& ds, std::string_view where, const S&... names) {
  kvs::Transaction tx = TRY(ds.transaction(false));
  auto user = kvs::catalogue::get<K>(tx, names...);
  if (!user) {
    log::trace(kCredsLog, "Error while authenticating to {}: {}", where, user.error().to_string());
    return fail(err::InvalidAuth{});
  }
  return std::move(*user);
}

std::atomic<std::uint64_t> unknown_user_checks_made{0};
std::atomic<std::uint64_t> password_hash_calls_made{0};
std::atomic<std::uint64_t> password_hash_work_done{0};

void count_hash(std::uint64_t work) {
  password_hash_calls_made.fetch_add(1, std::memory_order_relaxed);
  password_hash_work_done.fetch_add(work, std::memory_order_relaxed);
}

// One hash of `pass` against the stand-in; its outcome is not looked at.
void stand_in_check(std::string_view pass) {
  (void)argon2_compare(unknown_user_hash(), pass);
  unknown_user_checks_made.fetch_add(1, std::memory_order_relaxed);
  count_hash(kArgon2Work);
}

// A user's stored hash of other settings than a new one's is made anew from the password that
// matched it, so its next sign-in costs what every other one does. Only the definition that was
// checked is changed (one redefined meanwhile stays as it is), and a write that fails leaves it as
// it was: the sign-in stands either way.
template <class K, class... S>
void renew_stored_hash(dbs::Datastore& ds, const sql::DefineUserStatement& checked, std::string_view pass,
                       const S&... names) {
  if (argon2_is_standard(checked.hash)) return;
  std::string fresh = argon2_generate(pass);
  count_hash(kArgon2Work);
  if (fresh.empty()) return;
  auto tx = ds.transaction(true);
  if (!tx) {
    log::warn(kCredsLog, "A user's password hash was not renewed at sign-in: {}", tx.error().to_string());
    return;
  }
  const Result<void> done = [&]() -> Result<void> {
    auto now = kvs::catalogue::get<K>(*tx, names...);
    if (!now || now->hash != checked.hash) return tx->cancel();
    sql::DefineUserStatement renewed = std::move(*now);
    renewed.hash = std::move(fresh);
    const kvs::Key key = TRY(key::with_names<typename K::KeyKind>(names...).encode());
    const kvs::Val bytes = TRY(kvs::definition_to_bytes(renewed));
    TRY(tx->set(key, bytes));
    return tx->commit();
  }();
  if (!done) {
    if (!tx->is_done()) (void)tx->cancel();
    log::warn(kCredsLog, "A user's password hash was not renewed at sign-in: {}", done.error().to_string());
  }
}

// One level's check of `pass`, at the work of one new hash whatever is stored: a user that cannot
// be read is checked against the stand-in hash, so a name found nowhere costs what a wrong
// password does; a user that matches has its hash renewed to a new hash's settings.
template <class K, class... S>
Result<sql::DefineUserStatement> level_checked(dbs::Datastore& ds, std::string_view where, std::string_view pass,
                                               const S&... names) {
  Result<sql::DefineUserStatement> user = stored_user_at<K>(ds, where, names...);
  if (!user) {
    if (user.error().is<err::InvalidAuth>()) stand_in_check(pass);
    return user;
  }
  TRY(verify_pass(pass, user->hash));
  renew_stored_hash<K>(ds, *user, pass, names...);
  return user;
}

}  // namespace

const std::string& unknown_user_hash() {
  // Made once, with the parameters of every new hash, so checking it costs what checking a stored
  // one does.
  static const std::string hash = [] {
    static constexpr std::array<std::uint8_t, kArgon2SaltLength> kSalt{'u', 'n', 'k', 'n', 'o', 'w', 'n', '-',
                                                                       'u', 's', 'e', 'r', '-', 's', 'a', 'l'};
    return argon2id_phc("no user has this password", std::span<const std::uint8_t>(kSalt)).value_or(std::string());
  }();
  return hash;
}

std::uint64_t unknown_user_checks() { return unknown_user_checks_made.load(std::memory_order_relaxed); }

std::uint64_t password_hash_calls() { return password_hash_calls_made.load(std::memory_order_relaxed); }

std::uint64_t password_hash_work() { return password_hash_work_done.load(std::memory_order_relaxed); }

void spend_to_one_hash(std::uint64_t done) {
  if (done >= kArgon2Work) return;
  if (done == 0) {
    stand_in_check("no record has this password");
    return;
  }
  count_hash(argon2_spend(kArgon2Work - done));
}

Result<void> verify_pass(std::string_view pass, std::string_view hash) {
  // A stored hash is judged by its total work (memory times passes): one whose check would ask for
  // more than a new hash's, or that would answer without hashing (empty, malformed, refused
  // settings), is not checked; a check against the stand-in takes its place, so its refusal costs
  // what every other one does.
  const std::optional<Argon2Cost> cost = argon2_check_cost(hash);
  if (!cost || !cost->within_new_hash()) {
    stand_in_check(pass);
    return fail(err::InvalidPass{});
  }
  // The check and the work it lacks run in one working memory, written once: the check's own
  // memory, or a new hash's where the check asks for less, so the work a cheaper hash lacks adds
  // no memory of its own.
  const Argon2WorkingMemory memory(
      static_cast<std::uint32_t>(std::max<std::uint64_t>(kArgon2MemoryKib, cost->memory_kib)));
  const bool matched = argon2_check_within(hash, pass).value_or(false);
  count_hash(cost->work);
  // A cheaper one is followed by the work it lacks, so its answer comes no sooner than a new
  // hash's would: a wrong password costs the same work whatever is stored.
  if (cost->work < kArgon2Work) count_hash(argon2_spend(kArgon2Work - cost->work));
  if (!matched) return fail(err::InvalidPass{});
  return {};
}

Result<sql::DefineUserStatement> verify_root_creds(dbs::Datastore& ds, std::string_view user, std::string_view pass) {
  return level_checked<kvs::def::RootUser>(ds, "root", pass, user);
}

Result<sql::DefineUserStatement> verify_ns_creds(dbs::Datastore& ds, std::string_view ns, std::string_view user,
                                                 std::string_view pass) {
  return level_checked<kvs::def::NamespaceUser>(ds, fmt::format("namespace `{}`", ns), pass, ns, user);
}

Result<sql::DefineUserStatement> verify_db_creds(dbs::Datastore& ds, std::string_view ns, std::string_view db,
                                                 std::string_view user, std::string_view pass) {
  return level_checked<kvs::def::DatabaseUser>(ds, fmt::format("database `{}/{}`", ns, db), pass, ns, db, user);
}

Result<std::pair<Auth, sql::DefineUserStatement>> verify_creds(dbs::Datastore& ds, std::string_view user,
                                                               std::string_view pass,
                                                               std::optional<std::string_view> ns,
                                                               std::optional<std::string_view> db) {
  if (user.empty() || pass.empty()) return fail(err::InvalidAuth{});
  // Each level in turn, root, the namespace, the database, until one accepts the name and the
  // password: a root user of the same name shadows another level's only where its own password
  // is given. Every level tried costs one new hash's work, whatever it holds.
  if (auto root = verify_root_creds(ds, user, pass)) {
    Auth auth = TRY(auth_for_definition(*root, Level::Root{}));
    return std::pair{std::move(auth), std::move(*root)};
  }
  if (!ns) return fail(err::InvalidAuth{});
  if (auto at_ns = verify_ns_creds(ds, *ns, user, pass)) {
    Auth auth = TRY(auth_for_definition(*at_ns, Level::Namespace{std::string(*ns)}));
    return std::pair{std::move(auth), std::move(*at_ns)};
  }
  if (!db) return fail(err::InvalidAuth{});
  if (auto at_db = verify_db_creds(ds, *ns, *db, user, pass)) {
    Auth auth = TRY(auth_for_definition(*at_db, Level::Database{std::string(*ns), std::string(*db)}));
    return std::pair{std::move(auth), std::move(*at_db)};
  }
  return fail(err::InvalidAuth{});
}

}  // namespace tolvane::iam
