// The checks of a system user's name and password against the stored user definitions.
//
//   verify_pass(pass, hash)             InvalidPass unless `pass` hashes to the stored Argon2 PHC
//                                       string (an empty or malformed hash never verifies, nor
//                                       one asking for more memory or passes than a new hash)
//   verify_root_creds / verify_ns_creds / verify_db_creds
//                                       one level only: a user that cannot be read is InvalidAuth
//                                       (the cause goes to a trace event), a wrong password is
//                                       InvalidPass
//   verify_creds                        the lenient check: root, then the namespace, then the
//                                       database: the password is checked at the first level that
//                                       holds the name alone; every failure is InvalidAuth, an
//                                       empty name or password at once
//
// Every refusal costs the work of one full hash: a name that is not found has its password
// checked against a fixed stand-in hash (unknown_user_hash), and so has one whose stored hash
// would answer sooner (empty, not a PHC string, cheap or refused settings: argon2_check_costs_in_full);
// one whose stored hash asks for more work than a new one is refused after that stand-in check
// alone; the lenient check reads all its levels first and hashes once, at the first that holds the
// name (against the stand-in when none does), so a database user costs what a root user does.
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

// The stand-in hash: an Argon2 PHC string with the parameters of every new hash.
const std::string& unknown_user_hash();
// How many passwords this process has checked against it (tests read it).
std::uint64_t unknown_user_checks();
// How many checks of the full work this process has made, against the stand-in or a stored hash
// (tests read it).
std::uint64_t full_password_checks();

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
