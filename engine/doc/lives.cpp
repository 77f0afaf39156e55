// The live-query step: every live query registered on the record's table is judged as the client
// that registered it would see the change (its WHERE clause, the table's select permission and
// the fields it may read, all under its stored session and authentication), and a notification
// goes to each local live query that may see it.
//
// The table's permission is judged before the WHERE clause, and both, like the output, run over
// the record without the fields the owner may not read (and, before the change, nothing of a
// version the table's permission refused the owner), through a read-only view of the writer's
// transaction (they see its uncommitted writes, and a write inside them is refused) and under a
// deadline of their own (cnf/live_query_limits.h).
//
// A live query's own evaluations never fail the writer: a WHERE clause, a permission expression
// or an output that cannot be computed (memory refused, or its deadline passed, included) skips
// that live query with a warning, and a local one is sent the notification of the skip
// (Notification::missed_change), so that its reader is told it missed a change. A closed
// notification channel does fail the step, as nothing could be delivered.
#include <string>
#include <utility>
#include <vector>

#include "engine/cnf/feature_flags.h"
#include "engine/cnf/live_query_limits.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/notification.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/doc/reserved_fields.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/err/within_memory.h"
#include "engine/eval/paths/path.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/patch/apply.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value_ops/path.h"
#include "engine/util/log.h"

