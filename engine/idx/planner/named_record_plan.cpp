#include "engine/idx/planner/named_record_plan.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "engine/dbs/frame.h"
#include "engine/dbs/id_condition.h"
#include "engine/dbs/id_read.h"
#include "engine/dbs/unread_records.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/read_in_place.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/define/index.h"

namespace tolvane::idx {
namespace {

bool number_or_text_id(const sql::Thing& t) {
  return std::holds_alternative<std::int64_t>(t.id) || std::holds_alternative<std::string>(t.id);
}

// The value computed, where it is a record id of a number or text id.
std::optional<sql::Thing> named_by(Result<sql::Value> computed) {
  if (!computed) return std::nullopt;
  auto* thing = std::get_if<sql::Thing>(&computed->variant());
  if (thing == nullptr || !number_or_text_id(*thing)) return std::nullopt;
  return std::move(*thing);
}

// X as the condition tree resolves it (cond_tree.cpp): a parameter and a path led by one are
// computed there, at the frame's depth, which reads them in place where that is all it would do
// (read_in_place.h); a record id literal is taken as written, which for a number or text id is
// what computing it gives.
std::optional<sql::Thing> tree_value(const dbs::Frame& frame, const sql::Value& x) {
  if (const auto* thing = std::get_if<sql::Thing>(&x.variant())) {
    return number_or_text_id(*thing) ? std::optional<sql::Thing>(*thing) : std::nullopt;
  }
  if (const sql::Value* held = eval::value_read_in_place(x, frame, frame.opt())) {
    const auto* thing = std::get_if<sql::Thing>(&held->variant());
    return thing != nullptr && number_or_text_id(*thing) ? std::optional<sql::Thing>(*thing) : std::nullopt;
  }
  if (const auto* param = std::get_if<sql::Param>(&x.variant())) return named_by(eval::param_compute(*param, frame));
  if (const auto* idiom = std::get_if<sql::Idiom>(&x.variant())) return named_by(eval::compute(*idiom, frame));
  return std::nullopt;
}

// Whether the table lists no index over the path `id` alone, as the tree's listing answers:
// the tree looks no other index up for this condition. False where it cannot tell.
bool no_index_over(const dbs::Frame& frame, std::string_view table, const sql::Value& id) {
  const auto ns = frame.opt().ns();
  const auto db = frame.opt().db();
  if (!ns || !db) return false;
  auto tx = frame.txn().lock();
  const auto lists = kvs::catalogue::table_lists(*tx, *ns, *db, table);
  const auto indexes = kvs::catalogue::list_of_table<kvs::def::Index>(*tx, lists, *ns, *db, table);
  if (!indexes) return false;
  if (*indexes == nullptr) return true;
  const sql::Idiom& path = std::get<sql::Idiom>(id.variant());
  return std::ranges::none_of(**indexes, [&](const sql::DefineIndexStatement& ix) {
    return ix.cols.idioms.size() == 1 && ix.cols.idioms.front() == path;
  });
}

thread_local std::uint64_t planned_without_tree = 0;

}  // namespace

std::optional<sql::Thing> record_named_without_index(const dbs::Frame& frame, std::string_view table,
                                                     const sql::Value& cond, const std::optional<sql::With>& with) {
  if (with || dbs::scans_for_named_records() || dbs::every_record_takes_the_pipeline()) return std::nullopt;
  const sql::Value* x = dbs::value_compared_with_id(cond);
  if (x == nullptr) return std::nullopt;
  const auto& binary = std::get<sql::Expression::Binary>(*std::get<Box<sql::Expression>>(cond.variant()));
  const sql::Value& id = x == &binary.r ? binary.l : binary.r;
  // The tree computes with no current document.
  const dbs::Frame unbound = frame.with_doc(nullptr);
  std::optional<sql::Thing> named = tree_value(unbound, *x);
  if (!named || !no_index_over(unbound, table, id)) return std::nullopt;
  ++planned_without_tree;
  return named;
}

std::uint64_t plans_without_tree() { return planned_without_tree; }

}  // namespace tolvane::idx
