/*
 * Runs query text, parsed queries and single values against one key-value store on behalf of a
 * session. Text is parsed and then joins the path of parsed queries: the session is admitted,
 * options and a context are built, an executor made for that call runs the statements, and the
 * live queries it reports are registered. Single values skip the executor and are computed in one
 * transaction that is committed or cancelled at the end. The setters write plain members without a
 * lock, and each call builds its options and context from those members, so configuration belongs
 * before concurrent use.
 */
#include "engine/dbs/datastore.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/cf/change_feed_writer.h"
#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/within_memory.h"
#include "engine/eval/compute.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/kvs/cluster_bookkeeping.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/writeable.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/syn/frame/entries.h"
#include "engine/util/log.h"

namespace tolvane::dbs {

namespace {

// A debug-level span around one entry: an event when it opens and one when it closes.
class EntrySpan {
 public:
  // Keeps only a view of the name, so the text must outlive the span; the callers here pass
  // literals.
  explicit EntrySpan(std::string_view name) : name_(name) {
    if (log::enabled(log::Level::Debug)) log::debug(kvs::kDsLogTarget, "{}: enter", name_);
  }
  ~EntrySpan() {
    if (log::enabled(log::Level::Debug)) log::debug(kvs::kDsLogTarget, "{}: exit", name_);
  }
  // A copy would log a second exit for the same entry.
  EntrySpan(const EntrySpan&) = delete;
  EntrySpan& operator=(const EntrySpan&) = delete;

