#include "engine/eval/statements/select_stored.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/record_batch.h"
#include "engine/sql/stored/record_pages.h"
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

// Pairs copied per hold of the transaction where no pages are asked for: the copies are all this
// road does with them.
constexpr std::uint32_t kStoredStep = 1000;
static_assert(kStoredStep >= sql::stored::kPageRecords);

// How a paged read steps through the table: each step reads the records expected to fill what is
// left of the page, by the bytes the records read so far took on average, so that a page ends near
// its bytes (sql::stored::page_bytes) and its writer makes its room once.
class PageSteps {
 public:
  void read(std::uint64_t records, std::size_t bytes) {
    records_ += records;
    bytes_ += bytes;
  }
  // A page handed over: the next may hold more.
  void sent() { ++pages_; }
  // A record's bytes with its length, on average so far; at least one.
  std::size_t average() const {
    return records_ == 0 ? 1 : std::max<std::size_t>(1, static_cast<std::size_t>(bytes_ / records_));
  }
  // The bytes the page being filled ends near.
  std::size_t limit() const { return sql::stored::page_bytes(pages_); }
  // Whether `page` has no room for another record of the average size, or holds sql::stored::kPageRecords.
  bool full(const sql::stored::RecordBatchWriter& page) const {
    return page.count() >= sql::stored::kPageRecords || page.size() + average() > limit();
  }
  // The pairs of the next step into `page` (empty or not full), and room made for them in it.
  std::uint32_t next(sql::stored::RecordBatchWriter& page) const {
    const std::size_t each = average();
    const std::size_t limit = this->limit();
    const std::size_t fit = std::max<std::size_t>(1, (limit - page.size()) / each);
    const auto step = static_cast<std::uint32_t>(std::min<std::size_t>(fit, sql::stored::kPageRecords - page.count()));
    // A little over what they are expected to take, so that records a little longer than the
    // average still fit.
    page.reserve(step * each + std::min(each, limit / 8));
    return step;
  }

 private:
  std::uint64_t records_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t pages_ = 0;  // handed over so far
};

}  // namespace

Result<std::optional<sql::Value>> select_stored_records(const sql::SelectStatement& s, const dbs::Frame& frame) {
  const sql::Table* table = whole_table_target(s);
  if (table == nullptr) return std::nullopt;
  const dbs::Options& opt = frame.opt();
  if (!opt.selected_ns() || !opt.selected_db() || opt.check_perms(iam::Action::View)) return std::nullopt;
  // The room a record may nest in and still be its own answer (computes_to_itself's), less a
  // margin for levels the pipeline may enter before it asks, must hold the stored form's levels:
  // a reader then checks only those. Nearer the limit the ordinary road reports the depth.
  constexpr unsigned kMargin = 4;
  const unsigned limit = cnf::max_computation_depth();
  if (opt.depth() + kMargin + sql::stored::kStoredFormLevels > limit) return std::nullopt;
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  const dbs::Context& ctx = frame.ctx();
  {
    auto g = TRY(frame.txn().lock(ctx.cancellation()));
    if (!TRY(plain_table(*g, ns, db, table->value))) return std::nullopt;
  }
  const kvs::Key head = TRY(key::key_thing_head(ns, db, table->value));
  sql::stored::RecordBatchWriter out;
  bool keyed = true;
  // Each record's bytes are copied straight from the store's page into the one batch, its key
  // only checked.
  auto each = [&](kvs::KeyRef key, kvs::ValRef val) -> Result<void> {
    // A key the ordinary road would read otherwise (or fail on) sends the whole statement there.
    if (!key::scanned_key_names_record(key, head, table->value)) {
      keyed = false;
      return fail(err::Ignore{});
    }
    out.add(val);
    return {};
  };
  std::optional<kvs::RangeCursor> page = kvs::RangeCursor{TRY(key::key_thing_prefix(ns, db, table->value)),
                                                          TRY(key::key_thing_suffix(ns, db, table->value))};
  const std::shared_ptr<sql::stored::RecordPageSender>& pages = s.stored_pages.to;
  PageSteps steps;
  std::uint32_t step = pages ? sql::stored::kFirstPageStep : kStoredStep;
  while (page) {
    // A statement stopped on the way (cancelled, timed out) answers as the ordinary road answers.
    if (ctx.should_stop()) return std::nullopt;
    const std::uint64_t records_before = out.count();
    const std::size_t bytes_before = out.size();
    Result<std::optional<kvs::RangeCursor>> next;
    {
      auto g = TRY(frame.txn().lock(ctx.cancellation()));
      next = g->scan_in_place(*page, step, each);
    }
    if (!keyed) return std::nullopt;
    if (!next) return fail(std::move(next).error());
    page = std::move(*next);
    if (!pages || !page) continue;
    steps.read(out.count() - records_before, out.size() - bytes_before);
    // A page handed over while more is to be read; the answer holds the last. A reader that has
    // gone will read no answer: the statement ends as a cancelled one.
    if (out.count() > 0 && steps.full(out)) {
      // The page is the reader's once sent: the statement's account holds the page being read only.
      sql::stored::RecordPage done = std::move(out).finish();
      const std::size_t charged = rt::charged_size(done.data());
      if (!pages->pages.send(std::move(done))) return fail(err::QueryCancelled{});
      rt::handed_over(charged);
      out = sql::stored::RecordBatchWriter();
      steps.sent();
    }
    step = steps.next(out);
  }
  if (ctx.should_stop()) return std::nullopt;
  return sql::Value(sql::Bytes{std::move(out).finish()});
}

}  // namespace tolvane::eval
