/*
 * Ranks offered records through two maps kept in step: one from record to its nearest distance,
 * one from distance to the records at it. Each offer is tested against the farthest group, moves
 * or adds the record in both maps, then drops far groups no longer needed. Reading walks the
 * groups from nearest outwards and stops at k.
 */
#include "engine/idx/planner/knn_scan_list.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/ranges.h>

#include "engine/sql/text/debug.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/util/log.h"

namespace tolvane::idx {

bool ThingLess::operator()(const sql::Thing& a, const sql::Thing& b) const { return sql::thing_partial_cmp(a, b) < 0; }

bool KnnScanList::NumberLess::operator()(const sql::Number& a, const sql::Number& b) const {
  const auto is_nan = [](const sql::Number& n) {
    const auto* f = std::get_if<double>(&n);
    return f != nullptr && std::isnan(*f);
  };
  // Two NaNs compare false both ways, so they share one key and the map's ordering stays strict.
  if (is_nan(b)) return !is_nan(a);
  if (is_nan(a)) return false;
  return sql::number_cmp(a, b) < 0;
}

bool KnnScanList::admits(const sql::Number& d) const {
  if (distance_of_.size() < k_ || buckets_.empty()) return true;
  // A distance equal to the farthest group's is let in, as its id may win the tie.
  return !NumberLess{}(buckets_.rbegin()->first, d);
}

void KnnScanList::offer(const sql::Number& d, const sql::Thing& rid) {
  if (k_ == 0 || !admits(d)) return;
  auto [at, fresh] = distance_of_.try_emplace(rid, d);
  if (!fresh) {
    if (!NumberLess{}(d, at->second)) return;
    // The old group is found by the stored distance, so this must precede overwriting it.
    auto old = buckets_.find(at->second);
    if (old != buckets_.end()) {
      old->second.erase(rid);
      if (old->second.empty()) buckets_.erase(old);
    }
    at->second = d;
  }
  buckets_[d].insert(rid);
  while (distance_of_.size() > k_ && !buckets_.empty()) {
    auto last = std::prev(buckets_.end());
    // With k 2, groups of 1, 1 and 1 lose the last (3 - 1 = 2); a lone group of 3 stays (3 - 3 =
    // 0).
    if (distance_of_.size() - last->second.size() < k_) break;
    for (const sql::Thing& gone : last->second) distance_of_.erase(gone);
    buckets_.erase(last);
  }
}

KnnThingSet KnnScanList::nearest_set() const {
  KnnThingSet out;
  const bool traced = log::enabled(log::Level::Debug);
  std::vector<std::string> shown;  // the ids in the order taken, for the debug event
  for (const auto& [d, things] : buckets_) {
    for (const sql::Thing& rid : things) {
      if (out.size() == k_) break;
      if (out.insert(rid).second && traced) shown.push_back(sql::debug(rid));
    }
    if (out.size() == k_) break;
  }
  if (traced) log::debug("rererare_core::idx::planner::knn", "sorted_docs: [{}]", fmt::join(shown, ", "));
  return out;
}

}  // namespace tolvane::idx
