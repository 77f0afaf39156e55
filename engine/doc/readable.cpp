// What the session may read of a record: the places whose field select permission refuses them,
// and the record without them. A session's own expressions are evaluated over that readable copy,
// so no condition, projection, data clause or RETURN reaches a value the output would hide; the
// stored record keeps every field.
#include <ranges>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/eval/compute.h"
#include "engine/eval/paths/path.h"
#include "engine/iam/types/action.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

using FieldDefs = kvs::SharedDefs<sql::DefineFieldStatement>;

// Without a record id, or where the options ask for no view check, nothing is hidden. The
// functions below test this first, so such a caller pays for no definition lookup, no copy and no
// condition.
bool judged_for_viewing(const Document& doc, const dbs::Frame& frame) {
  return doc.id && frame.opt().check_perms(iam::Action::View);
}

}  // namespace

// True means only that some field has to be judged: a conditional permission counts even if it
// would hold for this record. With no definitions the answer is false.
bool Document::any_field_restricted(const FieldDefs& defs) {
  for (const sql::DefineFieldStatement& def : *defs) {
    if (!std::holds_alternative<sql::Permission::Full>(def.permissions.select)) return true;
  }
  return false;
}

// Places are looked up in `out`, but their values are read from `judged` at the same paths, so
// `out` must still have the layout of `judged`. If element 0 had already been cut from `out`, its
// new element 0 would be judged by the value of the old one.
Result<std::vector<sql::Idiom>> Document::unreadable_paths(const Frame& frame, const FieldDefs& defs,
                                                           const DocumentVersion& judged,
                                                           const sql::Value& out) const {
  std::vector<sql::Idiom> refused;
  if (!judged_for_viewing(*this, frame)) return refused;
  const eval::CurrentDoc doc = judged.cursor();
  // The condition is evaluated with permission checks off, so what it reads is not itself cut by
  // the session's rights.
  const dbs::Options unchecked = frame.opt().with_perms(false);
  for (const sql::DefineFieldStatement& def : *defs) {
    const sql::Permission& perm = def.permissions.select;
    if (std::holds_alternative<sql::Permission::Full>(perm)) continue;
    // One definition can match several places, and each is judged on its own; a definition that
    // matches none evaluates nothing.
    for (sql::Idiom& path : sql::value_matching_paths(out, def.name.parts)) {
      // A permission that is neither full nor conditional skips this block, and the place is
      // refused outright.
      if (const auto* specific = std::get_if<sql::Permission::Specific>(&perm)) {
        dbs::Context child = dbs::Context::new_child(frame.ctx());
        child.add_value("value", dbs::ContextValue::owned(sql::value_pick(judged.value(), path.parts)));
        const Frame guarded = frame.with(child).with(unchecked).with_doc(&doc);
        // A condition that fails to evaluate ends the whole step with its error; it counts neither
        // as a grant nor as a refusal.
        const sql::Value allowed = TRY(eval::compute(specific->value, guarded));
        if (allowed.is_truthy()) continue;
      }
      refused.push_back(std::move(path));
    }
  }
  return refused;
}

Result<void> Document::hide_unreadable_fields(const Frame& frame, const FieldDefs& defs, const DocumentVersion& judged,
                                              sql::Value& out) const {
  if (!judged_for_viewing(*this, frame) || !any_field_restricted(defs)) return {};
  const std::vector<sql::Idiom> refused = TRY(unreadable_paths(frame, defs, judged, out));
  // Last first: removing an element never moves a place still to be removed.
  for (const sql::Idiom& path : std::views::reverse(refused)) TRY(eval::value_del(out, frame, path.parts));
  return {};
}

Result<void> Document::hide_unreadable_fields(const Frame& frame, const DocumentVersion& judged,
                                              sql::Value& out) const {
  if (!judged_for_viewing(*this, frame)) return {};
  const FieldDefs defs = TRY(field_defs(frame.opt(), frame.txn()));
  return hide_unreadable_fields(frame, defs, judged, out);
}

Result<eval::CurrentDoc> Document::readable(const Frame& frame, const FieldDefs& defs,
                                            const DocumentVersion& version) const {
  eval::CurrentDoc whole = version.cursor();
  if (!judged_for_viewing(*this, frame) || !any_field_restricted(defs)) return whole;
  // Only this copy is cut. `version` stays complete, as the conditions are judged against it.
  sql::Value copy = version.value();
  TRY(hide_unreadable_fields(frame, defs, version, copy));
  eval::CurrentDoc seen = eval::CurrentDoc::owned(std::move(copy), std::move(whole.rid));
  // Only `rid` was moved out of `whole`, so its other members can still be carried over.
  seen.ir = whole.ir;
  seen.doc_id = whole.doc_id;
  return seen;
}

Result<eval::CurrentDoc> Document::readable(const Frame& frame, const DocumentVersion& version) const {
  if (!judged_for_viewing(*this, frame)) return version.cursor();
  const FieldDefs defs = TRY(field_defs(frame.opt(), frame.txn()));
  return readable(frame, defs, version);
}

}  // namespace tolvane::doc
