/*
 * Reads, removes and writes the parts of a nested value that a path names, and lists the paths to
 * its leaves. Each operation keeps its own list of pending work instead of recursing, so deep
 * nesting does not use up the call stack. One task follows a single branch in an inner loop, and
 * an array step that covers every element adds one task per element. The three path operations
 * share the same rules for object keys and array steps, but differ on what is absent: reading
 * yields NONE, removing does nothing, and writing creates missing object entries.
 */
#include "engine/sql/patch/edit.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "engine/sql/display.h"
#include "engine/sql/idiom.h"
#include "engine/sql/value.h"

namespace tolvane::sql::patch_edit {
namespace {

// The object key a step names, where it names one: a field's name, an index's number text and,
// for writes, a graph step's text.
std::optional<std::string> key_of(const Part& part, bool graph_too) {
  // An index also works as an object key through its number text, so index 3 finds the key "3".
  // Steps that name no key give nullopt.
  if (const auto* f = std::get_if<Part::Field>(&part)) return f->name.value;
  if (const auto* i = std::get_if<Part::Index>(&part)) return number_display(i->value);
  if (graph_too && std::holds_alternative<Graph>(part)) return display(part);
  return std::nullopt;
}

bool is_none_or_null(const Value& v) {
  return std::holds_alternative<Value::None>(v.variant()) ||
         std::holds_alternative<Value::Null>(v.variant());
}

// What a step does on an array: select one element (at `at`), none, every element with the step
// used up (All), or every element with the step still to apply (any step that names no element).
enum class Step { kOne, kNone, kEach, kEachKeep };

// A template so that reading can pass a const array and the writers a mutable one. Callers use
// `at` only when the result is kOne.
template <class A>
Step array_step(A& array, const Part& part, std::size_t& at) {
  const std::size_t n = array.values.size();
  if (std::holds_alternative<Part::All>(part)) return Step::kEach;
  if (std::holds_alternative<Part::First>(part)) {
    at = 0;
    return n == 0 ? Step::kNone : Step::kOne;
  }
  if (std::holds_alternative<Part::Last>(part)) {
    at = n == 0 ? 0 : n - 1;
    return n == 0 ? Step::kNone : Step::kOne;
  }
  if (const auto* i = std::get_if<Part::Index>(&part)) {
    const std::uint64_t pos = number_as_usize(i->value);
    // A position past the end selects nothing, so a write never grows the array.
    if (pos >= n) return Step::kNone;
    at = static_cast<std::size_t>(pos);
    return Step::kOne;
  }
  return Step::kEachKeep;  // the step is applied to every element, itself included
}

}  // namespace

// Each task carries the value it stands on, the next step, and the slot for its result. A slot
// that no task fills stays NONE, and an empty path copies the whole value.
Value pick_at(const Value& value, std::span<const Part> path) {
  struct Task {
    const Value* from;
    std::size_t pos;
    Value* into;
  };
  Value result;
  std::vector<Task> pending{{&value, 0, &result}};
  while (!pending.empty()) {
    // Taken by copy, since the entry is gone after pop_back.
    auto [cur, pos, into] = pending.back();
    pending.pop_back();
    while (true) {
      if (pos == path.size()) {
        *into = *cur;
        break;
      }
      const Part& part = path[pos];
      if (const auto* object = std::get_if<Object>(&cur->variant())) {
        // On an object this step is used up without moving: the next step applies to the same
        // object.
        if (std::holds_alternative<Part::All>(part)) {
          ++pos;
          continue;
        }
        const auto key = key_of(part, false);
        const auto it = key ? object->entries.find(*key) : object->entries.end();
        if (it == object->entries.end()) break;  // `into` stays NONE
        cur = &it->second;
        ++pos;
        continue;
      }
      if (const auto* array = std::get_if<Array>(&cur->variant())) {
        std::size_t at = 0;
        const Step step = array_step(*array, part, at);
        if (step == Step::kNone) break;
        if (step == Step::kOne) {
          cur = &array->values[at];
          ++pos;
          continue;
        }
        // One result per element, each filled in by a task of its own.
        *into = Value(Array{std::vector<Value>(array->values.size())});
        // The array gets its full size before pointers to its slots are handed out, and it is not
        // resized later, so those pointers stay valid. Tasks may finish in any order because each
        // has its own slot.
        auto& slots = std::get<Array>(into->variant()).values;
        // A field step stays in force for the elements: `a` on [{a: 1}, {b: 2}] gives [1, NONE],
        // and it passes through nested arrays in the same way.
        const std::size_t next = step == Step::kEach ? pos + 1 : pos;
        for (std::size_t i = 0; i < slots.size(); ++i) pending.push_back({&array->values[i], next, &slots[i]});
        break;
      }
      break;  // any other value has nothing inside it
    }
  }
  return result;
}

void cut_at(Value& value, std::span<const Part> path) {
  // The loop reads path[pos] before any end check, so it needs at least one step. After that `pos`
  // stays below the path's length, because the last step is either carried out, dropped, or passed
  // on unchanged to the elements.
  if (path.empty()) return;
  std::vector<std::pair<Value*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [cur, pos] = pending.back();
    pending.pop_back();
    while (true) {
      const Part& part = path[pos];
      const bool last = pos + 1 == path.size();
      if (auto* object = std::get_if<Object>(&cur->variant())) {
        const auto key = key_of(part, false);
        // Unlike in pick_at, a step that names no key ends the branch here, Part::All included.
        if (!key) break;
        const auto it = object->entries.find(*key);
        if (it == object->entries.end()) break;
        if (last) {
          object->entries.erase(it);
          break;
        }
        cur = &it->second;
        ++pos;
        continue;
      }
      if (auto* array = std::get_if<Array>(&cur->variant())) {
        std::size_t at = 0;
        const Step step = array_step(*array, part, at);
        if (step == Step::kNone) break;
        if (step == Step::kOne) {
          if (last) {
            array->values.erase(array->values.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          }
          cur = &array->values[at];
          ++pos;
          continue;
        }
        // All as the last step empties the array but keeps the array itself.
        if (step == Step::kEach && last) {
          array->values.clear();
          break;
        }
        const std::size_t next = step == Step::kEach ? pos + 1 : pos;
        // The tasks point into separate elements, and a removal only changes what lies inside its
        // own element, so the other pointers stay valid. Removing `a` from [{a: 1}, {a: 2}] leaves
        // [{}, {}].
        for (Value& element : array->values) pending.emplace_back(&element, next);
        break;
      }
      break;
    }
  }
}

void put_at(Value& value, std::span<const Part> path, Value what) {
  struct Task {
    Value* into;
    std::size_t pos;
    Value what;
  };
  std::vector<Task> pending;
  pending.push_back({&value, 0, std::move(what)});
  while (!pending.empty()) {
    Task task = std::move(pending.back());
    pending.pop_back();
    Value* cur = task.into;
    std::size_t pos = task.pos;
    while (true) {
      // Tested before the NONE check below, so the final target is replaced whatever it holds.
      if (pos == path.size()) {
        *cur = std::move(task.what);
        break;
      }
      // NONE and NULL give way to an object while steps remain, so writing 1 at a.b into NONE
      // builds {a: {b: 1}}.
      if (is_none_or_null(*cur)) *cur = Value(Object{});
      const Part& part = path[pos];
      if (auto* object = std::get_if<Object>(&cur->variant())) {
        const auto key = key_of(part, true);
        if (!key) break;
        auto it = object->entries.find(*key);
        if (it == object->entries.end()) {
          // The empty object is a placeholder: the next round overwrites it if the path ends here,
          // or fills it if steps remain.
          it = object->entries.emplace(*key, Value(Object{})).first;
        } else if (is_none_or_null(it->second)) {
          it->second = Value(Object{});
        }
        cur = &it->second;
        ++pos;
        continue;
      }
      if (auto* array = std::get_if<Array>(&cur->variant())) {
        std::size_t at = 0;
        const Step step = array_step(*array, part, at);
        if (step == Step::kNone) break;
        if (step == Step::kOne) {
          cur = &array->values[at];
          ++pos;
          continue;
        }
        const std::size_t next = step == Step::kEach ? pos + 1 : pos;
        // Every element gets its own copy of the new value, so nothing may be moved out of the
        // task here.
        for (Value& element : array->values) pending.push_back({&element, next, task.what});
        break;
      }
      break;  // a leaf: nothing is written
    }
  }
}

// Only objects are descended into. Arrays, plain values and empty objects count as leaves, so {a:
// {b: 1, c: [2]}, d: {}} gives a.b, a.c and d, and a value that is not an object gives one empty
// path.
std::vector<Idiom> leaf_paths(const Value& value) {
  std::vector<Idiom> out;
  std::vector<std::pair<const Value*, Idiom>> pending;
  pending.emplace_back(&value, Idiom());
  while (!pending.empty()) {
    auto [cur, prefix] = std::move(pending.back());
    pending.pop_back();
    const auto* object = std::get_if<Object>(&cur->variant());
    if (object == nullptr || object->entries.empty()) {
      out.push_back(std::move(prefix));
      continue;
    }
    // Children go on the list last key first, so that they come off it in ascending key order.
    for (auto it = object->entries.rbegin(); it != object->entries.rend(); ++it) {
      // Copied, not moved, because the other keys of this object extend the same prefix.
      Idiom child = prefix;
      child.parts.emplace_back(Part::Field{Ident{it->first}});
      pending.emplace_back(&it->second, std::move(child));
    }
  }
  return out;
}

}  // namespace tolvane::sql::patch_edit
