#include "engine/idx/rebuild_writers.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/cnf/write_out_share.h"
#include "engine/err/engine_error.h"
#include "engine/key/index.h"
#include "engine/key/table.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"

namespace tolvane::idx {
namespace {

// The key ranges an index's writer may change: everything under its root, and its full-text
// state, which lies beside the root. `index` is an identity.
Result<void> add_ranges(std::string_view index, std::vector<kvs::HeldWrites::Range>& into) {
  std::string_view parts[4];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = index.find('\0');
    if (at == std::string_view::npos) return fail(err::Unreachable{"a writer kept under a malformed identity"});
    parts[i] = index.substr(0, at);
    index.remove_prefix(at + 1);
  }
  parts[3] = index;
  kvs::Key root = TRY((key::IndexRoot{parts[0], parts[1], parts[2], parts[3]}.encode()));
  kvs::Key root_end = root;
  root_end.push_back(0xFF);  // past every key continuing the root
  kvs::Key state = TRY((key::IndexFullTextState{parts[0], parts[1], parts[2], parts[3]}.encode()));
  kvs::Key state_end = state;
  state_end.push_back(0x00);
  into.push_back({std::move(root), std::move(root_end)});
  into.push_back({std::move(state), std::move(state_end)});
  return {};
}

// ShareForTests's setting: records a write-out (0: off) and the bytes kept across one.
std::atomic<std::size_t> test_records{0};
std::atomic<std::size_t> test_keep_bytes{0};

// An MTREE writer's caps within `share`: a statement's removals find their documents through
// hints (a quarter of it) and read the nodes they pass decoded once, up to three quarters of it
// between write-outs (counted with the rest, they bring the next write-out nearer) and an eighth
// across one. A test's share caps each alike.
void set_mtree_caps(MTreeHandle& writer, std::size_t share, bool testing) {
  writer.set_hints_cap(testing ? share : share / 4);
  writer.set_keep_cap(testing ? share : share / 8);
  writer.set_read_cap(testing ? share : share / 4 * 3);
}

}  // namespace

RebuildWriters::ShareForTests::ShareForTests(std::size_t records, std::size_t keep_bytes) {
  test_keep_bytes.store(keep_bytes);
  test_records.store(records);
}

RebuildWriters::ShareForTests::~ShareForTests() {
  test_records.store(0);
  test_keep_bytes.store(0);
}

RebuildWriters::~RebuildWriters() {
  if (held_on_ != nullptr) held_on_->lock()->release_writes(*this);
}

std::string RebuildWriters::identity(std::string_view ns, std::string_view db, std::string_view tb,
                                     std::string_view ix) {
  // Names hold no NUL byte, so the parts cannot run into each other.
  std::string out;
  out.reserve(ns.size() + db.size() + tb.size() + ix.size() + 3);
  for (const std::string_view part : {ns, db, tb}) {
    out.append(part);
    out.push_back('\0');
  }
  out.append(ix);
  return out;
}

RebuildWriters::Kept* RebuildWriters::find(std::string_view index) {
  for (Kept& k : kept_)
    if (k.index == index) return &k;
  return nullptr;
}

FullTextIndex* RebuildWriters::full_text(std::string_view index) {
  Kept* k = find(index);
  return k != nullptr && k->full_text ? &*k->full_text : nullptr;
}

MTreeHandle* RebuildWriters::mtree(std::string_view index) {
  Kept* k = find(index);
  return k != nullptr && k->mtree ? &*k->mtree : nullptr;
}

void RebuildWriters::start_measure() {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  if (account == nullptr) return;
  since_ = account->held();
}

std::int64_t RebuildWriters::held_bytes() const {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  if (account == nullptr || kept_.empty() || !since_) return carried_;
  return carried_ + std::max<std::int64_t>(account->held() - *since_, 0);
}

FullTextIndex& RebuildWriters::keep(const kvs::SharedTransaction& txn, std::string index, FullTextIndex writer) {
  // The first writer kept starts the hold (its opening is a small part of it, left out).
  if (kept_.empty()) start_measure();
  if (test_records.load() > 0) {
    const std::size_t keep = test_keep_bytes.load();
    writer.set_keep_cap(keep);
    writer.set_term_sets_cap(keep);
    // A cap of 0 would bound nothing: one byte lets each id go as soon as the next one comes.
    writer.set_term_ids_cap(std::max<std::size_t>(keep, 1));
  } else if (const rt::MemoryAccount* account = rt::MemoryAccount::current()) {
    writer.set_keep_cap(static_cast<std::size_t>(keep_share_of(account->limit())));
    writer.set_term_sets_cap(static_cast<std::size_t>(term_sets_share_of(account->limit())));
    writer.set_term_ids_cap(static_cast<std::size_t>(term_ids_share_of(account->limit())));
  }
  Kept& k = kept_.emplace_back(Kept{std::move(index), std::move(writer), std::nullopt});
  txn_ = &txn;
  return *k.full_text;
}

MTreeHandle& RebuildWriters::keep(const kvs::SharedTransaction& txn, std::string index, MTreeHandle writer) {
  if (kept_.empty()) start_measure();
  if (test_records.load() > 0) {
    set_mtree_caps(writer, test_keep_bytes.load(), true);
  } else if (const rt::MemoryAccount* account = rt::MemoryAccount::current()) {
    set_mtree_caps(writer, static_cast<std::size_t>(share_of(account->limit())), false);
  }
  Kept& k = kept_.emplace_back(Kept{std::move(index), std::nullopt, std::move(writer)});
  txn_ = &txn;
  return *k.mtree;
}

