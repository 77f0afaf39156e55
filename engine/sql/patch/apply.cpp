#include "engine/sql/patch/apply.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/sql/patch/pointer.h"
#include "engine/sql/patch/text_patch.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value_ops/path.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::sql {
namespace {

// How a path may meet an array: Append lets its last part be the array's end ("-" or the
// length), where a write appends; Existing wants an element at every position.
enum class Reach : unsigned char { Append, Existing };

// Follows `path` through the objects and arrays of `doc`. A position past the end of an array
// fails, naming the path, where the path operations would change nothing; true when the path ends
// at the end of an array (Append only). Where the path leaves what exists, the write creates it.
Result<bool> check_array_positions(const Value& doc, const Idiom& path, Reach reach) {
  const Value* cur = &doc;
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    const Part& part = path.parts[i];
    const auto* field = std::get_if<Part::Field>(&part);
    const auto* index = std::get_if<Part::Index>(&part);
    if (const auto* o = std::get_if<Object>(&cur->variant())) {
      if (field == nullptr && index == nullptr) return false;
      const auto it = o->entries.find(field != nullptr ? field->name.value : path_detail::index_key(index->value));
      if (it == o->entries.end()) return false;
      cur = &it->second;
      continue;
    }
    const auto* a = std::get_if<Array>(&cur->variant());
    if (a == nullptr) return false;
    const std::uint64_t size = a->values.size();
    std::uint64_t at = 0;
    if (index != nullptr) {
      at = path_detail::index_position(index->value);
    } else if (field != nullptr && field->name.value == "-") {
      at = size;
    } else {
      return false;  // a field of every element
    }
    if (at == size && reach == Reach::Append && i + 1 == path.parts.size()) return true;
    if (at >= size) {
      return fail(err::InvalidPatch{
          fmt::format("'{}' is past the end of an array of length {}", idiom_to_pointer(path), size)});
    }
    cur = &a->values[at];
  }
  return false;
}

// Appends `v` to the array whose end `path` names (check_array_positions answered true).
void append_at_end(Value& doc, const Idiom& path, Value v) {
  const std::span<const Part> parent(path.parts.data(), path.parts.size() - 1);
  Value array = value_pick(doc, parent);
  std::get<Array>(array.variant()).values.push_back(std::move(v));
  value_put(doc, parent, std::move(array));
}

// Writes `v` at `path`, or after the last element where the path names the end of an array.
Result<void> write_at(Value& doc, const Idiom& path, Value v) {
  if (TRY(check_array_positions(doc, path, Reach::Append))) {
    append_at_end(doc, path, std::move(v));
  } else {
    value_put(doc, path.parts, std::move(v));
  }
  return {};
}

Result<void> apply_one(Value& doc, Operation& operation) {
  return std::visit(
      [&](auto& o) -> Result<void> {
        using T = std::decay_t<decltype(o)>;
        const auto& path = o.path.parts;
        if constexpr (std::is_same_v<T, Operation::Add>) {
          if (TRY(check_array_positions(doc, o.path, Reach::Append))) {
            append_at_end(doc, o.path, std::move(o.value));
            return {};
          }
          Value current = value_pick(doc, path);
          if (auto* array = std::get_if<Array>(&current.variant())) {
            if (auto* more = std::get_if<Array>(&o.value.variant())) {
              for (Value& v : more->values) array->values.push_back(std::move(v));
            } else {
              array->values.push_back(std::move(o.value));
            }
            value_put(doc, path, std::move(current));
          } else {
            value_put(doc, path, std::move(o.value));
          }
        } else if constexpr (std::is_same_v<T, Operation::Remove>) {
          TRY(check_array_positions(doc, o.path, Reach::Existing));
          value_cut(doc, path);
        } else if constexpr (std::is_same_v<T, Operation::Replace>) {
          TRY(check_array_positions(doc, o.path, Reach::Existing));
          value_put(doc, path, std::move(o.value));
        } else if constexpr (std::is_same_v<T, Operation::Change>) {
          const auto* patch = std::get_if<Strand>(&o.value.variant());
          Value current = value_pick(doc, path);
          const auto* text = std::get_if<Strand>(&current.variant());
          if (patch == nullptr || text == nullptr) return {};  // only text meets text
          auto changed = text_patch_apply(patch->value, text->value);
          if (!changed) return fail(err::InvalidPatch{std::string(text_patch_error_name(changed.error()))});
          value_put(doc, path, Value(Strand{std::move(*changed)}));
        } else if constexpr (std::is_same_v<T, Operation::Copy>) {
          // A source past the end of an array fails as removing it would; a missing field is NONE.
          TRY(check_array_positions(doc, o.from, Reach::Existing));
          TRY(write_at(doc, o.path, value_pick(doc, o.from.parts)));
        } else if constexpr (std::is_same_v<T, Operation::Move>) {
          // A value moved onto itself stays; one moved into its own child would have no place left.
          const std::string from = idiom_to_pointer(o.from);
          const std::string to = idiom_to_pointer(o.path);
          TRY(check_array_positions(doc, o.from, Reach::Existing));
          if (to == from) return {};
          if (to.starts_with(from + "/")) {
            return fail(err::InvalidPatch{fmt::format("'{}' cannot be moved into its own child '{}'", from, to)});
          }
          TRY(write_at(doc, o.path, value_pick(doc, o.from.parts)));
          value_cut(doc, o.from.parts);
        } else {
          static_assert(std::is_same_v<T, Operation::Test>);
          const Value got = value_pick(doc, path);
          if (!(got == o.value)) return fail(err::PatchTest{display(o.value), display(got)});
        }
        return {};
      },
      static_cast<Operation::variant&>(operation));
}

