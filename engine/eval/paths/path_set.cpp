// The path write: puts a value at a path inside a value, in place. NONE and NULL on the way become
// objects, arrays never grow, and a record id is never followed: a step that meets a value it
// does not apply to writes nothing and succeeds. Only the evaluation of WHERE conditions and
// computed steps can fail.
#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::eval {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace set_walk {

using namespace sql;  // the values and parts a path walk meets
using namespace sql::path_detail;
using Path = std::span<const Part>;

class Writer {
 public:
  explicit Writer(const dbs::Frame& frame) : frame_(frame) {}

  Result<void> set(Value& target, Path path, Value v) {
    FrameGuard guard;
    if (!guard.ok()) return too_deep();
    if (path.empty()) {
      target = std::move(v);
      return {};
    }
    // A path through nothing grows objects.
    if (is_none_or_null(target)) target = Value(Object{});
    if (auto* o = std::get_if<Object>(&target.variant())) return object(*o, path, std::move(v));
    if (auto* a = std::get_if<Array>(&target.variant())) return array(*a, path, std::move(v));
    return {};
  }

 private:
  Result<void> object(Object& o, Path path, Value v) {
    const Part& step = path.front();
    std::string key;
    if (const auto* f = std::get_if<Part::Field>(&step)) {
      key = f->name.value;
    } else if (const auto* i = std::get_if<Part::Index>(&step)) {
      key = index_key(i->value);
    } else if (const auto* g = std::get_if<Graph>(&step)) {
      std::optional<std::string> text = graph_key(*g);
      if (!text) return {};
      key = std::move(*text);
    } else if (const auto* expr = std::get_if<Value>(&step)) {
      const Value r = TRY(compute(*expr, frame_.with_doc(nullptr)));
      const auto* s = std::get_if<Strand>(&r.variant());
      if (s == nullptr) return {};
      key = s->value;
    } else {
      return {};
    }
    const Path next = path.subspan(1);
    if (Value* e = present_entry(o, key)) return set(*e, next, std::move(v));
    // The new object is inserted only once the write into it has succeeded.
    Value fresh = Value(Object{});
    TRY(set(fresh, next, std::move(v)));
    o.entries.insert_or_assign(std::move(key), std::move(fresh));
    return {};
  }

  Result<void> array(Array& a, Path path, Value v) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (std::holds_alternative<Part::All>(step)) {
      return join_all_bounded(a.values.size(),
                              [&](std::size_t i) { return set(a.values[i], next, v); });
    }
    if (std::holds_alternative<Part::First>(step)) {
      if (a.values.empty()) return {};
      return set(a.values.front(), next, std::move(v));
    }
    if (std::holds_alternative<Part::Last>(step)) {
      if (a.values.empty()) return {};
      return set(a.values.back(), next, std::move(v));
    }
    if (const auto* i = std::get_if<Part::Index>(&step)) return at(a, i->value, next, std::move(v));
    if (const auto* expr = std::get_if<Value>(&step)) {
      const Value r = TRY(compute(*expr, frame_.with_doc(nullptr)));
      if (const auto* n = std::get_if<Number>(&r.variant())) return at(a, *n, next, std::move(v));
      return {};
    }
    if (const auto* w = std::get_if<Part::Where>(&step)) return where(a, w->value, next, v);
    // Flatten, Field, Graph, Start, Method: the step applies to each element.
    return for_each_leaf(a, [&](Value& e) { return set(e, path, v); });
  }

  Result<void> at(Array& a, const Number& n, Path next, Value v) {
    Value* e = element_at(a, n);
    if (e == nullptr) return {};
    return set(*e, next, std::move(v));
  }

  Result<bool> matches(const Value& cond, const Value& element) {
    const CurrentDoc here = CurrentDoc::borrowed(element);
    return TRY(compute(cond, frame_.with_doc(&here))).is_truthy();
  }

  Result<void> where(Array& a, const Value& cond, Path next, const Value& v) {
    if (next.empty() || !std::holds_alternative<Part::Index>(next.front())) {
      // Each match written before the next element's condition is evaluated.
      for (Value& e : a.values) {
        if (TRY(matches(cond, e))) TRY(set(e, next, v));
      }
      return {};
    }
    // The index picks among the matches: write into copies of them, then put the copies back, so
    // that nothing changes before every condition and the write have succeeded.
    Array copies;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
      if (TRY(matches(cond, a.values[i]))) {
        copies.values.push_back(a.values[i]);
        positions.push_back(i);
      }
    }
    Value written = Value(std::move(copies));
    TRY(set(written, next, v));
    auto* back = std::get_if<Array>(&written.variant());
    if (back == nullptr) return {};
    // A write never changes an array's length, so every match finds its copy.
    for (std::size_t r = 0; r < positions.size() && r < back->values.size(); ++r) {
      a.values[positions[r]] = std::move(back->values[r]);
    }
    return {};
  }

  dbs::Frame frame_;
};

}  // namespace set_walk
}  // namespace

Result<void> value_set(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path, sql::Value v) {
  return set_walk::Writer(frame).set(target, path, std::move(v));
}

}  // namespace tolvane::eval
