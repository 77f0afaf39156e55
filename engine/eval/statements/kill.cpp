// KILL: ends a live query this node registered in the selected database, by deleting its node
// entry and its table entry; its count (kvs/live_query_counts.h) goes once the KILL commits. The id is a uuid, or a parameter holding a uuid or its text.
#include <string>
#include <string_view>
#include <utility>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/key/root.h"
#include "engine/kvs/cluster_entries.h"
#include "engine/kvs/node.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/kill.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "engine/util/encoding.h"

namespace tolvane::eval {
namespace {

std::unexpected<EngineError> kill_refused(const sql::KillStatement& s) {
  return fail(err::KillStatement{sql::display(s.id)});
}

Result<sql::Uuid> kill_target_id(const sql::KillStatement& s, const dbs::Frame& frame) {
  if (const auto* id = std::get_if<sql::Uuid>(&s.id.variant())) return *id;
  if (!std::holds_alternative<sql::Param>(s.id.variant())) return kill_refused(s);
  const sql::Value held = TRY(compute(s.id, frame));
  if (const auto* id = std::get_if<sql::Uuid>(&held.variant())) return *id;
  if (const auto* text = std::get_if<sql::Strand>(&held.variant())) {
    if (auto parsed = kvs::node_id_parse(text->value)) return *parsed;
  }
  return kill_refused(s);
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
  if (!table) return kill_refused(s);
  const std::string tb(reinterpret_cast<const char*>(table->data()), table->size());
  if (!util::is_utf8(tb)) return kill_refused(s);
  TRY(guard->del(nk));
  TRY(kvs::del_lv(*guard, ns, db, tb, lq));
  TRY(guard->uncount_live_query_at_commit(lq));
  return sql::Value();
}

}  // namespace tolvane::eval
