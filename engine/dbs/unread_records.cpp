/*
 * Decides, from the cheapest test to the dearest, whether a table scan may skip decoding a record.
 * The statement's shape is tested first, then the session and the depth left, then the transaction
 * and the table's definition; these settle the whole scan, and passable_record then judges each
 * scanned pair. A false answer is no failure: it leaves the records to the pipeline. Two
 * thread-local values sit beside this, a running count of records passed over and a switch that
 * closes the road.
 */
#include "engine/dbs/unread_records.h"

#include <variant>

#include "engine/cnf/max_computation_depth.h"
#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/iam/types/action.h"
#include "engine/key/decode.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/plain_form.h"

namespace tolvane::dbs {
namespace {

// Levels the pipeline may enter before it asks whether a record is its own answer (the stored
// form's road leaves the same).
constexpr unsigned kDepthMargin = 4;
// A record passed over is at most this share of the budget in its stored form: decoded, a plain
// record holds a few dozen times its bytes at most, so the pipeline's copies of one this small
// stay far inside the budget.
constexpr std::size_t kUnreadShareOfBudget = 128;

thread_local std::uint64_t passed_unread = 0;
thread_local bool every_record_read = false;

bool count_of_nothing(const sql::Value& expr) {
  const auto* boxed = std::get_if<Box<sql::Function>>(&expr.variant());
  if (boxed == nullptr) return false;
  const auto* normal = std::get_if<sql::Function::Normal>(&**boxed);
  return normal != nullptr && normal->name == "count" && normal->args.empty();
}

bool names_one_field(const sql::Value& expr) {
  const auto* idiom = std::get_if<sql::Idiom>(&expr.variant());
  return idiom != nullptr && idiom->parts.size() == 1 && std::holds_alternative<sql::Part::Field>(idiom->parts.front());
}

}  // namespace

// An empty group list is GROUP ALL, so GROUP BY n is refused. One other field is enough to refuse:
// count() with math::sum(n) fails at the second.
bool counts_records_only(const sql::SelectStatement& s) {
  if (!s.group || !s.group->groups.empty() || s.expr.fields.empty()) return false;
  for (const sql::Field& f : s.expr.fields) {
    const auto* single = std::get_if<sql::Field::Single>(&f);
    if (single == nullptr || !count_of_nothing(single->expr)) return false;
  }
  return true;
}

// The step `name.first` has two parts and is refused, as is `n + 1`, which is no idiom.
bool projects_record_alone(const sql::SelectStatement& s) {
  if (s.group || s.order || s.split || s.expr.fields.empty()) return false;
  for (const sql::Field& f : s.expr.fields) {
    if (std::holds_alternative<sql::Field::All>(f)) continue;
    if (!names_one_field(std::get<sql::Field::Single>(f).expr)) return false;
  }
  return true;
}

Result<bool> may_pass_unread(const Frame& frame, const IterationStatement& stm, std::string_view table) {
  const sql::SelectStatement* s = stm.select();
  if (every_record_read || s == nullptr || s->only || s->with || s->cond || s->split || s->version || s->explain) return false;
  if (!counts_records_only(*s) && !(s->start && projects_record_alone(*s))) return false;
  const Options& opt = frame.opt();
  // Tested ahead of the table lookup, so a session without a namespace or database gets false here
  // and never reaches the TRY calls.
  if (!opt.selected_ns() || !opt.selected_db() || opt.check_perms(iam::Action::View)) return false;
  if (opt.depth() + kDepthMargin + sql::stored::kStoredFormLevels > cnf::max_computation_depth()) return false;
  return read_only_over_stored_table(frame, table);
}

Result<bool> read_only_over_stored_table(const Frame& frame, std::string_view table) {
  const Options& opt = frame.opt();
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  auto tx = frame.txn().lock();
  if (tx->is_writable()) return false;
  auto def = kvs::catalogue::table_cached(*tx, ns, db, table);
  if (!def) {
    // An undefined table closes the road instead of failing the scan; other catalogue errors are
    // passed on.
    if (def.error().is<err::TbNotFound>()) return false;
    return fail(std::move(def).error());
  }
  return !(*def)->view;
}

std::size_t unread_record_bytes() {
  // A budget of 1 MiB gives 8192 bytes: a record of 8192 may be passed over, one of 8193 is read.
  return static_cast<std::size_t>(cnf::statement_value_budget() / kUnreadShareOfBudget);
}

bool passable_record(kvs::KeyRef key, kvs::ValRef val, kvs::KeyRef head, std::string_view tb, std::size_t most_bytes) {
  // The size comparison comes first, so a large record is refused before its bytes are examined.
  return val.size() <= most_bytes && key::scanned_key_names_record(key, head, tb) &&
         sql::stored::stored_record_is_answer(val);
}

// The count is never reset, so a caller subtracts two readings taken on the same thread.
std::uint64_t records_passed_unread() { return passed_unread; }
void note_passed_unread(std::uint64_t n) { passed_unread += n; }

bool every_record_takes_the_pipeline() { return every_record_read; }

// Saving the earlier value lets guards nest: when an inner one ends, the switch stays on for the
// outer.
PipelineForEveryRecord::PipelineForEveryRecord() : outer_(every_record_read) { every_record_read = true; }
PipelineForEveryRecord::~PipelineForEveryRecord() { every_record_read = outer_; }

}  // namespace tolvane::dbs
