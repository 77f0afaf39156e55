#include "engine/idx/rebuild_writers.h"

#include <utility>

#include "engine/err/engine_error.h"
#include "engine/rt/memory_account.h"

namespace tolvane::idx {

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
  // Taken out first: whatever happens below, no writer outlives this call.
  std::vector<Kept> kept = std::move(kept_);
  kept_.clear();
  if (spoiled_) return fail(err::Unreachable{"RebuildWriters::finish after a failed step"});
  for (Kept& k : kept) {
    if (k.full_text) TRY(k.full_text->finish(txn, cancel));
    if (k.mtree) {
      auto g = TRY(txn.lock(cancel));
      TRY(k.mtree->finish(*g));
    }
  }
  return {};
}

Result<void> RebuildWriters::write_out_near_budget(kvs::SharedTransaction& txn, const rt::Cancellation& cancel) {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  if (account == nullptr || kept_.empty()) return {};
  if (account->held() <= static_cast<std::int64_t>(account->limit() / 2)) return {};
  return finish(txn, cancel);
}

}  // namespace tolvane::idx
