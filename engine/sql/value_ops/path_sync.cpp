// The synchronous path operations: structural reads and writes along a path that evaluate
// nothing, read no record and never fail. Steps that reach one place are followed in a loop;
// only a fan-out over array elements calls itself, and then always with a part consumed or on an
// element that is not an array, so the depth of calls stays within the length of the path.
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/value_ops/path.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::sql {
namespace {

using namespace path_detail;
using Path = std::span<const Part>;

const Value& none_value() {
  static const Value kNone;
  return kNone;
}

Path single(const Part& p) { return Path(&p, 1); }

// The object key a Field or Index step names; none for every other step.
std::optional<std::string> entry_key(const Part& step) {
  if (const auto* f = std::get_if<Part::Field>(&step)) return f->name.value;
  if (const auto* i = std::get_if<Part::Index>(&step)) return index_key(i->value);
  return std::nullopt;
}

Part index_part(std::size_t i) { return Part(Part::Index{Number(static_cast<std::int64_t>(i))}); }

// The element a First, Last or Index step selects; null for other steps or no such element.
template <class A>
auto selected_element(A& a, const Part& step) -> decltype(&a.values[0]) {
  if (a.values.empty()) return nullptr;
  if (std::holds_alternative<Part::First>(step)) return &a.values.front();
  if (std::holds_alternative<Part::Last>(step)) return &a.values.back();
  if (const auto* i = std::get_if<Part::Index>(&step)) return element_at(a, i->value);
  return nullptr;
}

bool selects_one(const Part& step) {
  return std::holds_alternative<Part::First>(step) || std::holds_alternative<Part::Last>(step) ||
         std::holds_alternative<Part::Index>(step);
}

}  // namespace

Value value_pick(const Value& value, Path path) {
  const Value* cur = &value;
  while (!path.empty()) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (const auto* o = std::get_if<Object>(&cur->variant())) {
      if (std::holds_alternative<Part::All>(step)) {
        path = next;
        continue;
      }
      const std::optional<std::string> key = entry_key(step);
      if (!key) return Value();
      auto it = o->entries.find(*key);
      if (it == o->entries.end()) return Value();
      cur = &it->second;
      path = next;
      continue;
    }
    if (const auto* a = std::get_if<Array>(&cur->variant())) {
      if (std::holds_alternative<Part::All>(step)) {
        Array out;
        out.values.reserve(a->values.size());
        for (const Value& e : a->values) out.values.push_back(value_pick(e, next));
        return Value(std::move(out));
      }
      if (selects_one(step)) {
        cur = selected_element(*a, step);
        if (cur == nullptr) return Value();
        path = next;
        continue;
      }
      // Any other step applies to each element with the whole path.
      auto picked = map_leaves(*a, [&](const Value& e) -> Result<Value> { return value_pick(e, path); });
      return picked ? Value(std::move(*picked)) : Value();
    }
    return Value();
  }
  return *cur;
}

const Value* value_place(const Value& value, Path path) {
  const Value* cur = &value;
  while (!path.empty()) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (const auto* o = std::get_if<Object>(&cur->variant())) {
      if (std::holds_alternative<Part::All>(step)) {
        path = next;
        continue;
      }
      const std::optional<std::string> key = entry_key(step);
      if (!key) return &none_value();
      auto it = o->entries.find(*key);
      if (it == o->entries.end()) return &none_value();
      cur = &it->second;
      path = next;
      continue;
    }
    if (const auto* a = std::get_if<Array>(&cur->variant())) {
      if (!selects_one(step)) return nullptr;  // a fan-out over the elements: built by value_pick
      cur = selected_element(*a, step);
      if (cur == nullptr) return &none_value();
      path = next;
      continue;
    }
    return &none_value();
  }
  return cur;
}

Value value_pick_all(const Value& value) {
  const Part all = Part(Part::All{});
  return value_pick(value, single(all));
}

Value value_pick_first(const Value& value) {
  const Part first = Part(Part::First{});
  return value_pick(value, single(first));
}

