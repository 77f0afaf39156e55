// Datastore: the engine's entry object. Every request of a client reaches the engine through it:
// whole queries (execute: text; process: parsed statements), single values (compute, evaluate) and
// the transactions the executor and the start-up bookkeeping run in.
//
//   auto ds = std::make_shared<dbs::Datastore>(store);   // over an open store
//   ds->with_notifications();                            // configured before it is shared
//   Result<std::vector<Response>> out = ds->execute("RETURN 1", session, std::nullopt);
//
// Every entry that runs work for a session refuses an expired session first (ExpiredSession), then
// builds the request's Options (node id, the session's namespace, database, auth and live flag,
// the datastore's strict and authentication settings) and a root Context (the datastore's
// capabilities and query timeout, a sender of its notification channel, the session's values
// "auth", "scope", "token" and "session", then the caller's variables, which may not take those
// four names: InvalidParam). All of this happens before any transaction is begun.
//
// With authentication enabled and guest access not granted by the capabilities, process refuses an
// anonymous session and compute refuses every session (IamError, NotAllowed); evaluate, which runs
// the scopes' sign-in and sign-up expressions, is never refused for it.
//
// compute and evaluate run one value in a transaction of their own, writable when the value may
// write (sql::value_writeable); it is committed only when the computation succeeded and the value
// writes, and cancelled otherwise; a failing commit or cancel replaces the outcome. Should a call
// be left part-way (an exception escaping a computation), the transaction goes with its last
// holder uncommitted: an open writable one logs "A transaction was dropped without being committed
// or cancelled" once and its writes are lost. The same holds for a query that ends inside an open
// BEGIN block: the executor's transaction is released when process returns.
//
// Ownership: shared (std::shared_ptr) by the router and its maintenance tasks. The datastore holds
// one handle of the store; every transaction takes another, so the store stays open while any of
// them lives. Configuration (the with_ and set_ members) happens before the datastore is shared;
// afterwards only the two live-query maps change, each behind its own read/write lock, always
// locked in the order local live queries, then watermarks.
// Threads: the entries may be called from any thread, any number at once; each call has its own
// options, context and executor and meets the others only in the store.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cnf/capabilities.h"
#include "engine/dbs/executor.h"
#include "engine/dbs/notification.h"
#include "engine/dbs/response.h"
#include "engine/dbs/context_values.h"
#include "engine/dbs/variables.h"
#include "engine/err/result.h"
#include "engine/iam/session.h"
#include "engine/idx/fwd.h"
#include "engine/key/kv.h"
#include "engine/kvs/live_query_tracking.h"
#include "engine/kvs/node.h"
#include "engine/kvs/pending_live_query.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

struct EngineOptions {
  // Room reserved for the live queries a transaction registers.
  std::uint32_t live_queries_per_transaction = 100;
  // How many change-feed entries the live-query agent reads per pass.
  std::uint32_t live_query_read_limit = 1000;
  bool operator==(const EngineOptions&) const = default;
};

// The notification channel's capacity; its producers wait while it is full.
inline constexpr std::size_t kNotificationCapacity = 100;

// The table a live query follows: namespace, database and the text of its target.
struct LqSelector {
  std::string ns;
  std::string db;
  std::string tb;
  friend bool operator==(const LqSelector&, const LqSelector&) = default;
  friend std::strong_ordering operator<=>(const LqSelector&, const LqSelector&) = default;
};

// One live query followed through its table's change feed, with where its reading stands.
struct LqIndexValue {
  sql::LiveStatement stm;
  std::uint64_t timestamp = 0;
  kvs::Versionstamp versionstamp{};
  bool operator==(const LqIndexValue&) const = default;
};

// The live queries registered by committed transactions, by table and id.
struct LocalLiveQueries {
  std::shared_mutex lock;
  std::map<kvs::LiveQueryTrackingKey, std::vector<LqIndexValue>> entries;
};

// The registrations of one table, in registry order and list order within a key; full copies
// the caller owns. The caller holds the registry's lock.
std::vector<std::pair<kvs::LiveQueryTrackingKey, LqIndexValue>> lq_registrations_of(const LocalLiveQueries& registry,
                                                                                     const LqSelector& selector);

// The live-query agent's failure when the document pipeline could not judge a change: Internal,
// with the pipeline's error in its debug form.
EngineError lq_check_failure(const EngineError& failure);

// From which versionstamp each followed table's change feed is read.
struct CfWatermarks {
  std::shared_mutex lock;
  std::map<LqSelector, kvs::Versionstamp> entries;
  // The table's own name, as the change feed records it, behind a selector whose `tb` is the
  // query-language text (`cam-a` for cam-a); kept with the watermark, so the feed is read by it
  // also while no live query of the table remains.
  std::map<LqSelector, std::string> tables;
};

// The directory a store path names: every leading "speedb://", then every leading "speedb:" is
// dropped ("speedb://speedb:data" is "data").
std::string store_directory(std::string_view path);

