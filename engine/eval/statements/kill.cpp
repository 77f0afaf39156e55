// KILL: ends a live query this node registered in the selected database, by deleting its node
// entry and its table entry; its count (kvs/live_query_counts.h) goes once the KILL commits. The id is a uuid, or a parameter holding a uuid or its text.
// Only the user that started the live query (dbs/live_query_owner.h) or an editor or owner of its
// database may end it; to anyone else its id answers as one that is not registered, so a KILL
// tells nobody which ids exist.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/live_query_owner.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/resource.h"
#include "engine/key/root.h"
#include "engine/kvs/cluster_entries.h"
#include "engine/kvs/node.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/ast/statements/kill.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"
#include "engine/util/encoding.h"

namespace tolvane::eval {
namespace {

// The refusal names the id as the user gave it: a uuid or a text as its own characters (not in
// quotes, which the message adds), a parameter by the value it held.
std::unexpected<EngineError> kill_refused(const sql::Value& id) {
  if (const auto* uuid = std::get_if<sql::Uuid>(&id.variant())) return fail(err::KillStatement{sql::uuid_text(*uuid)});
  if (const auto* text = std::get_if<sql::Strand>(&id.variant())) return fail(err::KillStatement{text->value});
  return fail(err::KillStatement{sql::display(id)});
}

Result<sql::Uuid> kill_target_id(const sql::KillStatement& s, const dbs::Frame& frame) {
  if (const auto* id = std::get_if<sql::Uuid>(&s.id.variant())) return *id;
  if (!std::holds_alternative<sql::Param>(s.id.variant())) return kill_refused(s.id);
  const sql::Value held = TRY(compute(s.id, frame));
  if (const auto* id = std::get_if<sql::Uuid>(&held.variant())) return *id;
  if (const auto* text = std::get_if<sql::Strand>(&held.variant())) {
    if (auto parsed = kvs::node_id_parse(text->value)) return *parsed;
  }
  return kill_refused(held);
}

// The user that started it, or one who may edit the selected database (which holds it).
bool may_kill(const sql::LiveStatement* started, const dbs::Frame& frame) {
  const dbs::Options& opt = frame.opt();
  const std::optional<std::string> session = dbs::session_value_id(frame.ctx().value("session"));
  if (started != nullptr && dbs::live_query_started_by(*started, *opt.auth(), session)) return true;
  return opt.is_allowed(iam::Action::Edit, iam::ResourceKind::Database, sql::Base(sql::Base::Db{})).has_value();
}

}  // namespace

Result<sql::Value> statement_compute(const sql::KillStatement& s, const dbs::Frame& frame) {
  const dbs::Options& opt = frame.opt();
  if (!opt.live()) return fail(err::RealtimeDisabled{});
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  // Not under the transaction's lock: a parameter may read the transaction itself.
  const sql::Uuid lq = TRY(kill_target_id(s, frame));
  auto guard = frame.txn().lock();
  key::Lq node_key;
  node_key.nd = TRY(opt.id());
  node_key.lq = lq;
  node_key.ns = ns;
  node_key.db = db;
  const kvs::Key nk = TRY(node_key.encode());
  const std::optional<kvs::Val> table = TRY(guard->get(nk));
  if (!table) return kill_refused(sql::Value(lq));
  const std::string tb(reinterpret_cast<const char*>(table->data()), table->size());
  if (!util::is_utf8(tb)) return kill_refused(sql::Value(lq));
  // A table entry that no longer reads back proves no starter: only an editor may clear it away.
  const Result<sql::LiveStatement> started = kvs::get_lv(*guard, ns, db, tb, lq);
  if (!may_kill(started ? &*started : nullptr, frame)) return kill_refused(sql::Value(lq));
  TRY(guard->del(nk));
  TRY(kvs::del_lv(*guard, ns, db, tb, lq));
  TRY(guard->uncount_live_query_at_commit(lq));
  return sql::Value();
}

}  // namespace tolvane::eval
