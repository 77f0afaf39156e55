// The permission step: the table's permission clause for the statement's kind of access. Only
// records are judged; a session whose roles already grant the action at the selected namespace
// and database is never judged. A clause runs with permission checks off (it may read what it
// needs), against the record as stored for DELETE and as the statement shapes it otherwise.
//
// A write that reads what it found needs the select permission as well: selectable() judges it
// for the condition of UPDATE and DELETE and for the output of any write over a stored record.
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/eval/compute.h"
#include "engine/iam/types/auth.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::doc {
namespace {

// A record user works only inside its own scope's database: both selections are checked before
// either comparison.
Result<void> check_scope(const dbs::Options& opt) {
  const auto* sc = std::get_if<iam::Level::Scope>(&opt.auth()->actor.res.level);
  if (sc == nullptr) return {};
  if (!opt.selected_ns()) return fail(err::NsEmpty{});
  if (!opt.selected_db()) return fail(err::DbEmpty{});
  if (*opt.selected_ns() != sc->ns) return fail(err::NsNotAllowed{*opt.selected_ns()});
  if (*opt.selected_db() != sc->db) return fail(err::DbNotAllowed{*opt.selected_db()});
  return {};
}

// One permission clause over one version of the record: Ignore when it refuses.
Result<void> judge(const dbs::Frame& frame, const sql::Permission& perm, const DocumentVersion& version) {
  if (std::holds_alternative<sql::Permission::None>(perm)) return fail(err::Ignore{});
  const auto* specific = std::get_if<sql::Permission::Specific>(&perm);
  if (specific == nullptr) return {};
  const dbs::Options unchecked = frame.opt().with_perms(false);
  const eval::CurrentDoc doc = version.cursor();
  const sql::Value v = TRY(eval::compute(specific->value, frame.with(unchecked).with_doc(&doc)));
  if (!v.is_truthy()) return fail(err::Ignore{});
  return {};
}

}  // namespace

Result<void> Document::allow(const Frame& frame, const Stm& stm) {
  const dbs::Options& opt = frame.opt();
  if (!id) return {};
  const bool select = stm.kind() == dbs::IterationKind::Select;
  const bool del = stm.kind() == dbs::IterationKind::Delete;
  if (!opt.check_perms(select ? iam::Action::View : iam::Action::Edit)) return {};
  TRY(check_scope(opt));
  const auto tb = TRY(table_def(opt, frame.txn()));
  const sql::Permissions& p = tb->permissions;
  const sql::Permission& perm = select ? p.select : del ? p.delete_ : is_new() ? p.create : p.update;
  return judge(frame, perm, del ? initial : current);
}

Result<void> Document::selectable(const Frame& frame, const DocumentVersion& version) const {
  const dbs::Options& opt = frame.opt();
  if (!id || !opt.check_perms(iam::Action::View)) return {};
  TRY(check_scope(opt));
  const auto tb = TRY(table_def(opt, frame.txn()));
  return judge(frame, tb->permissions.select, version);
}

}  // namespace tolvane::doc
