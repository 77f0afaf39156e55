#include "engine/eval/statements/select_stored.h"

#include <string_view>
#include <utility>
#include <variant>

#include "engine/cnf/max_computation_depth.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/processor_reads.h"
#include "engine/iam/types/action.h"
#include "engine/key/decode.h"
#include "engine/key/thing.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {
namespace {

// The table of `SELECT * FROM table` asking for the stored form, with no clause that changes
// what a record answers.
const sql::Table* whole_table_target(const sql::SelectStatement& s) {
  if (!s.stored_form || s.only || s.omit || s.with || s.cond || s.split || s.group || s.order || s.limit ||
      s.start || s.fetch || s.version || s.timeout || s.explain || s.what.values.size() != 1)
    return nullptr;
  if (s.expr.fields.size() != 1 || !std::holds_alternative<sql::Field::All>(s.expr.fields.front())) return nullptr;
  return std::get_if<sql::Table>(&s.what.values.front().variant());
}

// The records' own answers apply to a defined table that is no view.
Result<bool> plain_table(kvs::Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb) {
  auto table = kvs::catalogue::get_cached<kvs::def::Table>(tx, ns, db, tb);
  if (!table) {
    if (table.error().is<err::TbNotFound>()) return false;
    return fail(std::move(table).error());
  }
  return !(*table)->view;
}

}  // namespace

Result<std::optional<sql::Value>> select_stored_records(const sql::SelectStatement& s, const dbs::Frame& frame) {
  const sql::Table* table = whole_table_target(s);
  if (table == nullptr) return std::nullopt;
  const dbs::Options& opt = frame.opt();
  if (!opt.selected_ns() || !opt.selected_db() || opt.check_perms(iam::Action::View)) return std::nullopt;
  // The levels a record may nest and still be its own answer (computes_to_itself's room), less a
  // margin for levels the pipeline may enter before it asks: a record near the limit takes the
  // ordinary road, which reports the depth where it must.
  constexpr unsigned kMargin = 4;
  const unsigned limit = cnf::max_computation_depth();
  if (opt.depth() + kMargin >= limit) return std::nullopt;
  const unsigned levels = limit - opt.depth() - kMargin;
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  {
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    if (!TRY(plain_table(*g, ns, db, table->value))) return std::nullopt;
  }
  kvs::RangeCursor range{TRY(key::key_thing_prefix(ns, db, table->value)),
                         TRY(key::key_thing_suffix(ns, db, table->value))};
  const kvs::Key head = TRY(key::key_thing_head(ns, db, table->value));
  sql::Array out;
  bool plain = true;
  auto each = [&](kvs::KeyVal pair) -> Result<void> {
    // A key or record the ordinary road would read otherwise (or fail on) sends the whole
    // statement there.
    if (!key::thing_of_scanned_key(pair.first, head, table->value) ||
        !sql::stored::plain_record_within(pair.second, levels, "__")) {
      plain = false;
      return fail(err::Ignore{});
    }
    out.values.emplace_back(sql::Bytes{std::move(pair.second)});
    return {};
  };
  Result<void> scanned = dbs::scan_pages(frame.ctx(), frame.txn(), std::move(range), each);
  if (!scanned && plain) return fail(std::move(scanned).error());  // not the stop of a record above
  // A statement stopped on the way (cancelled, timed out) answers as the ordinary road answers.
  if (!plain || frame.ctx().should_stop()) return std::nullopt;
  return sql::Value(std::move(out));
}

}  // namespace tolvane::eval