// How compute and evaluate end a value's own transaction: commit when the computation succeeded
// and the value writes, cancel otherwise. A failing commit or cancel is returned in place of the
// computation's outcome, which is returned otherwise. Locks the transaction for the end.
Result<sql::Value> finish_value_transaction(kvs::SharedTransaction& txn, Result<sql::Value> outcome, bool write);

class Datastore final : public TransactionSource {
 public:
  // The datastore a path names (engine/dbs/datastore_open.cpp): a path starting with "speedb:"
  // opens (creating when missing) the store in store_directory(path), a failure being Tx with the
  // store's text; "memory" and the paths of engines this build does not carry ("file:",
  // "rocksdb:", "webdb:", "tikv:", "fdb:", "nimbrakv:") are refused with Ds naming the engine,
  // any other path with Ds "Unable to load the specified datastore". Built with the defaults below.
  static Result<std::shared_ptr<Datastore>> open(std::string_view path);

  // Over an open store, with the defaults: a fresh random node id, strict and authentication off,
  // no query or transaction timeout, the default capabilities, no notification channel.
  explicit Datastore(std::shared_ptr<kvs::rocksdb::Db> store);
  Datastore(const Datastore&) = delete;
  Datastore& operator=(const Datastore&) = delete;
  ~Datastore() override;

  // ---- configuration, before the datastore is shared ----

  // A new notification channel (capacity kNotificationCapacity) replaces any previous one.
  Datastore& with_notifications();
  Datastore& with_capabilities(cnf::Capabilities capabilities);
  Datastore& set_strict(bool strict);
  Datastore& set_auth_enabled(bool enabled);
  Datastore& set_query_timeout(std::optional<sql::Duration> timeout);
  Datastore& set_transaction_timeout(std::optional<sql::Duration> timeout);
  // The level every request's context is made below: raising it (the client closing) ends the
  // running statement's waits and loops with QueryCancelled, and every later request at once.
  Datastore& set_closing(rt::Cancellation closing);
  // The node id of this process (tests and a caller that keeps its own).
  Datastore& set_node_id(kvs::NodeId id);
  // The clock transactions and the node bookkeeping read.
  Datastore& set_clock(kvs::Clock clock);
  // Tests: a stand-in for the statement compute the executor calls; empty restores the real one.
  Datastore& set_statement_compute(StatementCompute compute);

  // ---- what the datastore holds ----

  // A receiving handle of the notification channel, or nothing without one.
  std::optional<NotificationReceiver> notifications() const;
  const kvs::NodeId& node_id() const { return node_id_; }
  const std::shared_ptr<kvs::rocksdb::Db>& store() const { return store_; }
  const kvs::Clock& clock() const { return clock_; }
  const EngineOptions& engine_options() const { return engine_options_; }
  const cnf::Capabilities& capabilities() const { return capabilities_; }
  bool strict() const { return strict_; }
  bool auth_enabled() const { return auth_enabled_; }
  const std::optional<sql::Duration>& query_timeout() const { return query_timeout_; }
  const rt::Cancellation& closing() const { return closing_; }
  const std::optional<sql::Duration>& transaction_timeout() const { return transaction_timeout_; }
  const std::shared_ptr<idx::IndexStoreRegistry>& index_stores() const { return index_stores_; }
  // Shared with the live-query agent.
  const std::shared_ptr<LocalLiveQueries>& local_live_queries() const { return local_live_queries_; }
  const std::shared_ptr<CfWatermarks>& cf_watermarks() const { return cf_watermarks_; }

  // ---- start-up ----

  // Creates the root user `username` (Owner) when the store has no root user yet; with existing
  // root users it creates none and warns. Its own transaction, committed or cancelled either way
  // (engine/dbs/datastore_root_user.cpp).
  Result<void> ensure_initial_root_user(std::string_view username, std::string_view password);

  // ---- transactions ----

  // A new optimistic transaction over a fresh snapshot of the store, writable when `write` is set.
  Result<kvs::Transaction> transaction(bool write) override;
  Result<kvs::Transaction> transaction(bool write, kvs::LockMode lock);
  // Enters live queries of a committed transaction in the two maps: each under its table and id
  // (a second registration under the same key is added to its list), and a watermark of ten zero
  // bytes for a table that has none yet (an existing one keeps its position). Never fails.
  void track_live_queries(std::vector<kvs::PendingLiveQuery> live_queries) override;

  // ---- sessions ----

  // A session ends (its connection closes, it signs out or is invalidated): the live queries it
  // started on this node are killed and their counts given back, those registered for the change
  // feeds as well (engine/dbs/datastore_session_end.cpp). Answers how many were ended; one
  // transaction, so a failure ends none and is returned.
  Result<std::size_t> end_session(const iam::Session& session);

  // ---- the maintenance ticks, called once a second by the background tasks ----