Part field(const std::string& key) { return Part::Field{Ident{key}}; }
Part index(std::size_t i) { return Part::Index{Number(static_cast<std::int64_t>(i))}; }

// Writes each leaf of `entries` (a value that is no object, or an empty object) into `document`
// at its path, in the order of the keys, depth first; a NONE leaf removes its path. The leaves
// are moved out of the merge and one path is held at a time, so a merge of many keys holds
// neither a list of their paths nor a second copy of their values. The walk keeps its own stack:
// a merge nested deeper than the thread's stack is still merged.
void merge_leaves(Value& document, Object& entries) {
  struct Level {
    Object* object;
    Object::Entries::iterator next;
  };
  std::vector<Level> levels{{&entries, entries.entries.begin()}};
  std::vector<Part> path;
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.next == top.object->entries.end()) {
      levels.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    auto& [key, v] = *top.next++;
    path.push_back(Part(Part::Field{Ident{key}}));
    if (auto* inner = std::get_if<Object>(&v.variant()); inner != nullptr && !inner->entries.empty()) {
      levels.push_back({inner, inner->entries.begin()});
      continue;
    }
    if (std::holds_alternative<Value::None>(v.variant())) {
      value_cut(document, path);
    } else {
      value_put(document, path, std::move(v));
    }
    path.pop_back();
  }
}

}  // namespace

Result<void> apply_patch(Value& document, Value operations) {
  Operations ops = TRY(operations_collect(operations));
  Value work = document;
  for (Operation& operation : ops) TRY(apply_one(work, operation));
  document = std::move(work);
  return {};
}

