// The checks of a system user's name and password against the stored user definitions.
//
//   verify_pass(pass, hash)             InvalidPass unless `pass` hashes to the stored Argon2 PHC
//                                       string (an empty or malformed hash never verifies, nor
//                                       one asking for more work, memory times passes, than a
//                                       new hash)
//   verify_root_creds / verify_ns_creds / verify_db_creds
//                                       one level only: a user that cannot be read is InvalidAuth
//                                       (the cause goes to a trace event), a wrong password is
//                                       InvalidPass
//   verify_creds                        the lenient check: root, then the namespace, then the
//                                       database, each in turn until one accepts the name and the
//                                       password; every failure is InvalidAuth, an empty name or
//                                       password at once
//
// Every level checked costs the work of one new hash, whatever it holds: a name that is not found
// has its password checked against a fixed stand-in hash (unknown_user_hash), and so has one whose
// stored hash will not be checked (empty, not a PHC string, refused settings, or more work than a
// new hash); a cheaper stored hash is checked and then followed by the work it lacks. So a failed
// sign-in costs one new hash per level tried (one, two with a namespace, three with a database),
// whether the name exists or not. A user whose stored hash has other settings than a new one's is
// given a new hash of the password that matched, in a write of its own, so every later sign-in
// checks a hash of the standard settings.
//
// Each level reads in a read-only transaction of its own, released before the next level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/iam/types/auth.h"
#include "engine/sql/ast/statements/define/user.h"

namespace tolvane::iam {

Result<void> verify_pass(std::string_view pass, std::string_view hash);

// Tops up the Argon2 work a failed sign-in's own checks did (`done`, memory times passes) to one
// new hash's: none done costs a check of the stand-in hash, less than one the work it lacks, one or
// more nothing. So a scope sign-in that finds no record costs what one whose record's password
// is wrong costs when the scope checks it with one new hash.
void spend_to_one_hash(std::uint64_t done);

// The stand-in hash: an Argon2 PHC string with the parameters of every new hash.
const std::string& unknown_user_hash();
// How many passwords this process has checked against it (tests read it).
std::uint64_t unknown_user_checks();
// The hashes the credential checks of this process have computed (against the stand-in, a stored
// hash, the work a cheaper one lacks, a renewed hash), and their work in memory times passes
// (tests read them).
std::uint64_t password_hash_calls();
std::uint64_t password_hash_work();

Result<sql::DefineUserStatement> verify_root_creds(dbs::Datastore& ds, std::string_view user, std::string_view pass);
Result<sql::DefineUserStatement> verify_ns_creds(dbs::Datastore& ds, std::string_view ns, std::string_view user,
                                                 std::string_view pass);
Result<sql::DefineUserStatement> verify_db_creds(dbs::Datastore& ds, std::string_view ns, std::string_view db,
                                                 std::string_view user, std::string_view pass);

Result<std::pair<Auth, sql::DefineUserStatement>> verify_creds(dbs::Datastore& ds, std::string_view user,
                                                               std::string_view pass,
                                                               std::optional<std::string_view> ns,
                                                               std::optional<std::string_view> db);

}  // namespace tolvane::iam
