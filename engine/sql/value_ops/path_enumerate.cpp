// Listing paths inside a value: the concrete places a path pattern reaches (matching paths, which
// expand a part met at an array into one Index part per element) and every path present in a
// value (all paths, depth first, kept on an explicit stack so any nesting is walked).
#include "engine/sql/value_ops/path.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::sql {
namespace {

using namespace path_detail;
using Path = std::span<const Part>;

Part index_part(std::size_t i) { return Part(Part::Index{Number(static_cast<std::int64_t>(i))}); }

// The expansion over an array's elements: each element walked on with the rest of the path under
// its own copy of the prefix extended by the element's position; results in element order.
void expand_elements(const Array& a, Path rest, const Idiom& prefix, std::vector<Idiom>& out);

void matching_into(const Value& value, Path path, Idiom prefix, std::vector<Idiom>& out) {
  const Value* cur = &value;
  while (!path.empty()) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (const auto* o = std::get_if<Object>(&cur->variant())) {
      if (const auto* f = std::get_if<Part::Field>(&step)) {
        auto it = o->entries.find(f->name.value);
        if (it == o->entries.end()) return;
        cur = &it->second;
      } else if (!std::holds_alternative<Part::All>(step)) {
        return;
      }
    } else if (const auto* a = std::get_if<Array>(&cur->variant())) {
      if (std::holds_alternative<Part::First>(step)) {
        if (a->values.empty()) return;
        cur = &a->values.front();
      } else if (std::holds_alternative<Part::Last>(step)) {
        if (a->values.empty()) return;
        cur = &a->values.back();
      } else if (const auto* i = std::get_if<Part::Index>(&step)) {
        cur = element_at(*a, i->value);
        if (cur == nullptr) return;
      } else {
        expand_elements(*a, next, prefix, out);
        return;
      }
    } else {
      return;
    }
    prefix.parts.push_back(step);
    path = next;
  }
  out.push_back(std::move(prefix));
}

void expand_elements(const Array& a, Path rest, const Idiom& prefix, std::vector<Idiom>& out) {
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    Idiom here = prefix;
    here.parts.push_back(index_part(i));
    matching_into(a.values[i], rest, std::move(here), out);
  }
}

void drop_trailing_all(Idiom& prefix) {
  if (!prefix.parts.empty() && std::holds_alternative<Part::All>(prefix.parts.back())) {
    prefix.parts.pop_back();
  }
}

}  // namespace

std::vector<Idiom> value_matching_paths_under(const Value& value, Path path, Idiom prefix) {
  std::vector<Idiom> out;
  matching_into(value, path, std::move(prefix), out);
  return out;
}

std::vector<Idiom> value_matching_paths(const Value& value, Path path) {
  return value_matching_paths_under(value, path, Idiom());
}

std::vector<Idiom> value_all_paths(const Value& value, bool include_objects, bool include_arrays,
                                   Idiom prefix) {
  struct Pending {
    const Value* value;
    Idiom path;
  };
  std::vector<Idiom> out;
  std::vector<Pending> stack;
  stack.push_back({&value, std::move(prefix)});
  // The two steps that go down one level: a copy of the parent's path extended by the entry's
  // key or the element's position. Pushed in reverse of the order they are to be listed in.
  const auto object_entry_step = [&](const Idiom& parent, const std::string& key, const Value& v) {
    Idiom child = parent;
    child.parts.push_back(Part(Part::Field{Ident{key}}));
    stack.push_back({&v, std::move(child)});
  };
  const auto array_element_step = [&](const Idiom& parent, std::size_t i, const Value& v) {
    Idiom child = parent;
    child.parts.push_back(index_part(i));
    stack.push_back({&v, std::move(child)});
  };
  while (!stack.empty()) {
    Pending top = std::move(stack.back());
    stack.pop_back();
    if (const auto* o = std::get_if<Object>(&top.value->variant()); o && !o->entries.empty()) {
      drop_trailing_all(top.path);
      for (auto it = o->entries.rbegin(); it != o->entries.rend(); ++it) {
        object_entry_step(top.path, it->first, it->second);
      }
      if (include_objects && !top.path.parts.empty()) out.push_back(std::move(top.path));
      continue;
    }
    if (const auto* a = std::get_if<Array>(&top.value->variant()); a && !a->values.empty()) {
      drop_trailing_all(top.path);
      if (include_arrays) {
        // Last element first, so a caller may remove elements one after another by these paths.
        for (std::size_t i = 0; i < a->values.size(); ++i) array_element_step(top.path, i, a->values[i]);
      }
      out.push_back(std::move(top.path));
      continue;
    }
    out.push_back(std::move(top.path));
  }
  return out;
}

}  // namespace tolvane::sql
