#include "engine/dbs/processor.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/processor_reads.h"
#include "engine/dbs/scan_page_sizes.h"
#include "engine/dbs/statement_view.h"
#include "engine/dbs/unread_records.h"
#include "engine/key/decode.h"
#include "engine/key/thing.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/kvs/write_watch.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/mock_iter.h"

namespace tolvane::dbs {

// ---- shared reads ----

Result<void> check_table(const Options& opt, kvs::SharedTransaction& txn, std::string_view table) {
  if (!opt.strict()) return {};
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  auto tx = txn.lock();
  return kvs::catalogue::check_target_defined(*tx, ns, db, table, true);
}

Result<sql::Value> decode_record_measured(kvs::ValRef bytes, const sql::Thing& thing, const IterationStatement* stm,
                                          std::size_t& measure) {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  const std::int64_t held_before = account != nullptr ? account->held() : 0;
  auto value = decode_record(bytes, thing, stm);
  const std::int64_t taken = account != nullptr ? account->held() - held_before : 0;
  measure += std::max(bytes.size(), static_cast<std::size_t>(std::max<std::int64_t>(taken, 0)));
  return value;
}

Result<sql::Value> decode_record(kvs::ValRef bytes, const sql::Thing& thing, const IterationStatement* stm) {
  auto value = sql::stored::value_from_stored_slice(bytes);
  if (value) return std::move(*value);
  if (stm != nullptr && stm->kind() == IterationKind::Delete) {
    const bool unconditional = stm->visit([](const auto& s) {
      if constexpr (requires { s.cond; }) return !s.cond.has_value();
      return false;
    });
    if (unconditional) return sql::Value(sql::Object{});
  }
  // A record the engine did not write: report it as undecodable data, never crash on it, and
  // never hide which record it is.
  return fail(err::Decode{err::KeyDecodeError::message(
      fmt::format("the stored record {} cannot be read: {}", sql::display(thing), value.error().to_string()))});
}

Result<kvs::Key> record_key(const Options& opt, std::string_view table, const sql::Id& id) {
  // Written straight into one writer, without a key record holding copies of the names and id.
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  key::KeyWriter w = key::table_head(ns, db, table);
  w.byte(key::kLevelByte);
  return w.id(id).finish();
}

Result<RecordKeys> RecordKeys::of(const Options& opt, std::string_view table) {
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  key::KeyWriter head = key::table_head(ns, db, table);
  head.byte(key::kLevelByte);
  return RecordKeys(std::move(head));
}

Result<kvs::Key> RecordKeys::key(const sql::Id& id) const {
  key::KeyWriter w = head_;
  return w.id(id).finish();
}

Result<sql::Value> read_record(const Options& opt, kvs::SharedTransaction& txn, std::string_view table,
                               const sql::Id& id, const IterationStatement* stm) {
  const kvs::Key key = TRY(record_key(opt, table, id));
  // Decoded from the store's bytes where they are, under the transaction's lock.
  Result<sql::Value> out = sql::Value();
  auto read = [&](std::size_t, std::optional<kvs::ValRef> val) -> Result<void> {
    if (val) out = decode_record(*val, sql::Thing{std::string(table), id}, stm);
    return {};
  };
  {
    auto tx = txn.lock();
    TRY(tx->get_many(std::span<const kvs::Key>(&key, 1), read));
  }
  return out;
}

Result<void> scan_pages(const Context& ctx, kvs::SharedTransaction& txn, kvs::RangeCursor range,
                        const PairHandler& each) {
  const std::uint32_t pairs = scan_page_sizes().records;
  std::optional<kvs::RangeCursor> page = std::move(range);
  while (page) {
    if (ctx.should_stop()) return {};
    kvs::ScanBatch batch;
    {
      auto tx = txn.lock();
      batch = TRY(tx->scan(*page, pairs));
    }
    if (batch.pairs.empty()) return {};
    for (auto& pair : batch.pairs) {
      if (ctx.should_stop()) return {};
      TRY(each(std::move(pair)));
    }
    page = std::move(batch.next);
  }
  return {};
}

Result<std::optional<sql::Value>> read_stored_record(kvs::SharedTransaction& txn, const kvs::Key& key,
                                                     const sql::Thing& thing, const IterationStatement* stm) {
  Result<std::optional<sql::Value>> out = std::optional<sql::Value>();
  auto read = [&](std::size_t, std::optional<kvs::ValRef> val) -> Result<void> {
    if (!val) return {};
    auto value = decode_record(*val, thing, stm);
    if (!value) {
      out = fail(std::move(value).error());
    } else {
      out = std::optional<sql::Value>(std::move(*value));
    }
    return {};
  };
  {
    auto tx = txn.lock();
    TRY(tx->get_many(std::span<const kvs::Key>(&key, 1), read));
  }
  return out;
}

namespace {

// What the statement's account holds now (0 outside one), and what it grew by since `before`, at
// least `least`: a page is measured by what its records take once read, where an id of many small
// parts holds far more than its key.
std::int64_t held_now() {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  return account != nullptr ? account->held() : 0;
}
std::size_t taken_since(std::int64_t before, std::size_t least) {
  return std::max(least, static_cast<std::size_t>(std::max<std::int64_t>(held_now() - before, 0)));
}

// A page of a read-only transaction: keys and values together, nothing the statement does can
// change the records it has yet to reach.
Result<void> scan_records_read_only(const Context& ctx, kvs::SharedTransaction& txn, kvs::RangeCursor range,
                                    std::string_view tb, kvs::KeyRef head, const IterationStatement& stm,
                                    const RecordHandler& each, const UnreadPass* unread) {
  const ScanPageSizes sizes = scan_page_sizes();
  std::vector<ProcessedRecord> records;
  records.reserve(sizes.records);
  std::optional<EngineError> undecodable;  // of the pair after the last record read
  std::size_t page_bytes = 0;
  std::optional<kvs::Key> page_end;  // the key after the last record, once the page is full
  std::uint64_t quota = 0;   // records the page may pass over unread
  std::uint64_t passed = 0;  // those it passed over, all before its first record read
  auto read = [&](kvs::KeyRef key, kvs::ValRef val) -> Result<void> {
    if (unread != nullptr && unread->drops && unread->drops(key, val)) return {};
    if (records.empty() && passed < quota && passable_record(key, val, head, tb, unread->most_bytes)) {
      ++passed;
      return {};
    }
    if (page_bytes >= sizes.bytes || records.size() >= sizes.records) {
      page_end.emplace(key.begin(), key.end());
      return fail(err::Ignore{});  // ends the page; the next one starts at this key
    }
    const std::int64_t before = held_now();
    auto thing = key::thing_of_scanned_key(key, head, tb);
    page_bytes += taken_since(before, key.size());  // an id may hold as much as a value
    if (!thing) {
      undecodable = std::move(thing).error();
      return fail(err::Ignore{});  // ends the page; the failure is reported after its records
    }
    auto value = decode_record_measured(val, *thing, &stm, page_bytes);
    if (!value) {
      undecodable = std::move(value).error();
      return fail(err::Ignore{});
    }
    // Made where it stays: a record moves once more, into the pipeline, by reference.
    ProcessedRecord& record = records.emplace_back();
    std::get<sql::Value>(record.value) = std::move(*value);
    record.thing.emplace(std::move(*thing));
    return {};
  };
  std::optional<kvs::RangeCursor> page = std::move(range);
  while (page) {
    if (ctx.should_stop()) return {};
    records.clear();
    page_bytes = 0;
    page_end.reset();
    passed = 0;
    quota = unread != nullptr ? unread->quota() : 0;
    // A page that may pass records over visits more of them: they hold nothing.
    const std::uint32_t pairs = quota > 0 || (unread != nullptr && unread->drops) ? sizes.unread_pairs : sizes.records;
    Result<std::optional<kvs::RangeCursor>> next;
    {
      auto tx = txn.lock();
      next = tx->scan_in_place(*page, pairs, read);
    }
    if (page_end) next = std::optional<kvs::RangeCursor>(kvs::RangeCursor{std::move(*page_end), page->end});
    if (!next && !undecodable) return fail(std::move(next).error());  // the store's own failure
    // A page may hold no record to hand on where the condition dropped every pair it visited:
    // only the store's own end of the range ends the scan.
    if (passed > 0) unread->pass(passed);
    for (ProcessedRecord& record : records) {
      if (ctx.should_stop()) return {};
      TRY(each(std::move(record)));
    }
    if (undecodable) {
      if (ctx.should_stop()) return {};
      return fail(std::move(*undecodable));
    }
    page = std::move(*next);
  }
  return {};
}

// A page of a writable transaction. It ends once what it holds (its records' keys, ids and values)
// passes its share of the statement's budget; its values are read while they fit that share, a
// record past it (the first of a page) as a key only; each record goes on as it
// stands at its turn: with the value read for the page when nothing wrote it since (the
// transaction's watch of the range says so), else read again, and passed over once deleted. What
// the statement, its events, its views or a rebuild wrote before a record's turn is what the
// record's turn reads, and where nothing did the scan reads no record twice.
Result<void> scan_records_writable(const Context& ctx, kvs::SharedTransaction& txn, kvs::RangeCursor range,
                                   std::string_view tb, kvs::KeyRef head, const IterationStatement& stm,
                                   const RecordHandler& each) {
  struct PageRecord {
    kvs::Key key;
    sql::Thing thing;
    std::optional<sql::Value> value;  // none: read at its turn
  };
  const ScanPageSizes sizes = scan_page_sizes();
  std::vector<PageRecord> records;
  records.reserve(sizes.records);
  std::optional<EngineError> undecodable;  // of the pair after the last record read
  const std::size_t value_bytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(sizes.bytes, cnf::statement_value_budget() / sizes.share_of_budget));
  std::size_t page_bytes = 0;  // what the page holds: its keys, ids and values
  std::optional<kvs::Key> page_end;  // the key after the last record, once the page is full
  auto read = [&](kvs::KeyRef key, kvs::ValRef val) -> Result<void> {
    if (!records.empty() && page_bytes >= value_bytes) {
      page_end.emplace(key.begin(), key.end());
      return fail(err::Ignore{});  // ends the page; the next one starts at this key
    }
    const std::int64_t before = held_now();
    auto thing = key::thing_of_scanned_key(key, head, tb);
    if (!thing) {
      undecodable = std::move(thing).error();
      return fail(err::Ignore{});  // ends the page; the failure is reported after its records
    }
    PageRecord& record = records.emplace_back(PageRecord{kvs::Key(key.begin(), key.end()), std::move(*thing), {}});
    page_bytes += taken_since(before, 2 * key.size());  // the key and its id, which may hold as much as a value
    if (page_bytes >= value_bytes) return {};  // the first record of a page past its share: read at its turn
    auto value = decode_record_measured(val, record.thing, &stm, page_bytes);
    if (!value) {
      records.pop_back();
      undecodable = std::move(value).error();
      return fail(err::Ignore{});
    }
    record.value = std::move(*value);
    return {};
  };
  kvs::WriteWatch watch(range.end);
  txn.lock()->watch_writes(watch);
  struct Unwatch {
    kvs::SharedTransaction& txn;
    kvs::WriteWatch& watch;
    ~Unwatch() { txn.lock()->unwatch_writes(watch); }
  } const unwatch{txn, watch};
  std::optional<kvs::RangeCursor> page = std::move(range);
  while (page) {
    if (ctx.should_stop()) return {};
    records.clear();
    page_bytes = 0;
    page_end.reset();
    Result<std::optional<kvs::RangeCursor>> next;
    {
      auto tx = txn.lock();
      next = tx->scan_in_place(*page, sizes.records, read);
      watch.forget_noted();  // the page holds what was written before it was read
    }
    if (page_end) next = std::optional<kvs::RangeCursor>(kvs::RangeCursor{std::move(*page_end), page->end});
    if (!next && !undecodable) return fail(std::move(next).error());  // the store's own failure
    if (records.empty() && !undecodable) return {};
    for (PageRecord& record : records) {
      if (ctx.should_stop()) return {};
      bool stale = true;
      {
        auto tx = txn.lock();
        stale = !record.value || watch.written(record.key);
        watch.move_to(record.key);  // this record's own writes are no later record's
      }
      if (stale) record.value = TRY(read_stored_record(txn, record.key, record.thing, &stm));
      if (!record.value) continue;  // deleted before its turn
      ProcessedRecord processed;
      std::get<sql::Value>(processed.value) = std::move(*record.value);
      processed.thing.emplace(std::move(record.thing));
      processed.key.emplace(std::move(record.key));
      TRY(each(std::move(processed)));
    }
    if (undecodable) {
      if (ctx.should_stop()) return {};
      return fail(std::move(*undecodable));
    }
    page = std::move(*next);
  }
  return {};
}

}  // namespace