 private:
  std::string_view name_;
};

// A session whose auth is missing counts as anonymous, like the default one.
bool is_anonymous(const iam::Session& session) { return !session.auth || session.auth->actor.is_anonymous(); }

EngineError not_allowed(std::string_view action, std::string_view resource) {
  return err::IamError{err::AccessError::not_allowed("anonymous", std::string(action), std::string(resource))};
}

// The selected namespace (or database) as the options' shared text, null when none is selected.
// Requests of a thread mostly name the one it named last: that text is shared again, not copied.
std::shared_ptr<const std::string> shared_name(const std::optional<std::string>& name,
                                               std::shared_ptr<const std::string>& last) {
  if (!name) return nullptr;
  // Replaces the pointer and never edits the text behind it, so options built earlier keep the
  // name they were given. For the names "a", "a", "b" in turn, two strings are allocated and the
  // second request shares the first.
  if (!last || *last != *name) last = std::make_shared<const std::string>(*name);
  return last;
}

// The session's own values, under their fixed names.
void add_session_values(Context& ctx, const iam::Session& session) {
  for (auto& [name, value] : session.query_values()) ctx.add_value(name, ContextValue::owned(std::move(value)));
}

}  // namespace

Datastore::Datastore(std::shared_ptr<kvs::rocksdb::Db> store)
    : store_(std::move(store)),
      clock_(kvs::system_node_clock()),
      node_id_(sql::uuid_v4()),
      capabilities_(cnf::capabilities_default()),
      shared_capabilities_(std::make_shared<const cnf::Capabilities>(capabilities_)),
      option_capabilities_(std::make_shared<const cnf::Capabilities>(cnf::capabilities_default())),
      anonymous_(std::make_shared<const iam::Auth>()),
      index_stores_(idx::index_stores_new()),
      local_live_queries_(std::make_shared<LocalLiveQueries>()),
      cf_watermarks_(std::make_shared<CfWatermarks>()) {}

Datastore::~Datastore() = default;

Datastore& Datastore::with_notifications() {
  notifications_ = rt::Channel<Notification>::bounded(kNotificationCapacity);
  return *this;
}

Datastore& Datastore::with_capabilities(cnf::Capabilities capabilities) {
  // The argument is moved into the member first, so the shared copy must be made from the member.
  // Guest access and single values read the plain copy, queries the shared one; both have to
  // change together. A context made earlier still points at the former set.
  capabilities_ = std::move(capabilities);
  shared_capabilities_ = std::make_shared<const cnf::Capabilities>(capabilities_);
  return *this;
}

Datastore& Datastore::set_strict(bool strict) {
  strict_ = strict;
  return *this;
}

Datastore& Datastore::set_auth_enabled(bool enabled) {
  auth_enabled_ = enabled;
  return *this;
}

Datastore& Datastore::set_query_timeout(std::optional<sql::Duration> timeout) {
  query_timeout_ = timeout;
  return *this;
}

Datastore& Datastore::set_closing(rt::Cancellation closing) {
  // An inert cancellation is not kept but replaced with a newly created one.
  closing_ = closing.is_inert() ? rt::Cancellation::create() : std::move(closing);
  return *this;
}

Datastore& Datastore::set_transaction_timeout(std::optional<sql::Duration> timeout) {
  transaction_timeout_ = timeout;
  return *this;
}

Datastore& Datastore::set_node_id(kvs::NodeId id) {
  node_id_ = id;
  return *this;
}

Datastore& Datastore::set_clock(kvs::Clock clock) {
  clock_ = std::move(clock);
  return *this;
}

Datastore& Datastore::set_statement_compute(StatementCompute compute) {
  statement_compute_ = std::move(compute);
  return *this;
}

std::optional<NotificationReceiver> Datastore::notifications() const {
  if (!notifications_) return std::nullopt;
  return notifications_->receiver;
}

Result<kvs::Transaction> Datastore::transaction(bool write) { return transaction(write, kvs::LockMode::Optimistic); }

Result<kvs::Transaction> Datastore::transaction(bool write, kvs::LockMode lock) {
  return kvs::Transaction::begin(store_, write, lock);
}

void Datastore::track_live_queries(std::vector<kvs::PendingLiveQuery> live_queries) {
  // Both maps for the whole list, so that a reader sees all of one commit's registrations or none.
  std::unique_lock queries(local_live_queries_->lock);
  // Taken after the live-query lock; code that holds both must take them in this order, or two
  // threads can deadlock.
  std::unique_lock watermarks(cf_watermarks_->lock);
  for (auto& lq : live_queries) {
    kvs::LiveQueryTrackingKey key = kvs::live_query_tracking_key(lq.ns, lq.db, lq.live);
    // Copied out of the key before the key is moved into the map below.
    LqSelector selector{key.ns, key.db, key.tb};
    // The name first: left alone, it only names the table.
    if (const auto* table = std::get_if<sql::Table>(&lq.live.what.variant())) {
      // Reads the table from the live query, so it must come before the push that moves that query
      // away.
      cf_watermarks_->tables.try_emplace(selector, table->value);
    }
    local_live_queries_->entries[std::move(key)].push_back(LqIndexValue{std::move(lq.live), 0, {}});
    // An entry already present keeps its value: a second live query on a table whose watermark
    // stands at 40 leaves it at 40, and only a new table starts from the default versionstamp.
    cf_watermarks_->entries.try_emplace(std::move(selector), kvs::Versionstamp{});
  }
}

Options Datastore::options_for(const iam::Session& session) const {
  // The texts are never changed once shared, so a thread may keep them between requests.
  thread_local std::shared_ptr<const std::string> last_ns;
  thread_local std::shared_ptr<const std::string> last_db;
  // A session without auth gets the shared anonymous one, so the options never receive a null auth
  // from here.
  Options opt = Options(session.auth ? session.auth : anonymous_, option_capabilities_)
                    .with_ns(shared_name(session.ns, last_ns))
                    .with_db(shared_name(session.db, last_db));
  opt.set_id(node_id_);
  opt.set_live(session.realtime);
  opt.set_strict(strict_);
  opt.set_auth_enabled(auth_enabled_);
  return opt;
}

Result<std::vector<Response>> Datastore::execute(std::string_view text, const iam::Session& session,
                                                 std::optional<Variables> vars) {
  EntrySpan span("execute");
  // Parsing comes before admission, so text that does not parse answers its parse error even for
  // an expired session.
  sql::Query query = TRY(syn::parse_query(text));
  return process(std::move(query), session, std::move(vars));
}

Result<void> Datastore::admit_query(const iam::Session& session) const {
  // Expiry refuses a session whether or not auth is enabled; the guest check applies only with
  // auth enabled.
  if (session.expired()) return fail(err::ExpiredSession{});
  if (auth_enabled_ && is_anonymous(session) && !capabilities_.guest_access) {
    return fail(not_allowed("process", "query"));
  }
  return {};
}

Result<std::vector<Response>> Datastore::process(sql::Query query, const iam::Session& session,
                                                 std::optional<Variables> vars) {
  EntrySpan span("process");
  TRY(admit_query(session));
  // The session values are borrowed by the context; as an argument, a temporary lives until this
  // whole expression ends, which is after process_with has returned.
  return std::move(TRY(process_with(std::move(query), session, std::move(vars), session.query_values())).responses);
}

Result<ExecutorOutput> Datastore::process_output(sql::Query query, const iam::Session& session,
                                                 std::optional<Variables> vars) {
  EntrySpan span("process");
  TRY(admit_query(session));
  // Hands back the whole output rather than the responses alone: the import needs `first_failure`
  // to find the line of the statement that failed.
  return process_with(std::move(query), session, std::move(vars), session.query_values());
}

Result<std::vector<Response>> Datastore::process(sql::Query query, const iam::Session& session,
                                                 std::optional<Variables> vars, SessionValues& kept) {
  EntrySpan span("process");
  TRY(admit_query(session));
  // The values come from the caller's `kept`, which must therefore outlive the call.
  return std::move(TRY(process_with(std::move(query), session, std::move(vars), kept.of(session))).responses);
}

Result<ExecutorOutput> Datastore::process_with(sql::Query query, const iam::Session& session,
                                               std::optional<Variables> vars, const SessionValues::Values& values) {
  // Does not check the session itself: each caller runs admit_query first.
  Options opt = options_for(session);
  Context ctx = TRY(Context::from_ds(query_timeout_, shared_capabilities_, index_stores_, closing_));
  if (notifications_) ctx.add_notifications(notifications_->sender);
  // Borrowed: they outlive this call, and with it the context.
  ctx.borrow_session_values(values);
  TRY(attach_variables(ctx, std::move(vars)));
  // The executor, and with it a block's transaction left open by the statements, lives only for
  // this call.
  Executor exe = statement_compute_ ? Executor(*this, statement_compute_) : Executor(*this);
  ExecutorOutput out = TRY(exe.execute(std::move(ctx), std::move(opt), std::move(query.value.statements)));
  // Reached only when the executor returned an output; if it failed as a whole, nothing is
  // registered. The list is moved out, so callers should not read live queries from the returned
  // output.
  track_live_queries(std::move(out.live_queries));
  return out;
}

Result<sql::Value> Datastore::compute(sql::Value value, const iam::Session& session, std::optional<Variables> vars) {
  EntrySpan span("compute");
  if (session.expired()) return fail(err::ExpiredSession{});
  // As for a query: only a session that is not signed in needs guest access.
  if (auth_enabled_ && is_anonymous(session) && !capabilities_.guest_access) {
    return fail(not_allowed("compute", "value"));
  }
  return compute_value(std::move(value), session, std::move(vars));
}

Result<sql::Value> Datastore::evaluate(sql::Value value, const iam::Session& session, std::optional<Variables> vars) {
  EntrySpan span("evaluate");
  // Expiry is the only check on the session here; unlike compute, guest access is not asked for.
  if (session.expired()) return fail(err::ExpiredSession{});
  return compute_value(std::move(value), session, std::move(vars));
}

Result<sql::Value> Datastore::compute_value(sql::Value value, const iam::Session& session,
                                            std::optional<Variables> vars) {
  // Checked before a transaction is opened, so a closing datastore starts no new computation.
  if (closing_.is_cancelled()) return fail(err::QueryCancelled{});
  Options opt = options_for(session);
  Context ctx;
  ctx.add_closing(closing_);
  ctx.add_capabilities(capabilities_);
  if (query_timeout_) TRY(ctx.add_timeout(*query_timeout_));
  if (notifications_) ctx.add_notifications(notifications_->sender);
  add_session_values(ctx, session);
  TRY(attach_variables(ctx, std::move(vars)));

  // Decided from the value before it runs, since the kind of transaction has to be known when it
  // begins.
  const bool write = sql::value_writeable(value);
  std::shared_ptr<kvs::SharedTransaction> txn = kvs::Transaction::enclose(TRY(transaction(write)));
  // The result is kept rather than unwrapped with TRY: an early return on an error would skip the
  // step below that ends the transaction.
  Result<sql::Value> res =
      err::within_budget(cnf::value_budget(), [&] { return eval::compute(value, Frame(ctx, opt, *txn)); });
  return finish_value_transaction(*txn, std::move(res), write);
}

Result<sql::Value> finish_value_transaction(kvs::SharedTransaction& txn, Result<sql::Value> outcome, bool write) {
  // The computation has finished with the transaction, so this lock never waits on it.
  auto guard = txn.lock();
  // Only a successful write is committed. A read that yields 5 cancels its transaction and still
  // returns 5; a failed write cancels and returns its own error.
  const bool keep = outcome.has_value() && write;
  // Written before the commit, so that the entries land in the same transaction as the changes
  // they describe.
  Result<void> end = keep ? cf::write_change_feeds(*guard) : Result<void>{};
  if (!end) {
    (void)guard->cancel();  // no change-feed entry is applied without the rest
    return fail(std::move(end).error());
  }
  end = keep ? guard->commit() : guard->cancel();
  // A failed commit or cancel replaces the outcome, so a computed value is never returned for a
  // write that was not committed.
  if (!end) return fail(std::move(end).error());
  return outcome;
}

}  // namespace tolvane::dbs
