#include "engine/dbs/executor.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "engine/cf/change_feed_writer.h"
#include "engine/cnf/live_query_limits.h"
#include "engine/cnf/value_budget.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/notification_sink.h"
#include "engine/doc/view_group_writes.h"
#include "engine/err/within_memory.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/resource.h"
#include "engine/idx/rebuild_writers.h"
#include "engine/rt/memory_account.h"
#include "engine/rt/task.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/writeable.h"
#include "engine/sql/text/display.h"
#include "engine/util/log.h"

namespace tolvane::dbs {
namespace {

constexpr std::string_view kTarget = "dbs::executor";
constexpr std::string_view kSession = "session";

Result<sql::Value> default_compute(const sql::Statement& s, const Frame& frame) {
  return eval::compute(s, frame.with_doc(nullptr));
}

// The TIMEOUT clause of the statements that have one.
std::optional<sql::Duration> statement_timeout(const sql::Statement& s) {
  return std::visit(
      [](const auto& x) -> std::optional<sql::Duration> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, sql::CreateStatement> || std::is_same_v<T, sql::DeleteStatement> ||
                      std::is_same_v<T, sql::InsertStatement> || std::is_same_v<T, sql::RelateStatement> ||
                      std::is_same_v<T, sql::SelectStatement> || std::is_same_v<T, sql::UpdateStatement>) {
          if (x.timeout) return x.timeout->value;
        }
        return std::nullopt;
      },
      static_cast<const sql::StatementVariant&>(s));
}

// ASCII upper case, byte by byte; other bytes are left as they are.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

// The session value with `field` set to `name`: NONE and NULL become an object first; another kind
// of value is left as it is.
sql::Value session_with(const sql::Value* session, std::string_view field, const std::string& name) {
  sql::Value out = session != nullptr ? *session : sql::Value();
  auto& v = out.variant();
  if (std::holds_alternative<sql::Value::None>(v) || std::holds_alternative<sql::Value::Null>(v)) {
    out = sql::Value(sql::Object{});
  }
  if (auto* obj = std::get_if<sql::Object>(&out.variant())) {
    obj->entries.insert_or_assign(std::string(field), sql::Value(sql::Strand{name}));
  }
  return out;
}

void append(std::vector<kvs::PendingLiveQuery>& to, std::optional<std::vector<kvs::PendingLiveQuery>> from) {
  if (!from) return;
  for (auto& lq : *from) to.push_back(std::move(lq));
}

}  // namespace

// ---- one run of execute ----

// Named, not anonymous: Executor::Run, which has linkage, holds it in its lambdas.
namespace executor_run {

// The index writers (full-text and MTREE) and the view group records a write statement's records
// share (Context::statement_writers, Context::view_group_writes), set on the run's root context for
// the statement's length. A statement that computed writes them out before it answers; a failed one
// drops them, and they write nothing.
//
// Inside a block the index writers outlive the statement: one that computed leaves them on the
// context, held on the transaction (idx/rebuild_writers.h), for the block's next statements, and
// the block writes them once, at COMMIT (Run::commit_block); a failed statement fails the whole
// block, so it drops them, as CANCEL does.
class KeptWriters {
 public:
  KeptWriters(Context& ctx, bool write, bool block) : ctx_(ctx), block_(block) {
    if (write) {
      if (!block_ || ctx_.statement_writers() == nullptr) {
        ctx_.set_statement_writers(std::make_shared<idx::RebuildWriters>());
      }
      ctx_.set_view_group_writes(std::make_shared<doc::ViewGroupWrites>());
    }
  }
  ~KeptWriters() {
    if (!kept_) ctx_.set_statement_writers(nullptr);
    ctx_.set_view_group_writes(nullptr);
  }
  KeptWriters(const KeptWriters&) = delete;
  KeptWriters& operator=(const KeptWriters&) = delete;

