// The path read: what a path reaches inside a value, following record ids through a SELECT of the
// record and graph steps through a SELECT of the edges, all in the caller's transaction.
//
// Every nested read is one frame of the per-thread nesting guard; a step that applies to each
// element with the whole path walks arrays nested in arrays with an explicit stack, so the depth
// of C++ calls grows with the parts consumed, not with the nesting of the value.
#include <string_view>
#include <type_traits>

#include "engine/dbs/frame.h"
#include "engine/dbs/graph_steps.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value_ops/object_utils.h"
#include "engine/sql/value_ops/path.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::eval {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace get_walk {

using namespace sql;  // the values and parts a path read walks
using namespace sql::path_detail;
using Path = std::span<const Part>;

Value point_coordinates(const geo::Point& p) {
  return Value(Array{{Value(Number(p.x)), Value(Number(p.y))}});
}

template <class Points>
Value points_coordinates(const Points& points) {
  Array out;
  out.values.reserve(points.size());
  for (const geo::Point& p : points) out.values.push_back(point_coordinates(p));
  return Value(std::move(out));
}

Value polygon_coordinates(const geo::Polygon& p) {
  Array out;
  out.values.reserve(p.interiors.size() + 1);
  out.values.push_back(points_coordinates(p.exterior.points));
  for (const geo::Line& l : p.interiors) out.values.push_back(points_coordinates(l.points));
  return Value(std::move(out));
}

Value geometry_coordinates(const Geometry& g) {
  return std::visit(
      [](const auto& shape) -> Value {
        using T = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<T, geo::Point>) {
          return point_coordinates(shape);
        } else if constexpr (std::is_same_v<T, geo::Line> || std::is_same_v<T, geo::MultiPoint>) {
          return points_coordinates(shape.points);
        } else if constexpr (std::is_same_v<T, geo::Polygon>) {
          return polygon_coordinates(shape);
        } else if constexpr (std::is_same_v<T, geo::MultiLine>) {
          Array out;
          for (const geo::Line& l : shape.lines) out.values.push_back(points_coordinates(l.points));
          return Value(std::move(out));
        } else if constexpr (std::is_same_v<T, geo::MultiPolygon>) {
          Array out;
          for (const geo::Polygon& p : shape.polygons) out.values.push_back(polygon_coordinates(p));
          return Value(std::move(out));
        } else {
          Array out;
          for (const Geometry& member : shape.geometries) {
            out.values.push_back(geometry_coordinates(member));
          }
          return Value(std::move(out));
        }
      },
      static_cast<const Geometry::variant&>(g));
}

std::string_view geometry_type(const Geometry& g) {
  static constexpr std::string_view kNames[] = {"Point",           "LineString",  "Polygon",
                                                "MultiPoint",      "MultiLineString",
                                                "MultiPolygon",    "GeometryCollection"};
  return kNames[g.index()];
}

class Reader {
 public:
  explicit Reader(const dbs::Frame& frame) : frame_(frame) {}

  Result<Value> get(const Value& v, const CurrentDoc* doc, Path path) {
    if (path.size() > kPathLengthLimit) return fail(err::ComputationDepthExceeded{});
    if (path.empty()) return v;
    FrameGuard guard;
    if (!guard.ok()) return too_deep();
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (const auto* a = std::get_if<Array>(&v.variant())) return array(*a, doc, step, next, path);
    if (const auto* o = std::get_if<Object>(&v.variant())) {
      return object(v, *o, doc, step, next, path);
    }
    if (const auto* g = std::get_if<Geometry>(&v.variant())) return geometry(*g, doc, step, next);
    if (const auto* t = std::get_if<Thing>(&v.variant())) return thing(*t, step, next, path);
    if (const auto* e = std::get_if<Box<Edges>>(&v.variant())) {
      // The rest of the path goes on from every record the edges reach, as after a graph step.
      const Value reached = value_pick_all(TRY(select(record_select_statement(Value(**e)))));
      return value_flatten(TRY(get(reached, nullptr, path)));
    }
    if (std::holds_alternative<Box<Future>>(v.variant())) {
      // A future on the path is evaluated whatever the caller's futures setting says.
      const dbs::Options futures = frame_.opt().with_futures(true);
      const Value computed = TRY(compute(v, frame_.with(futures).with_doc(doc)));
      return get(computed, doc, path);
    }
    if (std::holds_alternative<Part::Flatten>(step)) return get(v, nullptr, next);
    return Value();
  }

 private:
  Result<Value> select(const SelectStatement& s) {
    return statement_compute(s, frame_.with_doc(nullptr));
  }

