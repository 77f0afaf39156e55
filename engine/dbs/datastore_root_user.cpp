// The root user made from configured credentials at start-up.
#include <utility>

#include "engine/dbs/context.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute_delegates.h"
#include "engine/iam/signin.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/util/log.h"

namespace tolvane::dbs {
namespace {

constexpr std::string_view kLogTarget = "tolvane::dbs::datastore";

// Cancels and answers `error`, or the cancel's own error when that fails.
Result<void> cancel_with(kvs::SharedTransaction& txn, std::optional<EngineError> error) {
  auto guard = txn.lock();
  if (auto cancelled = guard->cancel(); !cancelled) return fail(std::move(cancelled).error());
  if (error) return fail(std::move(*error));
  return {};
}

}  // namespace

Result<void> Datastore::ensure_initial_root_user(std::string_view username, std::string_view password) {
  // Writable from the start, because the search for root users and the definition share this one
  // transaction and its snapshot. A failure to begin returns here, when there is nothing to cancel
  // yet.
  std::shared_ptr<kvs::SharedTransaction> txn = kvs::Transaction::enclose(TRY(transaction(true)));
  bool any_root_user = false;
  {
    auto guard = txn->lock();
    auto users = kvs::catalogue::list<kvs::def::RootUser>(*guard);
    if (!users) {
      // cancel_with locks the transaction itself, so this guard has to let go first; the inner
      // scope likewise ends the guard before the later cancels and the statement compute use the
      // same transaction.
      guard.unlock();
      return cancel_with(*txn, std::move(users).error());
    }
    any_root_user = *users && !(*users)->empty();
  }
  if (any_root_user) {
    log::warn(kLogTarget,
              "Credentials were provided, but existing root users were found. The root user '{}' will not be created",
              username);
    log::warn(kLogTarget, "Consider removing the --user and --pass arguments from the server start command");
    // No error is handed over, so finding root users counts as success, and the call fails here
    // only when the cancel does.
    return cancel_with(*txn, std::nullopt);
  }
  log::info(kLogTarget, "Credentials were provided, and no root users were found. The root user '{}' will be created",
            username);
  auto user = iam::define_user_from_creds(sql::Base::Root{}, username, password);
  if (!user) return cancel_with(*txn, std::move(user).error());
  Context ctx;
  // No session exists at start-up, so the definition runs under a root Owner auth made for it.
  Options opt = Options().with_auth(std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner)));
  auto defined = eval::statement_compute(sql::DefineStatement(std::move(*user)), Frame(ctx, opt, *txn));
  if (!defined) return cancel_with(*txn, std::move(defined).error());
  // Locked again only now, after the compute is done with the transaction; a failing commit is the
  // call's own failure.
  auto guard = txn->lock();
  return guard->commit();
}

}  // namespace tolvane::dbs