  // Called under the statement's budget, whose account also frees what the writers held. The
  // view groups go first: a full-text index of a view table is never written by them (a view
  // with an index writes through its UPDATE statements).
  Result<sql::Value> written_out(Result<sql::Value> computed, kvs::SharedTransaction& txn) {
    if (doc::ViewGroupWrites* groups = ctx_.view_group_writes()) {
      if (groups->carries(txn)) {
        auto written = groups->finish(computed.has_value());
        if (computed && !written) computed = fail(std::move(written).error());
      }
      ctx_.set_view_group_writes(nullptr);
    }
    idx::RebuildWriters* writers = ctx_.statement_writers();
    if (writers == nullptr) return computed;
    if (computed && writers->carries(txn)) {
      auto written = block_ ? writers->hold(txn) : writers->holds_writers() ? writers->finish(txn, ctx_.cancellation())
                                                                            : Result<void>{};
      if (!written) computed = fail(std::move(written).error());
      kept_ = block_ && computed.has_value();
    }
    if (!kept_) ctx_.set_statement_writers(nullptr);
    return computed;
  }

 private:
  Context& ctx_;
  bool block_;
  bool kept_ = false;
};

}  // namespace executor_run

using executor_run::KeptWriters;

struct Executor::Run {
  Executor& exe;
  Context& ctx;  // the query's root context
  Options& opt;  // the run's options
  std::vector<Response> block;   // held back while a block is open
  std::vector<Response> output;  // returned
  std::vector<kvs::PendingLiveQuery> live;        // returned
  std::vector<kvs::PendingLiveQuery> block_live;  // registered inside the open block
  std::size_t at = 0;                              // the position of the statement being run
  std::optional<StatementFailure> first_failure;   // returned

  // Registrations taken from the open transaction. Inside a block they count only once the block
  // commits: a cancelled or failed block registers nothing.
  void collect() {
    auto taken = exe.collect_live_changes();
    append(exe.txn_ ? block_live : live, std::move(taken));
  }

  // What one statement leads to.
  enum class Next : std::uint8_t { Respond, Silent, Stop };

  void statement(sql::Statement stm) {
    if (log::enabled(log::Level::Debug)) {
      log::debug(kTarget, "Executing: {}", sql::to_redacted_text(stm).value_or(std::string("<statement>")));
    }
    // The statement is this run's and runs once: a CREATE's content may move into its record.
    const eval::TakeableContent takeable(stm);
    if (!exe.txn_) exe.error_flag_ = false;
    const auto start = rt::SteadyClock::now();
    const bool is_live = std::holds_alternative<sql::LiveStatement>(stm);
    const bool is_kill = std::holds_alternative<sql::KillStatement>(stm);
    const bool is_output = std::holds_alternative<sql::OutputStatement>(stm);

    Result<sql::Value> result = sql::Value();
    switch (handle(stm, result)) {
      case Next::Silent: return;
      case Next::Stop: stop = true; return;
      case Next::Respond: break;
    }

    Response response{response_time(rt::SteadyClock::now() - start), std::move(result), QueryType::Other};
    if (!response.result.has_value()) {
      exe.error_flag_ = true;
      if (!first_failure) first_failure = StatementFailure{at, response.result.error()};
    }
    if (is_live || is_kill) {
      collect();
      response.query_type = is_live ? QueryType::Live : QueryType::Kill;
    }
    if (exe.txn_) {
      // RETURN inside a block: only what follows it is answered.
      if (is_output) block.clear();
      block.push_back(std::move(response));
    } else {
      output.push_back(std::move(response));
    }
  }

