/*
 * Keeps the nearest doc ids of a running search in two maps that must change together:
 * distance_of_ finds the distance of an id, and buckets_ holds the ids of each distance, nearest
 * first. A search asks accepts before it calls admit, which moves ids to nearer groups and then
 * evicts from the far end. The into_ methods read the groups off in order and are called once, at
 * the end.
 */
#include "engine/idx/trees/knn_candidates.h"

#include <string>
#include <utility>

#include <fmt/ranges.h>

#include "engine/util/debug_text.h"
#include "engine/util/log.h"

namespace tolvane::idx {

namespace {
constexpr std::string_view kKnnCandidatesTarget = "rererare_core::idx::trees::mtree";

// The groups as the debug event shows them: {PriorityResult(1.0): [3, 9], PriorityResult(2.5): [4]}.
std::string buckets_text(const std::map<double, DocIdBitmap, DistanceKeyLess>& buckets) {
  std::string out = "{";
  for (const auto& [d, docs] : buckets) {
    if (out.size() > 1) out += ", ";
    out += fmt::format("PriorityResult({}): [{}]", util::float_debug(d), fmt::join(docs.ids(), ", "));
  }
  out += "}";
  return out;
}
}  // namespace

bool KnnCandidates::accepts(double d) const {
  if (len() < k_) return true;
  if (buckets_.empty()) return true;
  return d <= buckets_.rbegin()->first;
}

void KnnCandidates::admit(double d, const DocIdBitmap& docs) {
  for (const std::uint64_t id : docs.ids()) {
    auto [at, fresh] = distance_of_.try_emplace(id, d);
    if (!fresh) {
      // An id offered again at an equal or farther distance stays where it is. A nearer one first
      // leaves its old group, and a group emptied by that goes too, since accepts reads the
      // farthest distance from the last group.
      if (!DistanceKeyLess{}(d, at->second)) continue;
      auto old = buckets_.find(at->second);
      if (old != buckets_.end()) {
        old->second.remove(id);
        if (old->second.is_empty()) buckets_.erase(old);
      }
      at->second = d;
    }
    buckets_[d].insert(id);
  }
  if (log::enabled(log::Level::Debug)) log::debug(kKnnCandidatesTarget, "{}", buckets_text(buckets_));
  evict();
}

void KnnCandidates::evict() {
  while (len() > k_ && !buckets_.empty()) {
    auto last = std::prev(buckets_.end());
    const std::uint64_t size = last->second.len();
    // With k = 3 and two ids each at 1.0 and 2.0, dropping the far group would leave 2, so it
    // stays. One more id at 1.5 makes 5 - 2 = 3, and the group at 2.0 goes.
    if (len() - size < k_) return;
    for (const std::uint64_t id : last->second.ids()) distance_of_.erase(id);
    buckets_.erase(last);
  }
}

std::vector<RankedDoc> KnnCandidates::into_ranked() && {
  std::vector<RankedDoc> out;
  if (k_ == 0) return out;
  for (const auto& [d, docs] : buckets_) {
    for (const std::uint64_t id : docs.ids()) out.push_back({d, id});
    if (out.size() >= k_) break;
  }
  // Told once per search, whichever form the search takes its result in.
  if (log::enabled(log::Level::Debug)) {
    std::vector<std::uint64_t> docs;
    docs.reserve(out.size());
    for (const RankedDoc& r : out) docs.push_back(r.doc);
    log::debug(kKnnCandidatesTarget, "sorted_docs: [{}]", fmt::join(docs, ", "));
  }
  return out;
}

std::vector<std::uint64_t> KnnCandidates::into_doc_ids() && {
  std::vector<std::uint64_t> out;
  for (const RankedDoc& r : std::move(*this).into_ranked()) out.push_back(r.doc);
  return out;
}

}  // namespace tolvane::idx