  Result<Value> array(const Array& a, const CurrentDoc* doc, const Part& step, Path next,
                      Path path) {
    if (std::holds_alternative<Part::All>(step) || std::holds_alternative<Part::Flatten>(step)) {
      // Flatten reads like All: the read itself flattens nothing.
      Array out;
      out.values.reserve(a.values.size());
      TRY(join_all_bounded(a.values.size(), [&](std::size_t i) -> Result<void> {
        out.values.push_back(TRY(get(a.values[i], doc, next)));
        return {};
      }));
      return Value(std::move(out));
    }
    if (std::holds_alternative<Part::First>(step)) {
      if (a.values.empty()) return Value();
      return get(a.values.front(), doc, next);
    }
    if (std::holds_alternative<Part::Last>(step)) {
      if (a.values.empty()) return Value();
      return get(a.values.back(), doc, next);
    }
    if (const auto* i = std::get_if<Part::Index>(&step)) return at(a, i->value, doc, next);
    if (const auto* w = std::get_if<Part::Where>(&step)) {
      Array kept;
      for (const Value& e : a.values) {
        const CurrentDoc here = CurrentDoc::borrowed(e);
        if (TRY(compute(w->value, frame_.with_doc(&here))).is_truthy()) kept.values.push_back(e);
      }
      return get(Value(std::move(kept)), doc, next);
    }
    if (const auto* expr = std::get_if<Value>(&step)) {
      const Value r = TRY(compute(*expr, frame_.with_doc(doc)));
      if (const auto* n = std::get_if<Number>(&r.variant())) return at(a, *n, doc, next);
      return Value();
    }
    // Field, Graph, Start, Method: the step applies to each element.
    return Value(TRY(map_leaves(a, [&](const Value& e) { return get(e, doc, path); })));
  }

  Result<Value> at(const Array& a, const Number& n, const CurrentDoc* doc, Path next) {
    const Value* e = element_at(a, n);
    if (e == nullptr) return Value();
    return get(*e, doc, next);
  }

  Result<Value> entry(const Object& o, const std::string& key, const CurrentDoc* doc, Path next) {
    auto it = o.entries.find(key);
    if (it == o.entries.end()) return Value();
    return get(it->second, doc, next);
  }

  Result<Value> object(const Value& self, const Object& o, const CurrentDoc* doc, const Part& step,
                       Path next, Path path) {
    if (std::holds_alternative<Part::All>(step)) return get(self, doc, next);
    if (const auto* f = std::get_if<Part::Field>(&step)) {
      if (f->name.value == "id" && path.size() > 1) {
        auto it = o.entries.find("id");
        if (it == o.entries.end()) return Value();
        // A record id whose id is an object or array is read into without a SELECT.
        if (const auto* t = std::get_if<Thing>(&it->second.variant())) {
          if (const auto* io = std::get_if<Object>(&t->id)) return get(Value(*io), doc, next);
          if (const auto* ia = std::get_if<Array>(&t->id)) return get(Value(*ia), doc, next);
        }
        return get(it->second, doc, next);
      }
      return entry(o, f->name.value, doc, next);
    }
    if (const auto* i = std::get_if<Part::Index>(&step)) return entry(o, index_key(i->value), doc, next);
    if (const auto* expr = std::get_if<Value>(&step)) {
      const Value r = TRY(compute(*expr, frame_.with_doc(doc)));
      if (const auto* s = std::get_if<Strand>(&r.variant())) return entry(o, s->value, doc, next);
      return Value();
    }
    if (std::holds_alternative<Graph>(step)) {
      const std::optional<Thing> rid = object_id_entry(o);
      if (!rid) return Value();
      return get(Value(*rid), doc, path);
    }
    return Value();
  }

  Result<Value> geometry(const Geometry& g, const CurrentDoc* doc, const Part& step, Path next) {
    const auto* f = std::get_if<Part::Field>(&step);
    if (f == nullptr) return Value();
    const bool collection = std::holds_alternative<geo::Collection>(g);
    if (f->name.value == "type") return get(Value(Strand{std::string(geometry_type(g))}), doc, next);
    if ((f->name.value == "coordinates" && !collection) ||
        (f->name.value == "geometries" && collection)) {
      return get(geometry_coordinates(g), doc, next);
    }
    return Value();
  }

  Result<Value> thing(const Thing& t, const Part& step, Path next, Path path) {
    if (const auto* g = std::get_if<Graph>(&step)) {
      // Graph steps to the end of the path are walked a level at a time where that answers alike.
      if (auto walked = TRY(dbs::walk_graph_steps(frame_, t, path))) return std::move(*walked);
      const Value reached = value_pick_all(TRY(select(edge_select_statement(t, *g))));
      // A graph step on its own lists the ids of the records reached.
      const Path rest = path.size() == 1 ? Path(id_path().parts) : next;
      return value_flatten(TRY(get(reached, nullptr, rest)));
    }
    const Value record = value_pick_first(TRY(select(record_select_statement(Value(t)))));
    return get(record, nullptr, path);
  }

  dbs::Frame frame_;
};

}  // namespace get_walk
}  // namespace

Result<sql::Value> value_get(const sql::Value& value, const dbs::Frame& frame, std::span<const sql::Part> path) {
  return get_walk::Reader(frame).get(value, frame.doc(), path);
}

}  // namespace tolvane::eval
