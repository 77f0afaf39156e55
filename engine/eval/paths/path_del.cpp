// The path delete: removes what a path reaches inside a value, in place, and never creates
// anything. A step that meets a value it does not apply to does nothing; only the evaluation of
// WHERE conditions and computed steps can fail.
#include <unordered_set>

#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/value_ops/path.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::eval {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace del_walk {

using namespace sql;  // the values and parts a path walk meets
using namespace sql::path_detail;
using Path = std::span<const Part>;

class Deleter {
 public:
  explicit Deleter(const dbs::Frame& frame) : frame_(frame) {}

  Result<void> del(Value& target, Path path) {
    if (path.empty()) return {};
    FrameGuard guard;
    if (!guard.ok()) return too_deep();
    if (auto* o = std::get_if<Object>(&target.variant())) return object(*o, path);
    if (auto* a = std::get_if<Array>(&target.variant())) return array(*a, path);
    return {};
  }

 private:
  Result<void> object(Object& o, Path path) {
    const Part& step = path.front();
    std::string key;
    if (const auto* f = std::get_if<Part::Field>(&step)) {
      key = f->name.value;
    } else if (const auto* i = std::get_if<Part::Index>(&step)) {
      key = index_key(i->value);
    } else if (const auto* expr = std::get_if<Value>(&step)) {
      const Value r = TRY(compute(*expr, frame_.with_doc(nullptr)));
      const auto* s = std::get_if<Strand>(&r.variant());
      if (s == nullptr) return {};
      key = s->value;
    } else {
      return {};
    }
    const Path next = path.subspan(1);
    if (next.empty()) {
      o.entries.erase(key);
      return {};
    }
    // The entry stays, even when the delete leaves it empty.
    if (Value* e = present_entry(o, key)) return del(*e, next);
    return {};
  }

  Result<void> array(Array& a, Path path) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    const bool last = next.empty();
    if (std::holds_alternative<Part::All>(step)) {
      if (last) {
        a.values.clear();
        return {};
      }
      return join_all_bounded(a.values.size(), [&](std::size_t i) { return del(a.values[i], next); });
    }
    if (std::holds_alternative<Part::First>(step)) {
      if (a.values.empty()) return {};
      return at(a, 0, next);
    }
    if (std::holds_alternative<Part::Last>(step)) {
      if (a.values.empty()) return {};
      return at(a, a.values.size() - 1, next);
    }
    if (const auto* i = std::get_if<Part::Index>(&step)) {
      return at(a, index_position(i->value), next);
    }
    if (const auto* expr = std::get_if<Value>(&step)) {
      const Value r = TRY(compute(*expr, frame_.with_doc(nullptr)));
      if (const auto* n = std::get_if<Number>(&r.variant())) return at(a, index_position(*n), next);
      return {};
    }
    if (const auto* w = std::get_if<Part::Where>(&step)) return where(a, w->value, next);
    // Flatten, Field, Graph, Start, Method: the step applies to each element, last or not.
    return for_each_leaf(a, [&](Value& e) { return del(e, path); });
  }

  // The element at `pos` removed (last step) or deleted into; past the end nothing happens.
  Result<void> at(Array& a, std::uint64_t pos, Path next) {
    if (pos >= a.values.size()) return {};
    if (next.empty()) {
      a.values.erase(a.values.begin() + static_cast<std::ptrdiff_t>(pos));
      return {};
    }
    return del(a.values[pos], next);
  }

  Result<bool> matches(const Value& cond, const Value& element) {
    const CurrentDoc here = CurrentDoc::borrowed(element);
    return TRY(compute(cond, frame_.with_doc(&here))).is_truthy();
  }

  Result<void> where(Array& a, const Value& cond, Path next) {
    if (next.empty()) {
      // Every condition first; the matches then go in one pass.
      std::unordered_set<std::size_t> hits;
      for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (TRY(matches(cond, a.values[i]))) hits.insert(i);
      }
      remove_positions(a, hits);
      return {};
    }
    if (!std::holds_alternative<Part::Index>(next.front())) {
      for (Value& e : a.values) {
        if (TRY(matches(cond, e))) TRY(del(e, next));
      }
      return {};
    }
    // The index picks among the matches: delete inside copies of them, then put back what is
    // left, last rank first so that the positions still to visit stay valid.
    Array copies;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
      if (TRY(matches(cond, a.values[i]))) {
        copies.values.push_back(a.values[i]);
        positions.push_back(i);
      }
    }
    Value changed = Value(std::move(copies));
    TRY(del(changed, next));
    for (std::size_t r = positions.size(); r-- > 0;) {
      const Part rank[] = {Part(Part::Index{Number(static_cast<std::int64_t>(r))})};
      Value kept = value_pick(changed, rank);
      if (std::holds_alternative<Value::None>(kept.variant())) {
        a.values.erase(a.values.begin() + static_cast<std::ptrdiff_t>(positions[r]));
      } else {
        a.values[positions[r]] = std::move(kept);
      }
    }
    return {};
  }

  dbs::Frame frame_;
};

}  // namespace del_walk
}  // namespace

Result<void> value_del(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path) {
  return del_walk::Deleter(frame).del(target, path);
}

}  // namespace tolvane::eval
