#include "engine/iam/credentials.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/iam/types/argon2_password.h"
#include "engine/iam/user.h"
#include "engine/kvs/catalogue.h"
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
std::atomic<std::uint64_t> full_password_checks_made{0};

// One hash of `pass` against the stand-in; its outcome is not looked at.
void stand_in_check(std::string_view pass) {
  (void)argon2_compare(unknown_user_hash(), pass);
  unknown_user_checks_made.fetch_add(1, std::memory_order_relaxed);
  full_password_checks_made.fetch_add(1, std::memory_order_relaxed);
}

// A user that cannot be read is checked against the stand-in hash, so the answer takes a hash's
// time whether or not the name exists.
Result<sql::DefineUserStatement> user_checked(Result<sql::DefineUserStatement> user, std::string_view pass) {
  if (!user) {
    stand_in_check(pass);
    return user;
  }
  TRY(verify_pass(pass, user->hash));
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

std::uint64_t full_password_checks() { return full_password_checks_made.load(std::memory_order_relaxed); }

Result<void> verify_pass(std::string_view pass, std::string_view hash) {
  // A stored hash that asks for more work than a new one is not worked at its own cost: it is
  // refused after one check against the stand-in, so no stored setting makes a check cost more.
  if (argon2_check_costs_beyond_new(hash)) {
    stand_in_check(pass);
    return fail(err::InvalidPass{});
  }
  // A stored hash whose check would answer sooner than a new hash's (empty, malformed, cheap or
  // refused settings) is preceded by a check against the stand-in, so its refusal costs what
  // every other one does; a cheap hash that matches still signs in.
  if (argon2_check_costs_in_full(hash)) {
    full_password_checks_made.fetch_add(1, std::memory_order_relaxed);
  } else {
    stand_in_check(pass);
  }
  if (hash.empty() || !argon2_compare(hash, pass)) return fail(err::InvalidPass{});
  return {};
}

Result<sql::DefineUserStatement> verify_root_creds(dbs::Datastore& ds, std::string_view user, std::string_view pass) {
  return user_checked(stored_user_at<kvs::def::RootUser>(ds, "root", user), pass);
}

Result<sql::DefineUserStatement> verify_ns_creds(dbs::Datastore& ds, std::string_view ns, std::string_view user,
                                                 std::string_view pass) {
  return user_checked(stored_user_at<kvs::def::NamespaceUser>(ds, fmt::format("namespace `{}`", ns), ns, user), pass);
}

Result<sql::DefineUserStatement> verify_db_creds(dbs::Datastore& ds, std::string_view ns, std::string_view db,
                                                 std::string_view user, std::string_view pass) {
  return user_checked(stored_user_at<kvs::def::DatabaseUser>(ds, fmt::format("database `{}/{}`", ns, db), ns, db, user),
                      pass);
}

Result<std::pair<Auth, sql::DefineUserStatement>> verify_creds(dbs::Datastore& ds, std::string_view user,
                                                               std::string_view pass,
                                                               std::optional<std::string_view> ns,
                                                               std::optional<std::string_view> db) {
  if (user.empty() || pass.empty()) return fail(err::InvalidAuth{});
  // Every level is read first, and the password is checked once, against the first level (root,
  // the namespace, the database) that holds the name: one hash for a name found at one level or
  // at several, and one against the stand-in for a name found nowhere.
  struct Found {
    sql::DefineUserStatement def;
    Level level;
  };
  std::vector<Found> found;
  if (auto at = stored_user_at<kvs::def::RootUser>(ds, "root", user)) found.push_back({std::move(*at), Level::Root{}});
  if (ns) {
    if (auto at = stored_user_at<kvs::def::NamespaceUser>(ds, fmt::format("namespace `{}`", *ns), *ns, user)) {
      found.push_back({std::move(*at), Level::Namespace{std::string(*ns)}});
    }
    if (db) {
      if (auto at = stored_user_at<kvs::def::DatabaseUser>(ds, fmt::format("database `{}/{}`", *ns, *db), *ns, *db,
                                                           user)) {
        found.push_back({std::move(*at), Level::Database{std::string(*ns), std::string(*db)}});
      }
    }
  }
  if (found.empty()) {
    stand_in_check(pass);
    return fail(err::InvalidAuth{});
  }
  Found& first = found.front();
  if (!verify_pass(pass, first.def.hash)) return fail(err::InvalidAuth{});
  Auth auth = TRY(auth_for_definition(first.def, std::move(first.level)));
  return std::pair{std::move(auth), std::move(first.def)};
}

}  // namespace tolvane::iam
