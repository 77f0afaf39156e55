// The field step: the table's field definitions applied to the record a write produces. For every
// definition, in key order, and every place its path reaches in the record as it stands (so a
// later definition sees what an earlier one wrote):
//   DEFAULT (new record, field missing)  TYPE  VALUE  TYPE  ASSERT  PERMISSIONS (create/update)
// then the result is written back at that place, or the place removed when it is NONE. The
// expressions see "input" (what the statement changed there), "value" and "after" (the working
// value), "before" (the stored value there) and the record as it stands. A place a field
// permission refuses keeps its stored value, and so does everything below it. OPTION IMPORT skips it.
#include <algorithm>
#include <span>
#include <utility>
#include <variant>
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
#include "engine/sql/patch/apply.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value_ops/coerce.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

// What the expressions of one place see besides the record.
struct FieldScope {
  const sql::Value& input;
  const sql::Value& before;
};

Result<sql::Value> field_expr_compute(const sql::Value& expr, const dbs::Frame& frame, const Document& doc,
                                      const FieldScope& scope, const sql::Value& value) {
  dbs::Context child = dbs::Context::new_child(frame.ctx());
  child.add_value("input", dbs::ContextValue::borrowed(scope.input));
  child.add_value("value", dbs::ContextValue::borrowed(value));
  child.add_value("after", dbs::ContextValue::borrowed(value));
  child.add_value("before", dbs::ContextValue::borrowed(scope.before));
  const eval::CurrentDoc cur = doc.current.cursor();
  return eval::compute(expr, frame.with(child).with_doc(&cur));
}

// TYPE: a refused conversion names the record, the value, the defined path and the kind.
Result<sql::Value> field_type_check(sql::Value v, const sql::DefineFieldStatement& def, const sql::Thing& rid) {
  Result<sql::Value> out = sql::coerce_to(std::move(v), *def.kind);
  if (out) return out;
  if (const auto* refused = out.error().get_if<err::CoerceTo>()) {
    return fail(err::FieldCheck{sql::display(rid), sql::display(refused->from.get<sql::Value>()), def.name,
                                sql::display(*def.kind)});
  }
  return out;
}

// The expression that fills a missing field of a new record: DEFAULT, else a VALUE that needs
// nothing of the record.
const sql::Value* field_default_expr(const sql::DefineFieldStatement& def) {
  if (def.default_) return &*def.default_;
  if (def.value && def.value->is_static()) return &*def.value;
  return nullptr;
}

// What `path` reaches in `value`, in place where it names one place, else built into `built`.
const sql::Value& in_place_or_built(const sql::Value& value, std::span<const sql::Part> path, sql::Value& built) {
  if (const sql::Value* place = sql::value_place(value, path)) return *place;
  built = sql::value_pick(value, path);
  return built;
}

bool field_is_none(const sql::Value& v) { return std::holds_alternative<sql::Value::None>(v.variant()); }

// Whether `path` lies at or below one of the places a field permission kept as stored.
bool field_under_refused(const std::vector<sql::Idiom>& refused, const sql::Idiom& path) {
  return std::ranges::any_of(refused, [&](const sql::Idiom& r) {
    return r.parts.size() <= path.parts.size() && std::equal(r.parts.begin(), r.parts.end(), path.parts.begin());
  });
}

}  // namespace

Result<void> Document::field(const Frame& frame, const Stm&) {
  const dbs::Options& opt = frame.opt();
  if (opt.import()) return {};
  if (!id) return {};
  const auto defs = TRY(field_defs(opt, frame.txn()));
  // A table without field definitions leaves the record as it is: no changes to take.
  if (defs->empty()) return {};
  // Taken before the first definition runs: "input" and "before" never follow the step's writes.
  const sql::Value changes = sql::changed_fields(initial.value(), current.value());
  const bool judged = opt.check_perms(iam::Action::Edit);
  const dbs::Options unchecked = opt.with_perms(false);
  const bool fresh = is_new();
  // Places whose change a permission refused: what lies below them (an element definition's
  // place, say) keeps its stored value too, whatever its own definition computes.
  std::vector<sql::Idiom> refused;
  for (const sql::DefineFieldStatement& def : *defs) {
    const sql::Value* default_expr = field_default_expr(def);
    for (auto& [path, found] : sql::value_walk(current.value(), def.name.parts)) {
      // Read where they are: neither the record as it was nor the changes move during the step,
      // and a large field would otherwise be held three times over beside the working value.
      sql::Value built_before;
      sql::Value built_input;
      const sql::Value& before = in_place_or_built(initial.value(), path.parts, built_before);
      const sql::Value& input = in_place_or_built(changes, path.parts, built_input);
      const FieldScope scope{input, before};
      sql::Value working = std::move(found);
      if (default_expr != nullptr && fresh && field_is_none(working)) {
        working = TRY(field_expr_compute(*default_expr, frame, *this, scope, working));
      }
      if (def.kind) working = TRY(field_type_check(std::move(working), def, *id));
      if (def.value) working = TRY(field_expr_compute(*def.value, frame, *this, scope, working));
      if (def.kind) working = TRY(field_type_check(std::move(working), def, *id));
      if (def.assert_) {
        const sql::Value ok = TRY(field_expr_compute(*def.assert_, frame, *this, scope, working));
        if (!ok.is_truthy()) {
          return fail(err::FieldValue{sql::display(*id), sql::display(working), def.name, sql::display(*def.assert_)});
        }
      }
      if (judged) {
        const sql::Permission& perm = fresh ? def.permissions.create : def.permissions.update;
        bool allowed = !std::holds_alternative<sql::Permission::None>(perm);
        if (const auto* specific = std::get_if<sql::Permission::Specific>(&perm)) {
          const sql::Value verdict =
              TRY(field_expr_compute(specific->value, frame.with(unchecked), *this, scope, working));
          allowed = verdict.is_truthy();
        }
        if (!allowed) refused.push_back(path);
        if (!allowed || field_under_refused(refused, path)) working = before;
      }
      if (field_is_none(working)) {
        TRY(eval::value_del(current.value_mut(), frame, path.parts));
      } else {
        TRY(eval::value_set(current.value_mut(), frame, path.parts, std::move(working)));
      }
    }
  }
  return {};
}

}  // namespace tolvane::doc