Result<void> RebuildWriters::finish(kvs::SharedTransaction& txn, const rt::Cancellation& cancel) {
  if (kept_.empty() && held_on_ == nullptr) {
    if (spoiled_) return fail(err::Unreachable{"RebuildWriters::finish after a failed step"});
    return {};
  }
  auto g = TRY(txn.lock(cancel));
  take_back(*g);
  return finish_in(*g);
}

Result<void> RebuildWriters::finish_in(kvs::Transaction& tx) {
  // Taken out first: whatever happens below, no writer outlives this call.
  std::vector<Kept> kept = std::move(kept_);
  kept_.clear();
  ranges_.clear();
  carried_ = 0;
  left_held_ = 0;
  steps_ = 0;
  since_.reset();
  if (spoiled_) return fail(err::Unreachable{"RebuildWriters::finish after a failed step"});
  for (Kept& k : kept) {
    if (k.full_text) TRY(k.full_text->finish(tx));
    if (k.mtree) TRY(k.mtree->finish(tx));
  }
  return {};
}

Result<void> RebuildWriters::hold(kvs::SharedTransaction& txn) {
  if (kept_.empty()) return {};
  std::vector<Range> ranges;
  for (const Kept& k : kept_) TRY(add_ranges(k.index, ranges));
  // What the writers grew by in this statement counts for the next ones while they are kept; the
  // next statement measures from where its own account stands.
  const std::int64_t held = held_bytes();
  auto g = txn.lock();
  ranges_ = std::move(ranges);
  TRY(g->hold_writes(*this));
  held_on_ = &txn;
  carried_ = held;
  since_.reset();
  return {};
}

Result<void> RebuildWriters::take_back(kvs::SharedTransaction& txn, const rt::Cancellation& cancel) {
  if (held_on_ == nullptr) return {};
  auto g = TRY(txn.lock(cancel));
  take_back(*g);
  return {};
}

void RebuildWriters::take_back(kvs::Transaction& tx) {
  if (held_on_ == nullptr) return;
  tx.release_writes(*this);
  held_on_ = nullptr;
}

Result<void> RebuildWriters::write_out(kvs::Transaction& tx) {
  held_on_ = nullptr;  // the transaction let go of the hold before calling
  return finish_in(tx);
}

Result<void> RebuildWriters::write_out_near_budget(kvs::SharedTransaction& txn, const rt::Cancellation& cancel) {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  if (account == nullptr || kept_.empty()) return {};
  const std::int64_t now = account->held();
  if (!since_ || now < *since_) since_ = now;
  const std::int64_t held = held_bytes();
  const bool crowded = now + carried_ > static_cast<std::int64_t>(account->limit() / 2);
  std::int64_t share = static_cast<std::int64_t>(cnf::write_out_share(
      static_cast<std::uint64_t>(crowded ? crowded_share_of(account->limit()) : share_of(account->limit()))));
  if (const std::size_t records = test_records.load(); records > 0) {
    if (++steps_ < records) return {};
    share = static_cast<std::int64_t>(test_keep_bytes.load());
  } else if (held - left_held_ <= share) {
    // The share is what the writers may grow by past what the last write-out left them (kept
    // nodes and term sets, waiting postings, each within a share of its own): so each write-out
    // frees a share's worth, however much of it they carry over.
    return {};
  }
  steps_ = 0;
  cnf::count_write_out();
  auto g = TRY(txn.lock(cancel));
  take_back(*g);
  if (spoiled_) return finish_in(*g);
  // A full-text writer writes out and goes on with what its trees keep, a quarter of the share at
  // most, the term sets it keeps and its postings' waiting list; an MTREE writer goes on with the
  // nodes it keeps, an eighth of the share, and its hints, a quarter: let go, the next removals
  // would search the tree for their holders again, and decode every node they pass once more.
  // Each writer writes out where it stands in the list: a step refused part way leaves every
  // writer in it, those written out and those still to go.
  std::int64_t keeps = 0;
  for (Kept& k : kept_) {
    if (k.mtree) {
      set_mtree_caps(*k.mtree, static_cast<std::size_t>(share), test_records.load() > 0);
      if (auto done = k.mtree->write_out(*g); !done) {
        kept_.clear();
        return finish_failed(std::move(done));
      }
      keeps += static_cast<std::int64_t>(k.mtree->carried_bytes());
      continue;
    }
    k.full_text->set_keep_cap(static_cast<std::size_t>(test_records.load() > 0 ? share : share / 4));
    if (auto done = k.full_text->write_out(*g); !done) {
      kept_.clear();
      return finish_failed(std::move(done));
    }
    keeps += static_cast<std::int64_t>(k.full_text->kept_bytes() + k.full_text->carried_bytes());
  }
  // What the writers kept and the postings still wait with count as held from here on; what the
  // statement grew by for the rest is behind it.
  carried_ = 0;
  left_held_ = keeps;
  since_ = account->held() - keeps;
  return {};
}

Result<void> RebuildWriters::finish_failed(Result<void> failure) {
  ranges_.clear();
  carried_ = 0;
  left_held_ = 0;
  since_.reset();
  spoiled_ = true;
  return failure;
}

}  // namespace tolvane::idx
