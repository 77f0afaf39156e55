// Executor: runs the statements of one parsed query, in order, and answers one Response for each
// statement that has one.
//
//   dbs::Executor exe(datastore);
//   Result<dbs::ExecutorOutput> out = exe.execute(std::move(ctx), std::move(opt), std::move(stms));
//
// Transactions: outside a block every statement that needs one runs in a transaction of its own,
// begun writable only when the statement may write (statement_writeable). Its writes are committed
// when it succeeded and writes, and cancelled otherwise (a failure, a timeout, or a statement that
// only reads). BEGIN opens a block: its statements share one transaction, their responses are held
// back and output at COMMIT (rewritten when anything in the block failed, QueryNotExecuted /
// QueryNotExecutedDetail) or at CANCEL (all QueryCancelled). Once a statement of a block fails, the
// later ones are not run (QueryNotExecuted; LET gets TxFailure). COMMIT or CANCEL without a block
// does nothing. A block still open when the statements run out is neither committed nor cancelled:
// its responses are dropped and its transaction stays with the Executor until it is destroyed
// (an open writable transaction then logs its warning and its writes are lost).
//
// The executor handles BEGIN, COMMIT, CANCEL, OPTION, USE and LET itself and hands every other
// statement to the statement compute (eval::compute, or the stand-in given at construction)
// in a child of the query's context, with a deadline for a CREATE, DELETE, INSERT, RELATE, SELECT
// or UPDATE that has a TIMEOUT. The deadline is tested after the compute returns: a statement that
// ran past it answers QueryTimedout and its writes are cancelled. Every failure is answered in its
// statement's response; the run as a whole does not fail.
//
// Live-query notifications that a statement sends (through the options it is computed with) are
// held per transaction, at most cnf::live_query_notifications_held() of one live query and a
// quarter of the value budget's bytes of it, half of them of one reading session (past it the
// oldest of that live query or session goes, as in its reader's stream; they are held outside the
// writing statement's memory account: dbs/notification_hold.h), and
// discarded when the transaction is cancelled. When it commits they join what the query's earlier
// transactions committed, under the same bound, and go on to the query context's notification
// sender when the run ends: a task of their own waits for room there, so the run never waits for
// a reader, and one query of many writes holds no more of a live query than its reader may have
// waiting. A read-only transaction is always cancelled: its statements are computed with no
// notification sender. Live-query registrations are handed to the datastore when a statement's
// own transaction commits; those made inside a block are returned in ExecutorOutput::live_queries
// for the caller to hand over after the query.
//
// Ownership: the Executor borrows its TransactionSource, which must outlive it; it owns the open
// transaction (shared with the statement computes while they run). One Executor serves one query.
// Threads: one thread runs execute; the statement computes may share the transaction with tasks of
// their own, which lock it (kvs/shared_transaction.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/fwd.h"
#include "engine/dbs/notification.h"
#include "engine/dbs/notification_hold.h"
#include "engine/dbs/options.h"
#include "engine/dbs/response.h"
#include "engine/err/result.h"
#include "engine/kvs/pending_live_query.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {

// What the executor needs of the datastore it runs on.
class TransactionSource {
 public:
  virtual ~TransactionSource() = default;
  // A new optimistic transaction over a fresh snapshot, writable when `write` is set.
  virtual Result<kvs::Transaction> transaction(bool write) = 0;
  // Enters live-query registrations of a committed transaction in the datastore's registry.
  virtual void track_live_queries(std::vector<kvs::PendingLiveQuery> live_queries) = 0;
};

// How the executor computes an ordinary statement: eval::compute with no current document in the
// frame, or a stand-in (tests).
using StatementCompute = std::function<Result<sql::Value>(const sql::Statement&, const Frame&)>;

// The first statement whose own compute failed: its position among the statements given to
// execute and its error, as it was before a failed block rewrote the block's answers.
struct StatementFailure {
  std::size_t statement = 0;
  EngineError error;
};

struct ExecutorOutput {
  std::vector<Response> responses;
  std::optional<StatementFailure> first_failure;
  // Registrations made inside blocks, for the caller to hand to the datastore.
  std::vector<kvs::PendingLiveQuery> live_queries;
};

class Executor {
 public:
  explicit Executor(TransactionSource& ds);
  Executor(TransactionSource& ds, StatementCompute compute);
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  ~Executor();

  // Runs the statements (consumed) under `ctx`, the query's root context, and `opt`. USE and LET
  // change the root context's values, USE and OPTION the run's options; both are released when
  // the run ends. Never fails as a whole today: every failure is in a response.
  Result<ExecutorOutput> execute(Context ctx, Options opt, std::vector<sql::Statement> statements);

  // ---- the transaction operations the run is made of ----

  // Opens a transaction unless one is open. True when this call opened it; false when one was
  // open (nothing changes) or when none could be begun (the error flag is then set).
  bool begin(bool write);
  // With `local` clear: nothing. Else takes the open transaction (none stays open); cancels it
  // when the error flag is set, else commits it. A failed commit sets the flag and is returned.
  Result<void> commit(bool local);
  // With `local` clear: nothing. Else takes the open transaction and cancels it; a failure to
  // cancel only sets the error flag.
  void cancel(bool local);
  // Nothing without an open transaction; else the registrations queued on it (maybe none).
  std::optional<std::vector<kvs::PendingLiveQuery>> collect_live_changes();
  // One more handle to the open transaction; Unreachable when none is open.
  Result<std::shared_ptr<kvs::SharedTransaction>> txn() const;

  bool error_flag() const { return error_flag_; }
  bool has_transaction() const { return txn_ != nullptr; }

 private:
  struct Run;

  // The options a statement is computed with when they differ from the run's: sending into the
  // transaction's buffer when it has one. Nothing: the run's apply as they are, with no copy.
  std::optional<Options> statement_options(const Options& opt) const;
  // A committed transaction's notifications join the run's (nothing listens: they are dropped).
  void keep_notifications(std::shared_ptr<NotificationHold> buffer);
  // The run's committed notifications go on to the query's sender.
  void hand_on_notifications();

  TransactionSource& ds_;
  StatementCompute compute_;
  std::optional<NotificationSender> target_;  // the query context's sender, during a run
  std::size_t held_bound_;                    // of one live query, in buffer_ and in committed_
  std::shared_ptr<NotificationHold> buffer_;  // present exactly while a writing txn_ is
  std::shared_ptr<NotificationHold> committed_;  // committed in this run, not yet handed on
  std::shared_ptr<kvs::SharedTransaction> txn_;
  bool error_flag_ = false;
};

}  // namespace tolvane::dbs