Result<void> scan_records(const Context& ctx, kvs::SharedTransaction& txn, kvs::RangeCursor range, std::string_view tb,
                          kvs::KeyRef head, const IterationStatement& stm, const RecordHandler& each,
                          const UnreadPass* unread) {
  if (txn.lock()->is_writable()) return scan_records_writable(ctx, txn, std::move(range), tb, head, stm, each);
  return scan_records_read_only(ctx, txn, std::move(range), tb, head, stm, each, unread);
}

// ---- dispatch ----

Result<void> Processor::process(const Frame& frame, const IterationStatement& stm, Iterable item) {
  if (frame.ctx().should_stop()) return {};
  return std::visit(
      [&](auto& it) -> Result<void> {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, Iterable::Value>) {
          return process_value(frame, stm, std::move(it.value));
        } else if constexpr (std::is_same_v<T, Iterable::Thing>) {
          return process_thing(frame, stm, std::move(it.thing));
        } else if constexpr (std::is_same_v<T, Iterable::Defer>) {
          return process_defer(frame, stm, std::move(it.thing));
        } else if constexpr (std::is_same_v<T, Iterable::Mergeable>) {
          return process_mergeable(frame, stm, std::move(it.thing), std::move(it.data));
        } else if constexpr (std::is_same_v<T, Iterable::Relatable>) {
          return process_relatable(frame, stm, std::move(it.from), std::move(it.thing), std::move(it.with));
        } else if constexpr (std::is_same_v<T, Iterable::Range>) {
          return process_range(frame, stm, it.range);
        } else if constexpr (std::is_same_v<T, Iterable::Edges>) {
          return process_edges(frame, stm, it.edges);
        } else if constexpr (std::is_same_v<T, Iterable::Mock>) {
          // One id at a time: a range of a million new records holds one of them, never the list.
          sql::MockIter ids(std::move(it.mock));
          while (auto t = ids.next()) {
            if (frame.ctx().should_stop()) return {};
            TRY(process_thing(frame, stm, std::move(*t)));
          }
          return {};
        } else {
          // Table and Index: under the planner's executor for the table, looked up once per item.
          const auto run = [&](const Context& c) -> Result<void> {
            if constexpr (std::is_same_v<T, Iterable::Table>) {
              return process_table(frame.with(c), stm, it.table);
            } else {
              return process_index(frame.with(c), stm, it.table, it.iterator);
            }
          };
          if (const auto* planner = frame.ctx().query_planner()) {
            auto executor = TRY(planner_executor_for_table(*planner, it.table));
            if (executor) {
              // It holds the executor alone and stops with the iteration.
              Context child = Context::new_child(frame.ctx(), Context::Stop::WithParent);
              child.set_query_executor(std::move(executor));
              return run(child);
            }
          }
          return run(frame.ctx());
        }
      },
      item);
}