namespace tolvane::doc {
namespace {

constexpr std::string_view kLivesLogTarget = "tolvane::doc::lives";

sql::Value session_entry(const sql::Value& session, std::string_view name) {
  const sql::Idiom path({sql::Part(sql::Part::Field{sql::Ident{std::string(name)}})});
  return sql::value_pick(session, path.parts);
}

// The id of the session a live query reads for, which the hold bounds what it keeps by: a text
// in `reader`, or empty when it has none.
std::string_view reader_of(const sql::Value& reader) {
  const auto* id = std::get_if<sql::Strand>(&reader.variant());
  return id != nullptr ? std::string_view(id->value) : std::string_view();
}

// What became of the record for one live query: the action and its word.
struct LiveChange {
  dbs::NotificationAction action;
  std::string_view word;
};

LiveChange live_change(bool deleting, bool is_new) {
  if (deleting) return {dbs::NotificationAction::Delete, "DELETE"};
  if (is_new) return {dbs::NotificationAction::Create, "CREATE"};
  return {dbs::NotificationAction::Update, "UPDATE"};
}

sql::Duration judgement_timeout() {
  const auto ms = static_cast<std::uint64_t>(cnf::live_query_judgement_timeout().count());
  return sql::Duration{ms / 1000, static_cast<std::uint32_t>(ms % 1000 * 1'000'000)};
}

// Success, Ignore for a live query that is not told, or the evaluation's error.
Result<void> judged_truthy(Result<sql::Value> computed) {
  if (!computed) return fail(std::move(computed).error());
  if (!computed->is_truthy()) return fail(err::Ignore{});
  return {};
}

}  // namespace

Result<kvs::SharedDefs<sql::LiveStatement>> Document::live_queries(const Opt& opt, Txn& txn) const {
  if (!id) return fail(err::Unreachable{"the live queries were asked for a value without a record id"});
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  auto g = txn.lock();
  return kvs::catalogue::list_of_table<kvs::def::LiveQuery>(*g, table_lists(*g, ns, db), ns, db, id->tb);
}

Result<void> Document::lives(const Frame& frame, const Stm& stm) {
  if (!changed()) return {};
  const std::optional<dbs::NotificationSink>& sender = frame.opt().sender();
  if (!sender) return {};
  // The flag reads the environment: with no live query on the table it cannot change what this
  // step does, so it is read only when there are some (or the listing failed: its error is
  // answered only while the flag leaves live queries to this step).
  auto read = live_queries(frame.opt(), frame.txn());
  if (!(read && (*read)->empty()) && cnf::feature_flag_enabled(cnf::kChangeFeedLiveQueries)) return {};
  const auto lives = TRY(std::move(read));
  std::vector<const sql::LiveStatement*> listed;
  listed.reserve(lives->size());
  for (const sql::LiveStatement& lq : *lives) listed.push_back(&lq);
  return check_lqs_and_send_notifications(frame.opt(), stm.kind() == dbs::IterationKind::Delete, frame.txn(),
                                          listed, *sender);
}

Result<void> Document::lq_may_view(const Frame& live, const LiveDefs& defs) const {
  if (!live.opt().check_perms(iam::Action::View)) return {};
  if (!defs.table) return fail(defs.table.error());
  const sql::Permission& perm = (*defs.table)->permissions.select;
  if (std::holds_alternative<sql::Permission::None>(perm)) return fail(err::Ignore{});
  if (std::holds_alternative<sql::Permission::Full>(perm)) return {};
  const dbs::Options unchecked = live.opt().with_perms(false);
  return judged_truthy(eval::compute(std::get<sql::Permission::Specific>(perm).value, live.with(unchecked)));
}

Result<void> Document::lq_condition_holds(const Frame& live, const sql::LiveStatement& lq) const {
  if (!lq.cond) return {};
  return judged_truthy(eval::compute(lq.cond->value, live));
}

Result<eval::CurrentDoc> Document::lq_before(const Frame& live, const LiveDefs& defs) const {
  if (!defs.fields) return fail(defs.fields.error());
  if (is_new()) return readable(live, *defs.fields, initial);  // nothing before it to judge
  const eval::CurrentDoc whole = initial.cursor();
  if (auto viewed = lq_may_view(live.with_doc(&whole), defs); !viewed) {
    if (!viewed.error().is<err::Ignore>()) return fail(std::move(viewed).error());
    return eval::CurrentDoc::owned(sql::Value(), whole.rid);
  }
  return readable(live, *defs.fields, initial);
}

Result<sql::Value> Document::lq_output(const Frame& live, const LiveDefs& defs, const sql::LiveStatement& lq,
                                       bool deleting) const {
  if (!defs.fields) return fail(defs.fields.error());
  const dbs::Options fopt = live.opt().with_futures(true);
  const dbs::Frame futures = live.with(fopt);
  sql::Value out;
  if (deleting) {
    out = TRY(eval::compute(initial.value(), futures));
    TRY(eval::value_del(out, futures, edge_marker_path().parts));
    TRY(hide_unreadable_fields(futures, *defs.fields, initial, out));
    return out;
  }
  const eval::CurrentDoc after = TRY(readable(futures, *defs.fields, current));
  if (lq.expr.fields.empty()) {
    // Taken between the readable copies: nothing in it is hidden.
    const eval::CurrentDoc before = TRY(lq_before(futures, defs));
    out = sql::operations_to_value(sql::diff_operations(before.value(), after.value(), sql::Idiom(),
                                                        [&] { return futures.ctx().should_stop(); }));
  } else {
    // Computed from the readable record alone: nothing in it is hidden.
    out = TRY(eval::fields_compute(lq.expr, futures.with_doc(&after), false));
  }
  sql::value_cut(out, edge_marker_path().parts);
  return out;
}

Result<void> Document::check_lqs_and_send_notifications(const Opt& opt, bool deleting, Txn& txn,
                                                        const std::vector<const sql::LiveStatement*>& lives,
                                                        dbs::NotificationSink sender) const {
  log::trace(kLivesLogTarget, "Called check_lqs_and_send_notifications with {} live statements", lives.size());
  if (lives.empty()) return {};
  const LiveChange change = live_change(deleting, is_new());
  const DocumentVersion& judged = deleting ? initial : current;
  const sql::Uuid own = opt.id().value_or(sql::Uuid{});
  // Definitions as the writer's transaction holds them; everything a live query computes runs
  // through a read-only view of that transaction, so it sees the writer's uncommitted writes as
  // the writer does and can make none.
  const LiveDefs defs{table_def(opt, txn), field_defs(opt, txn)};
  std::shared_ptr<kvs::SharedTransaction> view;
  if (txn.lock()->is_writable()) view = TRY(txn.read_only_view());
  kvs::SharedTransaction& ltxn = view ? *view : txn;
  for (const sql::LiveStatement* lq : lives) {
    if (!lq->session) {
      log::trace(kLivesLogTarget, "live query did not have a session, skipping");
      continue;
    }
    if (!lq->auth) {
      log::trace(kLivesLogTarget, "live query did not have auth info, skipping");
      continue;
    }
    const bool local = own == sql::Uuid{} || lq->node == sql::Uuid{} || own == lq->node;
    bool judging_view = true;  // which test an Ignore comes from, for its trace text
    auto judge = [&]() -> Result<std::optional<sql::Value>> {
      const dbs::Options lopt = opt.with_perms(true).with_auth(std::make_shared<const iam::Auth>(*lq->auth));
      dbs::Context ctx = dbs::Context::background();
      ctx.add_value("auth", dbs::ContextValue::owned(session_entry(*lq->session, "sd")));
      ctx.add_value("scope", dbs::ContextValue::owned(session_entry(*lq->session, "sc")));
      ctx.add_value("token", dbs::ContextValue::owned(session_entry(*lq->session, "tk")));
      ctx.add_value("session", dbs::ContextValue::borrowed(*lq->session));
      ctx.add_value("event", dbs::ContextValue::owned(sql::Value(sql::Strand{std::string(change.word)})));
      TRY(ctx.add_timeout(judgement_timeout()));
      // The table's permission first: a record the owner may not see is never handed to its
      // condition. Then the condition and the output over what the owner may read.
      const dbs::Frame owner(ctx, lopt, ltxn, nullptr);
      const eval::CurrentDoc whole = judged.cursor();
      TRY(lq_may_view(owner.with_doc(&whole), defs));
      judging_view = false;
      if (!defs.fields) return fail(defs.fields.error());
      const eval::CurrentDoc seen = TRY(readable(owner, *defs.fields, judged));
      const eval::CurrentDoc after = TRY(readable(owner, *defs.fields, current));
      const eval::CurrentDoc before = TRY(lq_before(owner, defs));
      dbs::Context child = dbs::Context::new_child(ctx);
      child.add_value("value", dbs::ContextValue::borrowed(after.value()));
      child.add_value("after", dbs::ContextValue::borrowed(after.value()));
      child.add_value("before", dbs::ContextValue::borrowed(before.value()));
      const dbs::Frame frame = owner.with(child).with_doc(&seen);
      TRY(lq_condition_holds(frame, *lq));
      log::trace(kLivesLogTarget, "Notification node matches live query: {} ({} != {})", local ? "true" : "false",
                 sql::uuid_text(own), sql::uuid_text(lq->node));
      if (!local) return std::nullopt;
      switch (change.action) {
        case dbs::NotificationAction::Delete: log::trace(kLivesLogTarget, "Sending lq delete notification"); break;
        case dbs::NotificationAction::Create: log::trace(kLivesLogTarget, "Sending lq create notification"); break;
        case dbs::NotificationAction::Update: log::trace(kLivesLogTarget, "Sending lq update notification"); break;
      }
      return TRY(lq_output(frame, defs, *lq, deleting));
    };
    // Memory refused while judging is that live query's failure, as any other of its own; what
    // the judging built is released on the way out.
    Result<std::optional<sql::Value>> outcome = err::refusal_as_error(judge);
    if (!outcome) {
      const rt::WithoutRefusal warning;  // the skip is told whatever memory is left
      if (outcome.error().is<err::Ignore>()) {
        if (judging_view) {
          log::trace(kLivesLogTarget, "live query did not have permission to view this document, skipping");
        } else {
          log::trace(kLivesLogTarget, "live query did not match the where clause, skipping");
        }
        continue;
      }
      log::warn(kLivesLogTarget, "live query {} could not be judged, skipping: {}", sql::uuid_text(lq->id),
                outcome.error().to_string());
      if (!local) continue;
      // Its reader is told that it missed this change (nothing of the record goes with it).
      const sql::Value reader = session_entry(*lq->session, "id");
      if (!sender.send(dbs::Notification::missed_change(lq->id, change.action), reader_of(reader))) {
        return fail(err::Channel{"sending into a closed channel"});
      }
      continue;
    }
    if (!*outcome) continue;
    // Held for its reader outside the writer's account, bounded by its session (id) as well.
    const sql::Value reader = session_entry(*lq->session, "id");
    if (!sender.send(dbs::Notification{lq->id, change.action, std::move(**outcome)}, reader_of(reader))) {
      return fail(err::Channel{"sending into a closed channel"});
    }
  }
  log::trace(kLivesLogTarget, "Ended check_lqs_and_send_notifications");
  return {};
}

}  // namespace tolvane::doc