  // The node agent's tick (engine/dbs/node_agent_tick.cpp) at the system clock's reading.
  Result<void> tick();
  // One tick at a wall-clock reading, ts being its whole seconds since the Unix epoch: the
  // timestamps of ts are saved, and only once they are committed the stale change feeds are
  // collected. A reading before the epoch fails with Internal "Clock may have gone backwards: "
  // and by how much, before any transaction is begun.
  Result<void> tick_at(std::chrono::system_clock::time_point now);
  // In one writable transaction, for every database in listing order: its versionstamp counter
  // advanced and the new versionstamp recorded under the timestamp entry of ts. Answers the
  // versionstamp of the last database, or nothing when the store holds none. Any failure cancels
  // the whole transaction, so no counter keeps an advance.
  Result<std::optional<kvs::Versionstamp>> save_timestamp_for_versionstamp(std::uint64_t ts);
  // In one writable transaction: the change-feed entries every database no longer keeps at ts are
  // deleted with the timestamp entries no lookup needs any more (cf/gc.h). Any failure cancels the
  // transaction, so nothing is deleted.
  Result<void> garbage_collect_stale_change_feeds(std::uint64_t ts);

  // The live-query agent's tick (engine/dbs/live_query_agent_tick.cpp), with the agent's options.
  // Succeeds at once when the change-feed live-query flag is off, when the datastore has no
  // notification channel ("Channels is none, short-circuiting") or when no live query is
  // registered ("No live queries, short-circuiting"). Otherwise each followed table's change feed
  // is read from its watermark (at most live_query_read_limit entries of its database), the
  // watermark moves to the last change set read, and every change is judged for each live query
  // of the table (a deletion as such, a write with its previous value when the feed kept it); the
  // notifications wait for room in the notification channel. Each table is judged in its own
  // namespace and database under the datastore's authentication and strict settings. A failing
  // judgement is Internal "Error checking lqs for notifications: " and the failure's text.
  Result<void> live_query_agent_tick(const Options& opt);

  // ---- requests ----

  // Parses `text` (its parse error is returned as it is) and processes the statements.
  Result<std::vector<Response>> execute(std::string_view text, const iam::Session& session,
                                        std::optional<Variables> vars);
  // Runs the statements for `session` with its variables: one Response per statement, in order.
  // Failures of single statements are in their responses; the call fails only before any of them
  // runs (expired session, refused anonymous session, timeout out of range, protected variable).
  Result<std::vector<Response>> process(sql::Query query, const iam::Session& session,
                                        std::optional<Variables> vars);
  // The same, with the session's query values taken from `kept` (made again only when the
  // session changed since they were made; see session_values.h).
  Result<std::vector<Response>> process(sql::Query query, const iam::Session& session,
                                        std::optional<Variables> vars, SessionValues& kept);
  // process, answering the executor's whole output (the responses and the first statement that
  // failed); its live-query registrations are handed over as process does.
  Result<ExecutorOutput> process_output(sql::Query query, const iam::Session& session, std::optional<Variables> vars);
  // One value in a transaction of its own (see the top of this file); refused for every session
  // when authentication is enabled without guest access.
  Result<sql::Value> compute(sql::Value value, const iam::Session& session, std::optional<Variables> vars);
  // As compute, never refused for lack of guest access.
  Result<sql::Value> evaluate(sql::Value value, const iam::Session& session, std::optional<Variables> vars);

 private:
  Options options_for(const iam::Session& session) const;
  // process's refusals before anything is built: an expired session, then an anonymous one
  // without guest access while authentication is enabled.
  Result<void> admit_query(const iam::Session& session) const;
  // process, with the session's values already made.
  Result<ExecutorOutput> process_with(sql::Query query, const iam::Session& session, std::optional<Variables> vars,
                                      const SessionValues::Values& values);
  Result<sql::Value> compute_value(sql::Value value, const iam::Session& session, std::optional<Variables> vars);

  std::shared_ptr<kvs::rocksdb::Db> store_;
  kvs::Clock clock_;
  kvs::NodeId node_id_;
  EngineOptions engine_options_;
  std::optional<sql::Duration> query_timeout_;
  rt::Cancellation closing_ = rt::Cancellation::create();
  std::optional<sql::Duration> transaction_timeout_;
  cnf::Capabilities capabilities_;
  std::shared_ptr<const cnf::Capabilities> shared_capabilities_;  // capabilities_, for the contexts
  // What options_for hands every request's options instead of new records: the default
  // capabilities and the anonymous auth of a session without one.
  std::shared_ptr<const cnf::Capabilities> option_capabilities_;
  std::shared_ptr<const iam::Auth> anonymous_;
  std::optional<rt::Channel<Notification>> notifications_;
  bool strict_ = false;
  bool auth_enabled_ = false;
  std::shared_ptr<idx::IndexStoreRegistry> index_stores_;
  std::shared_ptr<LocalLiveQueries> local_live_queries_;
  std::shared_ptr<CfWatermarks> cf_watermarks_;
  StatementCompute statement_compute_;
};

}  // namespace tolvane::dbs