  Next handle(const sql::Statement& stm, Result<sql::Value>& result) {
    return std::visit(
        [&](const auto& s) -> Next {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, sql::BeginStatement>) {
            exe.begin(true);
            return Next::Silent;
          } else if constexpr (std::is_same_v<T, sql::CancelStatement>) {
            // Callers match answers to statements by position: one without a block answers too.
            if (!exe.txn_) return no_block("CANCEL", result);
            cancel_block();
            return Next::Silent;
          } else if constexpr (std::is_same_v<T, sql::CommitStatement>) {
            if (!exe.txn_) return no_block("COMMIT", result);
            commit_block();
            return Next::Silent;
          } else if constexpr (std::is_same_v<T, sql::OptionStatement>) {
            return option(s, result);
          } else if constexpr (std::is_same_v<T, sql::UseStatement>) {
            use(s);
            result = sql::Value();
            return Next::Respond;
          } else if constexpr (std::is_same_v<T, sql::SetStatement>) {
            result = let(s);
            return Next::Respond;
          } else {
            result = ordinary(stm);
            return Next::Respond;
          }
        },
        static_cast<const sql::StatementVariant&>(stm));
  }

  static Next no_block(std::string_view what, Result<sql::Value>& result) {
    result = fail(err::Tx{fmt::format("Cannot {} without starting a transaction", what)});
    return Next::Respond;
  }

  // The index writers the block's statements kept: let go unwritten before the transaction goes.
  void drop_block_writers() {
    if (idx::RebuildWriters* writers = ctx.statement_writers(); writers != nullptr && exe.txn_) {
      writers->take_back(*exe.txn_->lock());
    }
    ctx.set_statement_writers(nullptr);
  }

  // Written once, at COMMIT, under a statement's budget as each statement's are.
  Result<void> write_out_block_writers() {
    idx::RebuildWriters* writers = ctx.statement_writers();
    Result<void> written;
    if (writers != nullptr && !exe.error_flag_ && exe.txn_ && writers->carries(*exe.txn_)) {
      written = err::within_budget(cnf::value_budget(),
                                   [&]() -> Result<void> { return writers->finish(*exe.txn_, ctx.cancellation()); });
    }
    drop_block_writers();
    return written;
  }

  void cancel_block() {
    drop_block_writers();
    exe.cancel(true);
    block_live.clear();
    for (Response& r : block) r = response_cancelled(std::move(r));
    move_block();
  }

  void commit_block() {
    const Result<void> written = write_out_block_writers();
    if (!written) exe.error_flag_ = true;  // the block is cancelled, its statements answer the error
    const Result<void> committed = exe.commit(true);
    const EngineError* error = !written ? &written.error() : committed.has_value() ? nullptr : &committed.error();
    for (Response& r : block) r = response_after_failed_block(exe.error_flag_, std::move(r), error);
    append(live, exe.collect_live_changes());
    if (!exe.error_flag_) {
      for (auto& lq : block_live) live.push_back(std::move(lq));
    }
    block_live.clear();
    move_block();
  }

  void move_block() {
    for (Response& r : block) output.push_back(std::move(r));
    block.clear();
  }

  // A refused OPTION, or one this system does not know, is answered with its error; an applied
  // one is silent.
  Next option(const sql::OptionStatement& s, Result<sql::Value>& result) {
    if (auto allowed = opt.is_allowed(iam::Action::Edit, iam::ResourceKind::Option, sql::Base(sql::Base::Db{}));
        !allowed) {
      result = fail(std::move(allowed).error());
      return Next::Respond;
    }
    const std::string name = ascii_upper(s.name.value);
    if (name == "FORCE") {
      opt = std::move(opt).with_force(s.what ? Force(Force::All{}) : Force(Force::None{}));
      return Next::Silent;
    }
    if (name == "IMPORT") {
      opt.set_import(s.what);
      return Next::Silent;
    }
    result = fail(err::FeatureNotYetImplemented{"OPTION " + name});
    return Next::Respond;
  }

  void use(const sql::UseStatement& s) {
    if (s.ns) {
      ctx.add_value(kSession, ContextValue::owned(session_with(ctx.value(kSession), "ns", *s.ns)));
      opt.set_ns(std::make_shared<const std::string>(*s.ns));
    }
    if (s.db) {
      ctx.add_value(kSession, ContextValue::owned(session_with(ctx.value(kSession), "db", *s.db)));
      opt.set_db(std::make_shared<const std::string>(*s.db));
    }
  }

  Result<sql::Value> let(const sql::SetStatement& s) {
    const bool local = exe.begin(s.writeable());
    if (exe.error_flag_) return fail(err::TxFailure{});
    auto txn = exe.txn();
    if (!txn) return fail(std::move(txn).error());
    const std::optional<Options> own_opt = exe.statement_options(opt);
    const Options& statement_opt = own_opt ? *own_opt : opt;
    KeptWriters kept(ctx, s.writeable(), !local);
    Result<sql::Value> value = err::within_budget(cnf::value_budget(), [&] {
      return kept.written_out(eval::statement_compute(s, Frame(ctx, statement_opt, **txn)), **txn);
    });
    txn->reset();
    if (!value) {
      exe.cancel(local);
      return value;
    }
    // Kept whatever happens to the transaction afterwards.
    ctx.values_insert(ContextKey::owned(s.name), ContextValue::owned(std::move(*value)));
    if (!s.writeable()) {
      exe.cancel(local);
      return sql::Value();
    }
    if (auto committed = exe.commit(local); !committed) {
      return fail(err::QueryNotExecutedDetail{committed.error().to_string()});
    }
    collect();
    return sql::Value();
  }

  Result<sql::Value> ordinary(const sql::Statement& stm) {
    if (exe.error_flag_) return fail(err::QueryNotExecuted{});
    const bool write = sql::statement_writeable(stm);
    const bool local = exe.begin(write);
    if (exe.error_flag_) return fail(err::TxFailure{});
    Result<sql::Value> result = compute(stm, !local);
    if (result.has_value() && write) {
      if (auto committed = exe.commit(local); !committed) {
        return fail(err::QueryNotExecutedDetail{committed.error().to_string()});
      }
      collect();
      return result;
    }
    // A failure, a timeout or a statement that only reads.
    exe.cancel(local);
    return result;
  }

  // The statement's compute, then the deadline test. A statement with a TIMEOUT runs in a child
  // context holding that deadline; any other runs in the query's own, as LET does: nothing raises
  // a statement's flag, so its child would only repeat the root (a level, a sender copy).
  Result<sql::Value> compute(const sql::Statement& stm, bool block) {
    // The datastore is closing: what is left of the query is not started.
    if (ctx.cancellation().check() == rt::Status::Cancelled) return fail(err::QueryCancelled{});
    KeptWriters kept(ctx, sql::statement_writeable(stm), block);
    std::optional<Context> timed;
    if (const auto timeout = statement_timeout(stm)) {
      timed.emplace(Context::new_child(ctx));
      if (auto added = timed->add_timeout(*timeout); !added) return fail(std::move(added).error());
    }
    const Context& in = timed ? *timed : ctx;
    auto txn = exe.txn();
    if (!txn) return fail(std::move(txn).error());
    // The run's options do not change while a statement is computed: read as they are unless
    // the statement sends into a buffer.
    const std::optional<Options> own_opt = exe.statement_options(opt);
    const Options& statement_opt = own_opt ? *own_opt : opt;
    Result<sql::Value> result = err::within_budget(cnf::value_budget(), [&] {
      return kept.written_out(exe.compute_(stm, Frame(in, statement_opt, **txn)), **txn);
    });
    // Tested only once the compute has returned; what it computed is then dropped.
    if (in.is_timedout()) return fail(err::QueryTimedout{});
    return result;
  }

  bool stop = false;
};