void value_cut(Value& target, Path path) {
  Value* cur = &target;
  while (!path.empty()) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    const bool last = next.empty();
    if (auto* o = std::get_if<Object>(&cur->variant())) {
      const std::optional<std::string> key = entry_key(step);
      if (!key) return;
      auto it = o->entries.find(*key);
      if (it == o->entries.end()) return;
      if (last) {
        o->entries.erase(it);
        return;
      }
      cur = &it->second;
      path = next;
      continue;
    }
    if (auto* a = std::get_if<Array>(&cur->variant())) {
      if (std::holds_alternative<Part::All>(step)) {
        if (last) {
          a->values.clear();
        } else {
          for (Value& e : a->values) value_cut(e, next);
        }
        return;
      }
      if (selects_one(step)) {
        Value* e = selected_element(*a, step);
        if (e == nullptr) return;
        if (last) {
          a->values.erase(a->values.begin() + (e - a->values.data()));
          return;
        }
        cur = e;
        path = next;
        continue;
      }
      (void)for_each_leaf(*a, [&](Value& e) -> Result<void> {
        value_cut(e, path);
        return {};
      });
      return;
    }
    return;
  }
}

void value_put(Value& target, Path path, Value v) {
  Value* cur = &target;
  while (true) {
    if (path.empty()) {
      *cur = std::move(v);
      return;
    }
    if (is_none_or_null(*cur)) *cur = Value(Object{});
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (auto* o = std::get_if<Object>(&cur->variant())) {
      std::optional<std::string> key = entry_key(step);
      if (!key) {
        if (const auto* g = std::get_if<Graph>(&step)) key = graph_key(*g);
      }
      if (!key) return;
      if (Value* e = present_entry(*o, *key)) {
        cur = e;
      } else {
        // Nothing put can fail, so the new object may go in before the rest is put into it.
        cur = &o->entries.insert_or_assign(std::move(*key), Value(Object{})).first->second;
      }
      path = next;
      continue;
    }
    if (auto* a = std::get_if<Array>(&cur->variant())) {
      if (std::holds_alternative<Part::All>(step)) {
        for (Value& e : a->values) value_put(e, next, v);
        return;
      }
      if (selects_one(step)) {
        cur = selected_element(*a, step);
        if (cur == nullptr) return;
        path = next;
        continue;
      }
      (void)for_each_leaf(*a, [&](Value& e) -> Result<void> {
        value_put(e, path, v);
        return {};
      });
      return;
    }
    return;
  }
}

namespace {

void walk_into(const Value& value, Path path, Idiom walked,
               std::vector<std::pair<Idiom, Value>>& out) {
  const Value* cur = &value;
  while (!path.empty()) {
    const Part& step = path.front();
    const Path next = path.subspan(1);
    if (const auto* o = std::get_if<Object>(&cur->variant())) {
      if (!std::holds_alternative<Part::All>(step)) {
        const std::optional<std::string> key = entry_key(step);
        if (!key) return;
        auto it = o->entries.find(*key);
        cur = it == o->entries.end() ? &none_value() : &it->second;
      }
    } else if (const auto* a = std::get_if<Array>(&cur->variant())) {
      if (!selects_one(step)) {
        // The part is used up at the array: each element is walked under its position.
        for (std::size_t i = 0; i < a->values.size(); ++i) {
          Idiom here = walked;
          here.parts.push_back(index_part(i));
          walk_into(a->values[i], next, std::move(here), out);
        }
        return;
      }
      cur = selected_element(*a, step);
      if (cur == nullptr) return;
    } else {
      // A field or index of anything else is NONE, and the walk goes on through it.
      if (!entry_key(step)) return;
      cur = &none_value();
    }
    walked.parts.push_back(step);
    path = next;
  }
  out.emplace_back(std::move(walked), *cur);
}

}  // namespace

std::vector<std::pair<Idiom, Value>> value_walk(const Value& value, Path path) {
  std::vector<std::pair<Idiom, Value>> out;
  walk_into(value, path, Idiom(), out);
  return out;
}

Value value_rid(const Value& value) { return value_pick(value, id_path().parts); }

void value_put_record_id(Value& document, const Thing& rid) {
  value_put(document, id_path().parts, Value(rid));
}

Value value_flatten(Value value) {
  auto* a = std::get_if<Array>(&value.variant());
  if (a == nullptr) return value;
  Array out;
  out.values.reserve(a->values.size());
  for (Value& e : a->values) {
    if (auto* inner = std::get_if<Array>(&e.variant())) {
      for (Value& x : inner->values) out.values.push_back(std::move(x));
    } else {
      out.values.push_back(std::move(e));
    }
  }
  return Value(std::move(out));
}

}  // namespace tolvane::sql