// ---- records by id and plain values ----

Result<void> Processor::process_value(const Frame& frame, const IterationStatement& stm, sql::Value v) {
  return process_record(frame, stm, ProcessedRecord::of(std::move(v)));
}

Result<void> Processor::process_thing(const Frame& frame, const IterationStatement& stm, sql::Thing t) {
  TRY(check_table(frame.opt(), frame.txn(), t.tb));
  sql::Value current = TRY(read_record(frame.opt(), frame.txn(), t.tb, t.id, &stm));
  return process_record(frame, stm, ProcessedRecord::of(std::move(current), std::move(t)));
}

Result<void> Processor::process_defer(const Frame& frame, const IterationStatement& stm, sql::Thing t) {
  TRY(check_table(frame.opt(), frame.txn(), t.tb));
  return process_record(frame, stm, ProcessedRecord::of(sql::Value(), std::move(t)));
}

Result<void> Processor::process_mergeable(const Frame& frame, const IterationStatement& stm, sql::Thing t, sql::Value data) {
  TRY(check_table(frame.opt(), frame.txn(), t.tb));
  sql::Value current = TRY(read_record(frame.opt(), frame.txn(), t.tb, t.id, &stm));
  return process_record(
      frame, stm,
      ProcessedRecord::of(RecordValue::Merge{std::move(current), std::move(data)}, std::move(t)));
}

Result<void> Processor::process_relatable(const Frame& frame, const IterationStatement& stm, sql::Thing from, sql::Thing t,
                                          sql::Thing with) {
  TRY(check_table(frame.opt(), frame.txn(), t.tb));
  sql::Value current = TRY(read_record(frame.opt(), frame.txn(), t.tb, t.id, &stm));
  return process_record(
      frame, stm,
      ProcessedRecord::of(RecordValue::Relate{std::move(from), std::move(current), std::move(with)}, std::move(t)));
}

}  // namespace tolvane::dbs