// ---- Executor ----

Executor::Executor(TransactionSource& ds) : Executor(ds, default_compute) {}

Executor::Executor(TransactionSource& ds, StatementCompute compute)
    : ds_(ds),
      compute_(compute ? std::move(compute) : StatementCompute(default_compute)),
      held_bound_(cnf::live_query_notifications_held()) {}

Executor::~Executor() = default;

Result<ExecutorOutput> Executor::execute(Context ctx, Options opt, std::vector<sql::Statement> statements) {
  target_ = ctx.notifications();
  Run run{*this, ctx, opt, {}, {}, {}, {}, 0, {}};
  for (sql::Statement& stm : statements) {
    run.statement(std::move(stm));
    if (run.stop) break;
    ++run.at;
  }
  // A block still open at the end is cancelled: its statements answer that, none goes unanswered.
  if (txn_) run.cancel_block();
  hand_on_notifications();
  target_.reset();
  return ExecutorOutput{std::move(run.output), std::move(run.first_failure), std::move(run.live)};
}

bool Executor::begin(bool write) {
  if (txn_) return false;
  auto tx = ds_.transaction(write);
  if (!tx) {
    error_flag_ = true;
    return false;
  }
  txn_ = kvs::Transaction::enclose(std::move(*tx));
  // A read-only transaction is always cancelled, which discards its notifications: it needs no
  // buffer, and its statements are computed without a sender.
  if (!write) return true;
  buffer_ = std::make_shared<NotificationHold>(held_bound_, NotificationHold::query_bytes_bound(),
                                                NotificationHold::session_bytes_bound());
  return true;
}

