#include "engine/dbs/matched_ids.h"

#include <algorithm>
#include <variant>

#include "engine/cnf/max_computation_depth.h"
#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/planner_stage.h"
#include "engine/dbs/processor.h"
#include "engine/dbs/unread_records.h"
#include "engine/iam/types/action.h"
#include "engine/idx/planner/query_executor.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/plain_record_id.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {
namespace {

thread_local std::uint64_t answered_by_ids = 0;

// Levels the pipeline enters before it reads a record, with the condition's and projection's own.
constexpr unsigned kMatchDepthMargin = 8;
// What the pipeline holds of a record read, by its stored bytes (decoded plain data takes a few
// dozen times its bytes at most, and its document and answer besides), beside the page of
// decoded records it reads ahead.
constexpr std::uint64_t kMatchHeldPerStoredByte = 32;
constexpr std::uint64_t kMatchHeldPerRecord = 256;

// The idiom `name` alone: one field.
const sql::Idiom* one_field(const sql::Value& v) {
  const auto* idiom = std::get_if<sql::Idiom>(&v.variant());
  if (idiom == nullptr || idiom->parts.size() != 1 || !std::holds_alternative<sql::Part::Field>(idiom->parts.front())) {
    return nullptr;
  }
  return idiom;
}

bool projects_id_alone(const sql::Fields& fields) {
  if (fields.fields.size() != 1) return false;
  const auto* single = std::get_if<sql::Field::Single>(&fields.fields.front());
  if (single == nullptr || single->alias) return false;
  const sql::Idiom* idiom = one_field(single->expr);
  return idiom != nullptr && std::get<sql::Part::Field>(idiom->parts.front()).name.value == "id";
}

// The condition `field @@ 'text'`, or null: computing its operands over a plain record reads one
// field and a literal, neither of which can fail.
const sql::Expression* plain_match(const sql::Value& cond) {
  const auto* boxed = std::get_if<Box<sql::Expression>>(&cond.variant());
  if (boxed == nullptr) return nullptr;
  const auto* binary = std::get_if<sql::Expression::Binary>(&**boxed);
  if (binary == nullptr || !std::holds_alternative<sql::Operator::Matches>(binary->o)) return nullptr;
  if (one_field(binary->l) == nullptr || !std::holds_alternative<sql::Strand>(binary->r.variant())) return nullptr;
  return &**boxed;
}

bool shaped_for_ids(const sql::SelectStatement& s) {
  return s.cond && !s.omit && !s.only && !s.with && !s.split && !s.group && !s.order && !s.fetch && !s.version &&
         !s.explain && !s.stored_form && projects_id_alone(s.expr);
}

}  // namespace

Result<bool> answers_matched_ids(const Frame& frame, const IterationStatement& stm, std::string_view table,
                                 std::uint16_t iterator_ref) {
  const sql::SelectStatement* s = stm.select();
  if (s == nullptr || every_record_takes_the_pipeline() || !shaped_for_ids(*s)) return false;
  const sql::Expression* match = plain_match(s->cond->value);
  if (match == nullptr) return false;
  const Options& opt = frame.opt();
  if (!opt.selected_ns() || !opt.selected_db() || opt.check_perms(iam::Action::View)) return false;
  if (opt.depth() + kMatchDepthMargin + sql::stored::kStoredFormLevels > cnf::max_computation_depth()) return false;
  // A pass that gathers or builds nearest-neighbour results judges records by its own road.
  const std::optional<PlannerStage>& stage = frame.ctx().stage();
  if (stage) {
    const auto* iterate = std::get_if<PlannerStage::Iterate>(&*stage);
    if (iterate == nullptr || iterate->results) return false;
  }
  // The MATCHES test answers true without a look at the index only for a record that this very
  // condition's iterator found, in the executor of its own table.
  const auto& executor = frame.ctx().query_executor();
  if (!executor || executor->table() != table || iterator_ref >= executor->iterator_specs().size()) return false;
  const auto* single = std::get_if<idx::IteratorSpec::Single>(&executor->iterator_specs()[iterator_ref]);
  if (single == nullptr || !single->exp || !(single->exp.get() == match || *single->exp == *match)) return false;
  if (executor->text_search().judged(*match)) return false;
  return read_only_over_stored_table(frame, table);
}

bool answered_by_id(kvs::ValRef val, const sql::Thing& thing) {
  std::uint64_t room = cnf::statement_value_budget();
  std::uint64_t held = 0;
  if (const rt::MemoryAccount* account = rt::MemoryAccount::current()) {
    room = std::min<std::uint64_t>(room, account->limit());
    held = static_cast<std::uint64_t>(std::max<std::int64_t>(account->held(), 0));
  }
  const std::uint64_t pipeline_holds = kScanPageBytes + val.size() * kMatchHeldPerStoredByte + kMatchHeldPerRecord;
  if (held + pipeline_holds > room / 2 || !sql::stored::plain_record_naming(val, thing)) return false;
  ++answered_by_ids;
  return true;
}

sql::Value matched_id_answer(const IterationStatement& stm, sql::Thing thing) {
  if (stm.select()->expr.single) return sql::Value(std::move(thing));
  sql::Object row;
  row.entries.insert_or_assign("id", sql::Value(std::move(thing)));
  return sql::Value(std::move(row));
}

std::uint64_t records_answered_by_id() { return answered_by_ids; }

}  // namespace tolvane::dbs
