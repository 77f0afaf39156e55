#include "engine/idx/rebuild_writers.h"

#include <algorithm>
#include <utility>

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

}  // namespace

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

FullTextIndex& RebuildWriters::keep(const kvs::SharedTransaction& txn, std::string index, FullTextIndex writer) {
  Kept& k = kept_.emplace_back(Kept{std::move(index), std::move(writer), std::nullopt});
  txn_ = &txn;
  return *k.full_text;
}

MTreeHandle& RebuildWriters::keep(const kvs::SharedTransaction& txn, std::string index, MTreeHandle writer) {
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
  // What this statement grew by counts for the next ones while the writers are kept.
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  const std::int64_t grew = account != nullptr ? std::max<std::int64_t>(account->held(), 0) : 0;
  auto g = txn.lock();
  ranges_ = std::move(ranges);
  TRY(g->hold_writes(*this));
  held_on_ = &txn;
  carried_ += grew;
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
  if (account->held() + carried_ <= static_cast<std::int64_t>(account->limit() / 2)) return {};
  return finish(txn, cancel);
}

}  // namespace tolvane::idx
