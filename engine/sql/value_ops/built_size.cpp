#include "engine/sql/value_ops/built_size.h"

#include <type_traits>
#include <variant>

#include <boost/container/small_vector.hpp>

namespace tolvane::sql {
namespace {

constexpr std::uint64_t kPointBytes = 16;

std::uint64_t line_points(const geo::Line& line) { return line.points.size(); }

std::uint64_t polygon_points(const geo::Polygon& polygon) {
  std::uint64_t n = line_points(polygon.exterior);
  for (const geo::Line& ring : polygon.interiors) n += line_points(ring);
  return n;
}

// The points of a geometry. A collection nests only as deep as the text or codec that made it.
std::uint64_t geometry_points(const Geometry& g) {
  return std::visit(
      [](const auto& shape) -> std::uint64_t {
        using T = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<T, geo::Point>) {
          return 1;
        } else if constexpr (std::is_same_v<T, geo::Line> || std::is_same_v<T, geo::MultiPoint>) {
          return shape.points.size();
        } else if constexpr (std::is_same_v<T, geo::Polygon>) {
          return polygon_points(shape);
        } else if constexpr (std::is_same_v<T, geo::MultiLine>) {
          std::uint64_t n = 0;
          for (const geo::Line& l : shape.lines) n += line_points(l);
          return n;
        } else if constexpr (std::is_same_v<T, geo::MultiPolygon>) {
          std::uint64_t n = 0;
          for (const geo::Polygon& p : shape.polygons) n += polygon_points(p);
          return n;
        } else {
          std::uint64_t n = 0;
          for (const Geometry& part : shape.geometries) n += geometry_points(part);
          return n;
        }
      },
      static_cast<const Geometry::variant&>(g));
}

// The walk of both measures: `slot` bytes for every value, `entry` bytes for every object entry
// besides its key's text.
std::uint64_t size_up_to(const Value& v, std::uint64_t limit, std::uint64_t slot, std::uint64_t entry) {
  // Every value's slot is counted when it is queued (the first one here), and the keys of an
  // object with it: a huge list passes the limit before any of its elements is looked at.
  std::uint64_t total = slot;
  // Kept on the stack for the values most walks meet (a record's fields, a short list): a
  // statement measures every answer it collects.
  boost::container::small_vector<const Value*, 64> pending{&v};
  const auto queue_array = [&](const Array& a) {
    for (const Value& e : a.values) {
      total += slot;
      if (total > limit) return;
      pending.push_back(&e);
    }
  };
  const auto queue_object = [&](const Object& o) {
    for (const auto& [key, e] : o.entries) {
      total += slot + entry + key.size();
      if (total > limit) return;
      pending.push_back(&e);
    }
  };
  while (!pending.empty() && total <= limit) {
    const Value* next = pending.back();
    pending.pop_back();
    const auto& x = next->variant();
    if (const auto* s = std::get_if<Strand>(&x)) {
      total += s->value.size();
    } else if (const auto* b = std::get_if<Bytes>(&x)) {
      total += b->bytes.size();
    } else if (const auto* a = std::get_if<Array>(&x)) {
      queue_array(*a);
    } else if (const auto* o = std::get_if<Object>(&x)) {
      queue_object(*o);
    } else if (const auto* t = std::get_if<Thing>(&x)) {
      total += t->tb.size();
      if (const auto* key = std::get_if<std::string>(&t->id)) {
        total += key->size();
      } else if (const auto* list = std::get_if<Array>(&t->id)) {
        queue_array(*list);
      } else if (const auto* fields = std::get_if<Object>(&t->id)) {
        queue_object(*fields);
      }
    } else if (const auto* g = std::get_if<Geometry>(&x)) {
      total += kPointBytes * geometry_points(*g);
    } else if (const auto* table = std::get_if<Table>(&x)) {
      total += table->value.size();
    } else if (const auto* param = std::get_if<Param>(&x)) {
      total += param->value.value.size();
    } else if (const auto* regex = std::get_if<Regex>(&x)) {
      total += regex->pattern().size();
    }
  }
  return total > limit ? limit + 1 : total;
}

}  // namespace

std::uint64_t built_size_up_to(const Value& v, std::uint64_t limit) { return size_up_to(v, limit, kValueSlotBytes, 0); }

std::uint64_t held_size_up_to(const Value& v, std::uint64_t limit) {
  return size_up_to(v, limit, sizeof(Value), sizeof(std::string));
}

}  // namespace tolvane::sql