Operations diff_operations(const Value& before, const Value& after, Idiom prefix,
                           const std::function<bool()>& should_stop) {
  // Depth first with a list of pending steps and one path that grows and shrinks as the walk
  // enters and leaves places, so that deep values cost no stack and no path copies on the way.
  // Steps are pushed in reverse so that they come off in order.
  enum class Kind : unsigned char { kCompare, kAdd, kRemove, kLeave };
  struct Step {
    Kind kind;
    const Value* before;
    const Value* after;
    std::optional<Part> part;  // the step into the place, none for the start
  };
  Operations out;
  Idiom current = std::move(prefix);
  const auto here = [&](const std::optional<Part>& part) {
    Idiom p = current;
    if (part) p.parts.push_back(*part);
    return p;
  };
  std::vector<Step> pending{{Kind::kCompare, &before, &after, std::nullopt}};
  std::vector<Step> children;
  while (!pending.empty()) {
    Step step = std::move(pending.back());
    pending.pop_back();
    switch (step.kind) {
      case Kind::kAdd:
        out.push_back(Operation(Operation::Add{here(step.part), *step.after}));
        continue;
      case Kind::kRemove:
        out.push_back(Operation(Operation::Remove{here(step.part)}));
        continue;
      case Kind::kLeave:
        current.parts.pop_back();
        continue;
      case Kind::kCompare:
        break;
    }
    const Value& a = *step.before;
    const Value& b = *step.after;
    const auto* oa = std::get_if<Object>(&a.variant());
    const auto* ob = std::get_if<Object>(&b.variant());
    const auto* aa = std::get_if<Array>(&a.variant());
    const auto* ab = std::get_if<Array>(&b.variant());
    // Two objects or two arrays are not compared as a whole first: equal ones give no operation
    // anyway, and comparing every level again would make deep values cost quadratic time.
    const bool containers = (oa != nullptr && ob != nullptr) || (aa != nullptr && ab != nullptr);
    if (!containers && a == b) continue;
    if (step.part) {
      current.parts.push_back(std::move(*step.part));
      pending.push_back({Kind::kLeave, nullptr, nullptr, std::nullopt});
    }
    children.clear();
    const auto* sa = std::get_if<Strand>(&a.variant());
    const auto* sb = std::get_if<Strand>(&b.variant());
    if (oa != nullptr && ob != nullptr) {
      for (const auto& [key, value] : oa->entries) {
        if (!ob->entries.contains(key)) children.push_back({Kind::kRemove, nullptr, nullptr, field(key)});
      }
      for (const auto& [key, value] : ob->entries) {
        const auto it = oa->entries.find(key);
        if (it != oa->entries.end()) children.push_back({Kind::kCompare, &it->second, &value, field(key)});
        else children.push_back({Kind::kAdd, nullptr, &value, field(key)});
      }
    } else if (aa != nullptr && ab != nullptr) {
      const std::size_t n = std::min(aa->values.size(), ab->values.size());
      for (std::size_t i = 0; i < n; ++i) children.push_back({Kind::kCompare, &aa->values[i], &ab->values[i], index(i)});
      for (std::size_t i = n; i < ab->values.size(); ++i) children.push_back({Kind::kAdd, nullptr, &ab->values[i], index(i)});
      // Highest index first: each removal then leaves the indexes of those still to come in place,
      // so the list applies back to the new array.
      for (std::size_t i = aa->values.size(); i-- > n;) children.push_back({Kind::kRemove, nullptr, nullptr, index(i)});
    } else if (sa != nullptr && sb != nullptr) {
      out.push_back(Operation(Operation::Change{current, Value(Strand{text_patch_make(sa->value, sb->value, should_stop)})}));
    } else {
      out.push_back(Operation(Operation::Replace{current, b}));
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(std::move(*it));
  }
  return out;
}

Value changed_fields(const Value& before, const Value& after) {
  struct Task {
    const Value* before;
    const Value* after;
    Value* into;
  };
  Value result;
  std::vector<Task> pending{{&before, &after, &result}};
  std::vector<std::size_t> slots;  // where the slots of the object in hand are, by position
  while (!pending.empty()) {
    const auto [a, b, into] = pending.back();
    pending.pop_back();
    const auto* oa = std::get_if<Object>(&a->variant());
    const auto* ob = std::get_if<Object>(&b->variant());
    if (oa == nullptr || ob == nullptr) {
      *into = *b;
      continue;
    }
    *into = Value(Object{});
    auto& entries = std::get<Object>(into->variant()).entries;
    // Both sides in key order, walked in step: each entry goes in at the end. A changed nested
    // value gets its slot now and is filled in later, once no entry is added here any more (an
    // addition moves the entries).
    const std::size_t first_task = pending.size();
    slots.clear();
    auto ia = oa->entries.begin();
    auto ib = ob->entries.begin();
    while (ia != oa->entries.end() || ib != ob->entries.end()) {
      if (ib == ob->entries.end() || (ia != oa->entries.end() && ia->first < ib->first)) {
        entries.emplace_hint(entries.end(), ia->first, Value());  // removed
        ++ia;
      } else if (ia == oa->entries.end() || ib->first < ia->first) {
        entries.emplace_hint(entries.end(), ib->first, ib->second);  // added
        ++ib;
      } else {
        if (!(ia->second == ib->second)) {
          pending.push_back({&ia->second, &ib->second, nullptr});
          slots.push_back(entries.size());
          entries.emplace_hint(entries.end(), ib->first, Value());
        }
        ++ia;
        ++ib;
      }
    }
    for (std::size_t i = 0; i < slots.size(); ++i) pending[first_task + i].into = &(entries.begin() + slots[i])->second;
  }
  return result;
}

Result<void> merge_object(Value& document, Value merge) {
  auto* object = std::get_if<Object>(&merge.variant());
  if (object == nullptr) return fail(err::InvalidMerge(std::move(merge)));
  // An empty object has only the empty path as its leaf; writing it there would replace the
  // whole document, so it changes nothing instead.
  if (object->entries.empty()) return {};
  merge_leaves(document, *object);
  return {};
}

}  // namespace tolvane::sql