Result<void> Executor::commit(bool local) {
  if (!local) return {};
  std::shared_ptr<kvs::SharedTransaction> txn = std::exchange(txn_, nullptr);
  std::shared_ptr<NotificationHold> buffer = std::exchange(buffer_, nullptr);
  if (!txn) return {};
  auto guard = txn->lock();
  if (error_flag_) {
    (void)guard->cancel();  // the block failed: nothing of it is kept, whatever the store says
    return {};
  }
  // Change feeds are written under the same lock, into the same storage transaction: a failure
  // here cancels it, so no entry and no counter advance is ever applied alone.
  if (auto written = cf::write_change_feeds(*guard); !written) {
    error_flag_ = true;
    (void)guard->cancel();
    return written;
  }
  if (auto committed = guard->commit(); !committed) {
    error_flag_ = true;
    return committed;
  }
  ds_.track_live_queries(guard->take_pending_live_queries());
  guard.unlock();
  keep_notifications(std::move(buffer));
  return {};
}

void Executor::cancel(bool local) {
  if (!local) return;
  std::shared_ptr<kvs::SharedTransaction> txn = std::exchange(txn_, nullptr);
  buffer_.reset();  // the notifications of cancelled work are discarded
  if (!txn) return;
  auto guard = txn->lock();
  if (!guard->cancel()) error_flag_ = true;
}

std::optional<std::vector<kvs::PendingLiveQuery>> Executor::collect_live_changes() {
  if (!txn_) return std::nullopt;
  auto guard = txn_->lock();
  return guard->take_pending_live_queries();
}

Result<std::shared_ptr<kvs::SharedTransaction>> Executor::txn() const {
  if (!txn_) return fail(err::Unreachable{"txn was None after successful begin"});
  return txn_;
}

std::optional<Options> Executor::statement_options(const Options& opt) const {
  if (!buffer_) return std::nullopt;
  return opt.with_sender(NotificationSink(buffer_));
}

void Executor::keep_notifications(std::shared_ptr<NotificationHold> buffer) {
  // The computes that sent into the buffer have returned. Nobody listens: dropping it discards them.
  if (!buffer || !target_) return;
  try {
    // What the committed transaction owes its readers is not lost to the query's budget.
    const rt::WithoutRefusal unrefused;
    if (!committed_) {
      committed_ = std::make_shared<NotificationHold>(held_bound_, NotificationHold::query_bytes_bound(),
                                                      NotificationHold::session_bytes_bound());
    }
    buffer->move_into(*committed_);
  } catch (const std::bad_alloc&) {
    // The transaction has committed whatever becomes of its notifications.
    const rt::WithoutRefusal warning;
    log::warn(kTarget, "Live query notifications were dropped: the query ran out of memory");
  }
}

void Executor::hand_on_notifications() {
  std::shared_ptr<NotificationHold> held = std::exchange(committed_, nullptr);
  if (!held || !target_) return;
  try {
    const rt::WithoutRefusal unrefused;  // as in keep_notifications
    while (auto n = held->take_oldest()) {
      auto sent = target_->try_send(std::move(*n));
      if (sent) continue;
      if (sent.error().status != rt::Status::Full) return;  // the query's receiver is gone
      // The query's channel is full: a task hands on the rest, so the run never waits for it.
      rt::spawn_detached([held = std::move(held), target = *target_,
                          pending = std::move(sent.error().message)]() mutable {
        if (!target.send(std::move(pending))) return;
        while (auto next = held->take_oldest()) {
          if (!target.send(std::move(*next))) return;
        }
      });
      return;
    }
  } catch (const std::bad_alloc&) {
    const rt::WithoutRefusal warning;
    log::warn(kTarget, "Live query notifications were dropped: the query ran out of memory");
  }
}

}  // namespace tolvane::dbs
