#include "engine/dbs/id_condition.h"

#include <string_view>
#include <variant>

#include "engine/cnf/max_computation_depth.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/planner_calls.h"
#include "engine/dbs/planner_stage.h"
#include "engine/dbs/unread_records.h"
#include "engine/eval/compute.h"
#include "engine/iam/types/action.h"
#include "engine/key/decode.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {
namespace {

namespace st = sql::stored;

thread_local std::uint64_t dropped_unread = 0;

// Levels the pipeline enters before it judges the condition, with the condition's own.
constexpr unsigned kConditionDepthMargin = 8;

bool names_id(const sql::Value& v) {
  const auto* idiom = std::get_if<sql::Idiom>(&v.variant());
  if (idiom == nullptr || idiom->parts.size() != 1) return false;
  const auto* field = std::get_if<sql::Part::Field>(&idiom->parts.front());
  return field != nullptr && std::string_view(field->name.value) == "id";
}

bool document_free_param(const sql::Value& v) {
  const auto* p = std::get_if<sql::Param>(&v.variant());
  if (p == nullptr) return false;
  // Compared as views: the lengths first, no length of the literal counted each time.
  const std::string_view name = p->value.value;
  return name != "this" && name != "self";
}

// A value whose computation reads no document: a record id, a parameter, or fields over one.
bool document_free(const sql::Value& v) {
  // A record id to generate (`u:rand()`) is a new one each time the condition is computed.
  if (const auto* t = std::get_if<sql::Thing>(&v.variant())) return !std::holds_alternative<sql::Gen>(t->id);
  if (document_free_param(v)) return true;
  const auto* idiom = std::get_if<sql::Idiom>(&v.variant());
  if (idiom == nullptr || idiom->parts.empty()) return false;
  const auto* start = std::get_if<sql::Part::Start>(&idiom->parts.front());
  if (start == nullptr || !document_free_param(start->value)) return false;
  for (std::size_t i = 1; i < idiom->parts.size(); ++i) {
    if (!std::holds_alternative<sql::Part::Field>(idiom->parts[i])) return false;
  }
  return true;
}

}  // namespace

const sql::Value* value_compared_with_id(const sql::Value& cond) {
  const auto* boxed = std::get_if<Box<sql::Expression>>(&cond.variant());
  if (boxed == nullptr) return nullptr;
  const auto* binary = std::get_if<sql::Expression::Binary>(&**boxed);
  if (binary == nullptr || !std::holds_alternative<sql::Operator::Equal>(binary->o)) return nullptr;
  if (names_id(binary->l) && document_free(binary->r)) return &binary->r;
  if (names_id(binary->r) && document_free(binary->l)) return &binary->l;
  return nullptr;
}

namespace {

// Whether the plain record id `h` is plainly not `named`: another table, or the same kind of id
// with another value (ids of two kinds are left to the comparison itself).
bool plainly_other(const st::PlainHead& h, const sql::Thing& named) {
  if (h.table != named.tb) return true;
  if (const auto* s = std::get_if<std::string>(&named.id)) return h.text_id && h.text != *s;
  const auto* n = std::get_if<std::int64_t>(&named.id);
  return n != nullptr && !h.text_id && h.integer != *n;
}

}  // namespace

Result<std::optional<sql::Thing>> record_named_by_condition(const Frame& frame, const IterationStatement& stm) {
  const sql::SelectStatement* s = stm.select();
  if (s == nullptr || !s->cond || s->with || s->version || s->explain || every_record_takes_the_pipeline()) {
    return std::nullopt;
  }
  const sql::Value* x = value_compared_with_id(s->cond->value);
  if (x == nullptr) return std::nullopt;
  const Options& opt = frame.opt();
  // A pass that gathers or builds nearest-neighbour results judges records by its own road; the
  // table's executor is asked only by what reads the records the condition keeps.
  const std::optional<PlannerStage>& stage = frame.ctx().stage();
  const auto* iterate = stage ? std::get_if<PlannerStage::Iterate>(&*stage) : nullptr;
  if (opt.check_perms(iam::Action::View) || (stage && (iterate == nullptr || iterate->results))) return std::nullopt;
  if (opt.depth() + kConditionDepthMargin + st::kStoredFormLevels > cnf::max_computation_depth()) return std::nullopt;
  if (frame.txn().lock()->is_writable()) return std::nullopt;
  // X as the planner computed it for this statement's own executor of the table, which the
  // iteration holds for a table it planned with this condition.
  if (const auto& executor = frame.ctx().query_executor()) {
    if (const sql::Thing* planned = executor_named_record(*executor, s->cond->value)) return *planned;
  }
  // A failure is the pipeline's to give, at the first record it judges.
  auto named = eval::compute(*x, frame.with_doc(nullptr));
  if (!named) return std::nullopt;
  const auto* thing = std::get_if<sql::Thing>(&named->variant());
  if (thing == nullptr) return std::nullopt;
  if (!std::holds_alternative<std::int64_t>(thing->id) && !std::holds_alternative<std::string>(thing->id)) {
    return std::nullopt;
  }
  return *thing;
}

bool condition_drops_record(const sql::Thing& named, kvs::KeyRef key, kvs::ValRef val, kvs::KeyRef head,
                            std::string_view tb) {
  if (!key::scanned_key_names_record(key, head, tb)) return false;
  st::PlainCursor c(val);
  st::PlainHead h;
  if (!c.head(h) || h.kind != st::PlainKind::Object) return false;
  bool other = false;
  std::string_view k;
  for (std::uint64_t i = 0; i < h.count; ++i) {
    if (!c.key(k)) return false;
    if (k == "id") {
      st::PlainHead id;
      if (!c.head(id) || id.kind != st::PlainKind::Thing || !plainly_other(id, named)) return false;
      other = true;
    } else if (!c.skip(st::kStoredFormLevels - 1)) {
      return false;
    }
  }
  c.close();
  if (!other || !c.at_end()) return false;
  ++dropped_unread;
  return true;
}

std::uint64_t records_dropped_unread() { return dropped_unread; }

}  // namespace tolvane::dbs
