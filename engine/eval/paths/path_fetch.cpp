// The fetch walk of a FETCH item: replaces the record ids a path reaches by their records, in
// place. Records are read with the same SELECT the path read uses; the walk stops at the first
// record id it replaces. A record that does not exist leaves NONE in its place.
#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/value_ops/object_utils.h"
#include "engine/sql/value_ops/path.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::eval {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace fetch_walk {

using namespace sql;  // the values and parts a path walk meets
using namespace sql::path_detail;
using Path = std::span<const Part>;

class Fetcher {
 public:
  explicit Fetcher(const dbs::Frame& frame) : frame_(frame) {}

  Result<void> fetch(Value& target, Path path) {
    FrameGuard guard;
    if (!guard.ok()) return too_deep();
    if (path.empty()) {
      if (auto* a = std::get_if<Array>(&target.variant())) {
        return for_each_leaf(*a, [&](Value& e) { return fetch(e, path); });
      }
      if (const auto* t = std::get_if<Thing>(&target.variant())) return replace(target, *t);
      return {};
    }
    if (auto* o = std::get_if<Object>(&target.variant())) return object(*o, path);
    if (auto* a = std::get_if<Array>(&target.variant())) return array(*a, path);
    if (const auto* t = std::get_if<Thing>(&target.variant())) {
      if (const auto* g = std::get_if<Graph>(&path.front())) {
        const Thing from = *t;
        const Value reached = value_pick_all(TRY(select(edge_select_statement(from, *g))));
        target = value_flatten(TRY(value_get(reached, frame_.with_doc(nullptr), path.subspan(1))));
        return {};
      }
      // The record replaces its id and the walk ends: the rest is not applied to it.
      return replace(target, *t);
    }
    return {};
  }

 private:
  Result<Value> select(const SelectStatement& s) {
    return statement_compute(s, frame_.with_doc(nullptr));
  }

  Result<void> replace(Value& target, const Thing& t) {
    Value record = value_pick_first(TRY(select(record_select_statement(Value(t)))));
    target = std::move(record);
    return {};
  }

  Result<void> entry(Object& o, const std::string& key, Path next) {
    auto it = o.entries.find(key);
    if (it == o.entries.end()) return {};
    return fetch(it->second, next);
  }

  Result<void> object(Object& o, Path path) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (std::holds_alternative<Part::All>(step)) return object_all(o, next);
    if (const auto* f = std::get_if<Part::Field>(&step)) return entry(o, f->name.value, next);
    if (const auto* i = std::get_if<Part::Index>(&step)) return entry(o, index_key(i->value), next);
    if (std::holds_alternative<Graph>(step)) {
      // The record the object stands for is walked on its own; the object itself stays as it is.
      const std::optional<Thing> rid = object_id_entry(o);
      if (!rid) return {};
      Value separate = Value(*rid);
      return fetch(separate, next);
    }
    return {};
  }

  // `*` on an object passes over the part: the same object walked with the rest.
  Result<void> object_all(Object& o, Path next) {
    if (next.empty()) return {};  // an object is no record id
    return object(o, next);
  }

  Result<void> array(Array& a, Path path) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (std::holds_alternative<Part::All>(step)) {
      return join_all_bounded(a.values.size(), [&](std::size_t i) { return fetch(a.values[i], next); });
    }
    if (std::holds_alternative<Part::First>(step)) {
      if (a.values.empty()) return {};
      return fetch(a.values.front(), next);
    }
    if (std::holds_alternative<Part::Last>(step)) {
      if (a.values.empty()) return {};
      return fetch(a.values.back(), next);
    }
    if (const auto* i = std::get_if<Part::Index>(&step)) {
      Value* e = element_at(a, i->value);
      if (e == nullptr) return {};
      return fetch(*e, next);
    }
    if (const auto* w = std::get_if<Part::Where>(&step)) {
      // Matches are fetched in place one after another; no element is removed.
      for (Value& e : a.values) {
        bool hit = false;
        {
          const CurrentDoc here = CurrentDoc::borrowed(e);
          hit = TRY(compute(w->value, frame_.with_doc(&here))).is_truthy();
        }
        if (hit) TRY(fetch(e, next));
      }
      return {};
    }
    // Flatten, Field, Graph, Value, Start, Method: the step applies to each element.
    return for_each_leaf(a, [&](Value& e) { return fetch(e, path); });
  }

  dbs::Frame frame_;
};

}  // namespace fetch_walk
}  // namespace

Result<void> value_fetch(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path) {
  return fetch_walk::Fetcher(frame).fetch(target, path);
}

}  // namespace tolvane::eval
