// The data-clause step: SET, UNSET, PATCH, MERGE, REPLACE and CONTENT of CREATE, UPDATE and
// RELATE, and INSERT's ON DUPLICATE KEY UPDATE, applied to the current version in memory. The
// record id is written into "id" before the clause and again after it, so no clause changes the
// id of the record it produces. Each expression is computed just before its own change, so it
// sees the changes made before it. The expressions, a PATCH and the compound assignments (+=, -=,
// +?=) see the record as the session may read it; the changes go to the whole record, so a field
// the session may not read stays stored unless the clause writes it, and a position a clause names
// is counted among the elements the session reads. A patch moving a value that holds hidden parts
// takes them along where they stay hidden, and is refused where they would not.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/doc/reserved_fields.h"
#include "engine/eval/compute.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/patch/apply.h"
#include "engine/sql/patch/operation.h"
#include "engine/sql/patch/pointer.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value_ops/path.h"
#include "engine/sql/value_ops/array_uniq.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/path_walk.h"
#include "engine/util/box.h"

namespace tolvane::doc {
namespace {

// The clause this step applies: INSERT's data goes through the merge step instead.
const sql::Data* clause(const dbs::IterationStatement& stm) {
  return stm.visit([](const auto& s) -> const sql::Data* {
    using S = std::remove_cvref_t<decltype(s)>;
    if constexpr (std::is_same_v<S, sql::InsertStatement>) return s.update ? &*s.update : nullptr;
    else if constexpr (requires { s.data; }) return s.data ? &*s.data : nullptr;
    else return nullptr;
  });
}

// A stored record the session may not select: its update permission lets the clause write it, not
// read it.
Result<bool> unselectable(const Document& d, const dbs::Frame& frame) {
  if (d.is_new()) return false;
  Result<void> judged = d.selectable(frame, d.initial);
  if (judged) return false;
  if (judged.error().is<err::Ignore>()) return true;
  return std::unexpected(std::move(judged).error());
}

// The record as the clause's expressions see it: what the session may read of it, and of a record
// it may not select (`unseen`) nothing but its id.
Result<eval::CurrentDoc> clause_view(const Document& d, const dbs::Frame& frame, bool unseen) {
  if (!unseen) return d.readable(frame, d.current);
  eval::CurrentDoc whole = d.current.cursor();
  sql::Object id_alone;
  if (whole.rid) id_alone.entries.insert_or_assign("id", sql::Value(*whole.rid));
  eval::CurrentDoc seen = eval::CurrentDoc::owned(sql::Value(std::move(id_alone)), std::move(whole.rid));
  seen.ir = whole.ir;
  seen.doc_id = whole.doc_id;
  return seen;
}

Result<sql::Value> compute_on(const sql::Value& expr, const dbs::Frame& frame, const Document& d, bool unseen) {
  const eval::CurrentDoc doc = TRY(clause_view(d, frame, unseen));
  return eval::compute(expr, frame.with_doc(&doc));
}

// Every place of the record but its id: what a patch of a record the session may not select
// must leave as stored unless it writes it.
std::vector<sql::Idiom> every_field_but_the_id(const sql::Value& record) {
  std::vector<sql::Idiom> places;
  if (const auto* o = std::get_if<sql::Object>(&record.variant())) {
    for (const auto& [key, value] : o->entries) {
      if (key != "id") places.push_back(sql::Idiom(std::vector<sql::Part>{sql::Part(sql::Part::Field{sql::Ident{key}})}));
    }
  }
  return places;
}

// The hidden places of a stored value as a tree over its object keys and array positions: a node
// is hidden whole, or holds hidden places below it.
// Children sit in boxes: a pair of an incomplete type is refused by some standard libraries.
struct HiddenTree {
  bool hidden = false;
  std::vector<std::pair<std::string, Box<HiddenTree>>> keys;
  std::vector<std::pair<std::size_t, Box<HiddenTree>>> elements;
};

// The node under `key`, made where it is missing.
template <class K>
HiddenTree& hidden_node(std::vector<std::pair<K, Box<HiddenTree>>>& nodes, const K& key) {
  for (auto& [k, node] : nodes) {
    if (k == key) return *node;
  }
  return *nodes.emplace_back(key, Box<HiddenTree>{}).second;
}

void hidden_tree_whole(HiddenTree& node) {
  node.hidden = true;
  node.keys.clear();
  node.elements.clear();
}

// The position an Index step of a hidden path names (the paths list positions as integers).
std::optional<std::size_t> hidden_position(const sql::Number& n) {
  const auto* i = std::get_if<std::int64_t>(&static_cast<const sql::Number::variant&>(n));
  if (i == nullptr || *i < 0) return std::nullopt;
  return static_cast<std::size_t>(*i);
}

// Marks the places `parts` reaches in `stored` (as the hidden paths name them: a position, the
// first or last element, a wildcard). A step the tree cannot follow hides what it stands on.
void hidden_tree_add(HiddenTree& node, const sql::Value& stored, std::span<const sql::Part> parts) {
  if (node.hidden) return;
  if (parts.empty()) {
    hidden_tree_whole(node);
    return;
  }
  const sql::Part& step = parts.front();
  const std::span<const sql::Part> rest = parts.subspan(1);
  if (const auto* o = std::get_if<sql::Object>(&stored.variant())) {
    if (const auto* f = std::get_if<sql::Part::Field>(&step)) {
      if (auto it = o->entries.find(f->name.value); it != o->entries.end()) {
        hidden_tree_add(hidden_node(node.keys, it->first), it->second, rest);
      }
      return;
    }
    if (std::holds_alternative<sql::Part::All>(step)) {
      for (const auto& [key, value] : o->entries) hidden_tree_add(hidden_node(node.keys, key), value, rest);
      return;
    }
  } else if (const auto* a = std::get_if<sql::Array>(&stored.variant())) {
    const std::size_t n = a->values.size();
    std::optional<std::size_t> at;
    if (const auto* i = std::get_if<sql::Part::Index>(&step)) at = hidden_position(i->value);
    else if (std::holds_alternative<sql::Part::First>(step)) at = 0;
    else if (std::holds_alternative<sql::Part::Last>(step) && n > 0) at = n - 1;
    if (std::holds_alternative<sql::Part::All>(step)) {
      for (std::size_t i = 0; i < n; ++i) hidden_tree_add(hidden_node(node.elements, i), a->values[i], rest);
      return;
    }
    if (at) {
      if (*at < n) hidden_tree_add(hidden_node(node.elements, *at), a->values[*at], rest);
      return;
    }
  }
  hidden_tree_whole(node);
}

template <class K>
const HiddenTree* hidden_child(const std::vector<std::pair<K, Box<HiddenTree>>>& nodes, const K& key) {
  for (const auto& [k, node] : nodes) {
    if (k == key) return &*node;
  }
  return nullptr;
}

// The positions of an array's elements the session reads: those not hidden whole.
std::vector<std::size_t> readable_positions(const HiddenTree& node, std::size_t size) {
  std::vector<std::size_t> at;
  for (std::size_t s = 0; s < size; ++s) {
    const HiddenTree* child = hidden_child(node.elements, s);
    if (child == nullptr || !child->hidden) at.push_back(s);
  }
  return at;
}

// Where a patch's path over the readable copy (object keys and array positions, the end of an
// array written "-" as its last step) stands in the stored value: each position counted among the
// readable elements. `inside_hidden` tells a path that reaches into a place hidden whole. Nothing
// where a position lies past the readable elements.
struct StoredPath {
  std::vector<sql::Part> parts;
  bool inside_hidden = false;
};

std::optional<StoredPath> stored_path(const HiddenTree* node, const sql::Value* stored, std::span<const sql::Part> path) {
  StoredPath out;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (node == nullptr || node->hidden || stored == nullptr) {
      out.inside_hidden = node != nullptr && node->hidden;
      out.parts.insert(out.parts.end(), path.begin() + static_cast<std::ptrdiff_t>(k), path.end());
      return out;
    }
    const sql::Part& step = path[k];
    const auto* field = std::get_if<sql::Part::Field>(&step);
    const auto* index = std::get_if<sql::Part::Index>(&step);
    if (const auto* o = std::get_if<sql::Object>(&stored->variant())) {
      if (field == nullptr && index == nullptr) return std::nullopt;
      const std::string key = field != nullptr ? field->name.value : sql::path_detail::index_key(index->value);
      const auto entry = o->entries.find(key);
      stored = entry == o->entries.end() ? nullptr : &entry->second;
      node = hidden_child(node->keys, key);
      out.parts.push_back(step);
      continue;
    }
    if (const auto* a = std::get_if<sql::Array>(&stored->variant())) {
      const std::vector<std::size_t> at = readable_positions(*node, a->values.size());
      const bool last = k + 1 == path.size();
      std::uint64_t j = at.size();
      if (index != nullptr) j = sql::path_detail::index_position(index->value);
      else if (field == nullptr || field->name.value != "-") return std::nullopt;
      if (j == at.size() && last) {
        out.parts.push_back(sql::Part(sql::Part::Field{sql::Ident{"-"}}));
        return out;
      }
      if (j >= at.size()) return std::nullopt;
      const std::size_t s = at[static_cast<std::size_t>(j)];
      stored = &a->values[s];
      node = hidden_child(node->elements, s);
      out.parts.push_back(sql::Part(sql::Part::Index{sql::Number(static_cast<std::int64_t>(s))}));
      continue;
    }
    out.parts.insert(out.parts.end(), path.begin() + static_cast<std::ptrdiff_t>(k), path.end());
    return out;
  }
  out.inside_hidden = node != nullptr && node->hidden;
  return out;
}

// Whether a plain write landed on the stored places it names, or is to be made on the readable
// copy and merged back (a step that is not a place the stored value can map: every element, a
// flatten, a condition over a value hidden whole, ...).
enum class Landed : unsigned char { kWritten, kAsRead };

// A plain assignment (NONE removes) or an UNSET, written straight into the stored value: each
// position (an index, the first or the last element, a computed position) is counted among the
// readable elements of its array, so it names the element the session reads there, and a
// condition is asked of the readable elements alone, which it picks as the stored ones they are.
// Below a place holding nothing hidden, and inside a place hidden whole (which the session names
// by its key), the rest of the path is written as given. A position past the readable elements
// writes nothing: arrays never grow.
class PlaceWriter {
 public:
  // `v` is moved into the one place a path names, and copied into each of many places.
  PlaceWriter(const dbs::Frame& frame, sql::Value& v)
      : frame_(frame), v_(v), removes_(std::holds_alternative<sql::Value::None>(v.variant())) {}

  // `readable` is what the session reads of `stored` (null where no condition needs it).
  Result<Landed> land(const HiddenTree* node, sql::Value& stored, const sql::Value* readable,
                      std::span<const sql::Part> path) {
    if (node != nullptr && node->hidden &&
        std::ranges::any_of(path, [](const sql::Part& p) { return std::holds_alternative<sql::Part::Where>(p); })) {
      // A condition is never asked of a hidden value: on the readable copy it finds nothing.
      return Landed::kAsRead;
    }
    if (node == nullptr || node->hidden || path.empty()) return write(stored, path);
    sql::Part step = path.front();
    const std::span<const sql::Part> rest = path.subspan(1);
    if (const auto* expr = std::get_if<sql::Value>(&step)) {
      // Computed once here, as the write would compute it.
      const sql::Value r = TRY(eval::compute(*expr, frame_.with_doc(nullptr)));
      if (const auto* n = std::get_if<sql::Number>(&r.variant())) step = sql::Part(sql::Part::Index{*n});
      else if (const auto* t = std::get_if<sql::Strand>(&r.variant())) step = sql::Part::Field{sql::Ident{t->value}};
      else return Landed::kAsRead;
      if (std::holds_alternative<sql::Part::Field>(step) && !std::holds_alternative<sql::Object>(stored.variant())) {
        return Landed::kAsRead;
      }
    }
    if (auto* o = std::get_if<sql::Object>(&stored.variant())) {
      std::string key;
      if (const auto* f = std::get_if<sql::Part::Field>(&step)) key = f->name.value;
      else if (const auto* i = std::get_if<sql::Part::Index>(&step)) key = sql::path_detail::index_key(i->value);
      else return Landed::kAsRead;
      const auto entry = o->entries.find(key);
      const HiddenTree* child = hidden_child(node->keys, key);
      if (rest.empty() || entry == o->entries.end() || child == nullptr) return write(stored, path, std::move(step));
      const sql::Value* seen = nullptr;
      if (readable != nullptr) {
        if (const auto* ro = std::get_if<sql::Object>(&readable->variant())) {
          if (auto r = ro->entries.find(key); r != ro->entries.end()) seen = &r->second;
        }
      }
      return land(child, entry->second, seen, rest);
    }
    if (auto* a = std::get_if<sql::Array>(&stored.variant())) {
      const std::vector<std::size_t> at = readable_positions(*node, a->values.size());
      const sql::Array* seen = readable != nullptr ? std::get_if<sql::Array>(&readable->variant()) : nullptr;
      if (seen != nullptr && seen->values.size() != at.size()) seen = nullptr;  // not this array's readable copy
      if (const auto* w = std::get_if<sql::Part::Where>(&step)) {
        if (seen == nullptr) return Landed::kAsRead;
        return where(*node, *a, *seen, at, w->value, rest);
      }
      std::size_t j = 0;
      if (const auto* i = std::get_if<sql::Part::Index>(&step)) {
        const std::uint64_t n = sql::path_detail::index_position(i->value);
        j = static_cast<std::size_t>(std::min<std::uint64_t>(n, at.size()));
      } else if (std::holds_alternative<sql::Part::First>(step)) {
        j = 0;
      } else if (std::holds_alternative<sql::Part::Last>(step)) {
        j = at.empty() ? 0 : at.size() - 1;
      } else {
        return Landed::kAsRead;
      }
      if (j >= at.size()) return Landed::kWritten;
      return element(*node, *a, at[j], seen != nullptr ? &seen->values[j] : nullptr, rest);
    }
    // A scalar, NONE or NULL holds nothing hidden below it.
    return write(stored, path);
  }

 private:
  Result<Landed> write(sql::Value& target, std::span<const sql::Part> path) {
    if (path.empty()) {
      // The place itself (inside a place the session names by its key): as SET writes it.
      target = given();
      return Landed::kWritten;
    }
    if (removes_) TRY(eval::value_del(target, frame_, path));
    else TRY(eval::value_set(target, frame_, path, given()));
    return Landed::kWritten;
  }

  sql::Value given() { return many_ ? sql::Value(v_) : std::move(v_); }

  // `path` with its first step replaced by `first`.
  Result<Landed> write(sql::Value& target, std::span<const sql::Part> path, sql::Part first) {
    std::vector<sql::Part> parts(path.begin(), path.end());
    parts.front() = std::move(first);
    return write(target, parts);
  }

  // The stored element at `s` and what follows it of the path.
  Result<Landed> element(const HiddenTree& node, sql::Array& a, std::size_t s, const sql::Value* seen,
                         std::span<const sql::Part> rest) {
    const HiddenTree* child = hidden_child(node.elements, s);
    if (rest.empty()) {
      if (removes_) a.values.erase(a.values.begin() + static_cast<std::ptrdiff_t>(s));
      else a.values[s] = given();
      return Landed::kWritten;
    }
    if (child == nullptr) return write(a.values[s], rest);
    return land(child, a.values[s], seen, rest);
  }

  Result<bool> matches(const sql::Value& cond, const sql::Value& element) {
    const eval::CurrentDoc here = eval::CurrentDoc::borrowed(element);
    return TRY(eval::compute(cond, frame_.with_doc(&here))).is_truthy();
  }

  // A condition over an array, asked of its readable elements (`seen`, stored at `at`), with the
  // forms of a plain write: the last step (every match written, or removed in one pass), followed
  // by a position (which picks among the matches: written into copies of them, then put back,
  // removing a match the copies no longer hold), or followed by another step (written inside
  // each match).
  Result<Landed> where(const HiddenTree& node, sql::Array& a, const sql::Array& seen,
                       const std::vector<std::size_t>& at, const sql::Value& cond, std::span<const sql::Part> rest) {
    std::vector<std::size_t> hits;  // readable ranks
    for (std::size_t j = 0; j < at.size(); ++j) {
      if (TRY(matches(cond, seen.values[j]))) hits.push_back(j);
    }
    if (rest.empty() || !std::holds_alternative<sql::Part::Index>(rest.front())) many_ = true;
    if (rest.empty()) {
      if (removes_) {
        for (std::size_t k = hits.size(); k-- > 0;) {
          a.values.erase(a.values.begin() + static_cast<std::ptrdiff_t>(at[hits[k]]));
        }
      } else {
        for (const std::size_t j : hits) a.values[at[j]] = given();
      }
      return Landed::kWritten;
    }
    if (!std::holds_alternative<sql::Part::Index>(rest.front())) {
      for (const std::size_t j : hits) {
        if (TRY(element(node, a, at[j], &seen.values[j], rest)) == Landed::kAsRead) return Landed::kAsRead;
      }
      return Landed::kWritten;
    }
    sql::Array copies;
    sql::Array seen_copies;
    HiddenTree copies_node;
    for (std::size_t r = 0; r < hits.size(); ++r) {
      copies.values.push_back(a.values[at[hits[r]]]);
      seen_copies.values.push_back(seen.values[hits[r]]);
      if (const HiddenTree* child = hidden_child(node.elements, at[hits[r]])) {
        copies_node.elements.emplace_back(r, Box<HiddenTree>(HiddenTree(*child)));
      }
    }
    sql::Value written = sql::Value(std::move(copies));
    const sql::Value seen_written = sql::Value(std::move(seen_copies));
    if (TRY(land(&copies_node, written, &seen_written, rest)) == Landed::kAsRead) return Landed::kAsRead;
    const auto* back = std::get_if<sql::Array>(&written.variant());
    if (back == nullptr) return Landed::kWritten;
    for (std::size_t r = hits.size(); r-- > 0;) {
      const std::size_t s = at[hits[r]];
      const bool gone = r >= back->values.size() || std::holds_alternative<sql::Value::None>(back->values[r].variant());
      if (gone && removes_) {
        a.values.erase(a.values.begin() + static_cast<std::ptrdiff_t>(s));
        continue;
      }
      if (r >= back->values.size()) continue;
      a.values[s] = back->values[r];
    }
    return Landed::kWritten;
  }

  const dbs::Frame& frame_;
  sql::Value& v_;
  bool removes_;
  bool many_ = false;  // a condition fans the write out over its matches
};

// What stays of a stored value whose readable part a change removed: its hidden parts alone.
std::optional<sql::Value> hidden_residue(const HiddenTree* node, const sql::Value& stored) {
  if (node == nullptr) return std::nullopt;
  if (node->hidden) return stored;
  if (const auto* o = std::get_if<sql::Object>(&stored.variant())) {
    sql::Object out;
    for (const auto& [key, value] : o->entries) {
      if (auto kept = hidden_residue(hidden_child(node->keys, key), value)) out.entries.insert_or_assign(key, std::move(*kept));
    }
    if (!out.entries.empty()) return sql::Value(std::move(out));
  } else if (const auto* a = std::get_if<sql::Array>(&stored.variant())) {
    sql::Array out;
    for (std::size_t i = 0; i < a->values.size(); ++i) {
      // An element hidden whole stays; one only partly hidden goes with its readable part.
      const HiddenTree* child = hidden_child(node->elements, i);
      if (child != nullptr && child->hidden) out.values.push_back(a->values[i]);
    }
    if (!out.values.empty()) return sql::Value(std::move(out));
  }
  return std::nullopt;
}

// The places a change names, when the value merged is reached through objects alone from the
// record (none below an array element, whose positions the change counts on the readable copy).
struct NamedPlaces {
  std::optional<std::span<const sql::Idiom>> named;
  std::vector<sql::Part> here;  // the path of the value merged
};

// How a change of the readable copy is told apart from the readable elements it kept. Removing
// values (-=) takes the first equal elements, so the elements kept are the last equal ones; adding
// (+=, +?=) keeps the first ones. A patch that moves elements may reorder an array: an element
// found again elsewhere in its own array keeps its hidden parts there.
struct MergeRules {
  bool keeps_last = false;
  bool reorders = false;
};

Result<sql::Value> hidden_merge(const dbs::Frame& frame, const MergeRules& rules, NamedPlaces& at,
                                const HiddenTree* node, const sql::Value& stored, const sql::Value& readable,
                                const sql::Value& changed);

// An array of which some elements are hidden: the change made `changed` of the readable elements
// (`readable`, stored at `at`). The elements both share at the front and at the back stay as
// stored; between them, elements changed one for one keep their hidden parts, elements only
// removed or only added are removed where they were stored or added before the next readable
// element (an addition after every readable element goes at the end), and any other change is
// written where the first element it replaces was. A hidden element stays where it was stored; a
// removed one goes whole.
Result<sql::Array> hidden_merge_array(const dbs::Frame& frame, const MergeRules& rules, const HiddenTree& node,
                                      const sql::Array& stored, const sql::Array& readable,
                                      const sql::Array& changed) {
  const std::vector<std::size_t> at = readable_positions(node, stored.values.size());
  const std::vector<sql::Value>& r = readable.values;
  const std::vector<sql::Value>& c = changed.values;
  if (at.size() != r.size()) return changed;  // not the readable copy of this array: written as made
  const auto is_subsequence = [](std::span<const sql::Value> small, std::span<const sql::Value> big) {
    std::size_t k = 0;
    for (const sql::Value& v : big) {
      if (k < small.size() && sql::value_same(v, small[k])) ++k;
    }
    return k == small.size();
  };
  if (c.size() < r.size() && is_subsequence(c, r)) {
    // Elements removed alone: the kept ones matched first to last, or for a removal of values
    // (the first equal elements go) last to first.
    std::vector<bool> kept(r.size(), false);
    if (rules.keeps_last) {
      std::size_t k = c.size();
      for (std::size_t j = r.size(); j-- > 0 && k > 0;) {
        if (sql::value_same(r[j], c[k - 1])) {
          kept[j] = true;
          --k;
        }
      }
    } else {
      std::size_t k = 0;
      for (std::size_t j = 0; j < r.size() && k < c.size(); ++j) {
        if (sql::value_same(r[j], c[k])) {
          kept[j] = true;
          ++k;
        }
      }
    }
    sql::Array out;
    std::size_t j = 0;
    for (std::size_t s = 0; s < stored.values.size(); ++s) {
      const bool readable_here = j < at.size() && at[j] == s;
      if (!readable_here || kept[j]) out.values.push_back(stored.values[s]);
      if (readable_here) ++j;
    }
    return out;
  }
  std::size_t front = 0;
  while (front < r.size() && front < c.size() && sql::value_same(r[front], c[front])) ++front;
  std::size_t back = 0;
  while (back < r.size() - front && back < c.size() - front && sql::value_same(r[r.size() - 1 - back], c[c.size() - 1 - back])) ++back;
  const std::size_t r_end = r.size() - back;
  const std::size_t c_end = c.size() - back;
  const std::size_t end_point = back > 0 ? at[r_end] : stored.values.size();
  // What goes before stored position s (s == size: at the end), and what stands for a readable one.
  std::vector<std::vector<sql::Value>> before(stored.values.size() + 1);
  std::map<std::size_t, std::optional<sql::Value>> instead;
  // A removed element goes whole, its hidden parts with it: the element is the place removed.
  const auto removed = [&](std::size_t j) { instead[at[j]] = std::nullopt; };
  const std::span<const sql::Value> rm = std::span(r).subspan(front, r_end - front);
  const std::span<const sql::Value> cm = std::span(c).subspan(front, c_end - front);
  // A reordering change: a readable element with hidden parts found again in the changed middle is
  // that element moved, and goes whole, its hidden parts with it (each element once).
  std::vector<bool> carried(r.size(), false);
  const auto moved_here = [&](const sql::Value& v) -> std::optional<sql::Value> {
    if (!rules.reorders) return std::nullopt;
    for (std::size_t j = front; j < r_end; ++j) {
      const HiddenTree* child = hidden_child(node.elements, at[j]);
      if (carried[j] || child == nullptr || child->hidden || !sql::value_same(r[j], v)) continue;
      carried[j] = true;
      return stored.values[at[j]];
    }
    return std::nullopt;
  };
  const auto made = [&](const sql::Value& v) { return moved_here(v).value_or(v); };
  if (rm.size() == cm.size()) {
    for (std::size_t j = front; j < r_end; ++j) {
      if (!sql::value_same(r[j], c[j])) {
        if (auto moved = moved_here(c[j])) {
          instead[at[j]] = std::move(*moved);
          continue;
        }
      }
      NamedPlaces inside;
      instead[at[j]] = TRY(
          hidden_merge(frame, rules, inside, hidden_child(node.elements, at[j]), stored.values[at[j]], r[j], c[j]));
    }
  } else if (cm.size() < rm.size() && is_subsequence(cm, rm)) {
    std::size_t k = 0;
    for (std::size_t j = front; j < r_end; ++j) {
      if (k < cm.size() && sql::value_same(r[j], cm[k])) ++k;
      else removed(j);
    }
  } else if (rm.size() < cm.size() && is_subsequence(rm, cm)) {
    std::size_t k = 0;
    for (std::size_t j = front; j < r_end; ++j) {
      while (!sql::value_same(cm[k], r[j])) before[at[j]].push_back(cm[k++]);
      ++k;
    }
    for (; k < cm.size(); ++k) before[end_point].push_back(cm[k]);
  } else {
    for (std::size_t j = front; j < r_end; ++j) removed(j);
    std::vector<sql::Value>& into = before[rm.empty() ? end_point : at[front]];
    for (const sql::Value& v : cm) into.push_back(made(v));
  }
  sql::Array out;
  for (std::size_t s = 0; s <= stored.values.size(); ++s) {
    for (sql::Value& v : before[s]) out.values.push_back(std::move(v));
    if (s == stored.values.size()) break;
    if (auto it = instead.find(s); it != instead.end()) {
      if (it->second) out.values.push_back(std::move(*it->second));
    } else {
      out.values.push_back(stored.values[s]);
    }
  }
  return out;
}

// Whether path `outer` leads to `inner` or is it: `inner` lies in what `outer` names.
bool covers(std::span<const sql::Part> outer, std::span<const sql::Part> inner) {
  return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// A hidden entry of an object reached through objects alone (at `at.here` + key): where a named
// place is or holds it, it holds what the change made of it, unless the change made nothing there
// (it stays as stored); otherwise it stays as stored but for the named places below it, which hold
// what the change made of them.
Result<sql::Value> hidden_entry(const dbs::Frame& frame, const NamedPlaces& at, const sql::Value& stored,
                                const sql::Value* written) {
  if (!at.named) return written != nullptr ? *written : stored;
  if (written != nullptr &&
      std::ranges::any_of(*at.named, [&](const sql::Idiom& n) { return covers(n.parts, at.here); })) {
    return *written;
  }
  sql::Value out = stored;
  const sql::Value none{sql::Value::None{}};
  for (const sql::Idiom& n : *at.named) {
    if (n.parts.size() <= at.here.size() || !covers(at.here, n.parts)) continue;
    const std::span<const sql::Part> rest = std::span(n.parts).subspan(at.here.size());
    sql::Value made = sql::value_pick(written != nullptr ? *written : none, rest);
    if (!std::holds_alternative<sql::Value::None>(made.variant())) TRY(eval::value_set(out, frame, rest, std::move(made)));
  }
  return out;
}

// The stored value a change made of its readable copy comes to: every hidden part stays as stored
// unless the change wrote that place, and every readable part is what the change made of it.
// A place the change gives another kind of value is that value, as SET writes it.
Result<sql::Value> hidden_merge(const dbs::Frame& frame, const MergeRules& rules, NamedPlaces& at,
                                const HiddenTree* node, const sql::Value& stored, const sql::Value& readable,
                                const sql::Value& changed) {
  if (node == nullptr) return changed;
  if (sql::value_same(changed, readable)) return stored;
  if (std::holds_alternative<sql::Value::None>(changed.variant())) {
    return hidden_residue(node, stored).value_or(sql::Value(sql::Value::None{}));
  }
  const auto* so = std::get_if<sql::Object>(&stored.variant());
  const auto* ro = std::get_if<sql::Object>(&readable.variant());
  const auto* co = std::get_if<sql::Object>(&changed.variant());
  if (so != nullptr && ro != nullptr && co != nullptr) {
    sql::Object out = *co;
    for (const auto& [key, value] : so->entries) {
      const HiddenTree* child = hidden_child(node->keys, key);
      if (child == nullptr) continue;
      const auto w = co->entries.find(key);
      const sql::Value* written = w == co->entries.end() ? nullptr : &w->second;
      at.here.push_back(sql::Part(sql::Part::Field{sql::Ident{key}}));
      Result<sql::Value> merged = sql::Value(sql::Value::None{});
      if (child->hidden) {
        merged = hidden_entry(frame, at, value, written);
      } else {
        const auto r = ro->entries.find(key);
        const sql::Value none{sql::Value::None{}};
        merged = hidden_merge(frame, rules, at, child, value, r == ro->entries.end() ? none : r->second,
                              written != nullptr ? *written : none);
      }
      at.here.pop_back();
      if (!merged) return std::unexpected(std::move(merged).error());
      if (std::holds_alternative<sql::Value::None>(merged->variant())) out.entries.erase(key);
      else out.entries.insert_or_assign(key, std::move(*merged));
    }
    return sql::Value(std::move(out));
  }
  const auto* sa = std::get_if<sql::Array>(&stored.variant());
  const auto* ra = std::get_if<sql::Array>(&readable.variant());
  const auto* ca = std::get_if<sql::Array>(&changed.variant());
  if (sa != nullptr && ra != nullptr && ca != nullptr) {
    return sql::Value(TRY(hidden_merge_array(frame, rules, *node, *sa, *ra, *ca)));
  }
  return changed;
}

// A change that reads the record it changes (a patch: copy, move and test name any place; += and
// -=: the value they add to) is made on what the session may read; its outcome, error or success,
// so depends on nothing hidden. The stored record then takes what the change made of each
// readable place, and keeps every hidden place the change did not write: an element hidden in an
// array stays where it was stored, and a readable element lands where the change put it on the
// readable copy (see hidden_merge_array). Nothing hidden is removed by a change that could not
// see it (SET to NONE and UNSET still remove what they name). What it answers is what is stored.
template <class Change>
Result<void> change_readable(Document& d, const dbs::Frame& frame, bool unseen, std::span<const sql::Idiom> named,
                             const MergeRules& rules, Change change) {
  const auto defs = TRY(d.field_defs(frame.opt(), frame.txn()));
  const std::vector<sql::Idiom> hidden = unseen ? every_field_but_the_id(d.current.value())
                                                : TRY(d.unreadable_paths(frame, defs, d.current, d.current.value()));
  if (hidden.empty()) return change(d.current.value_mut());
  sql::Value readable = d.current.value();
  // Last first: removing an element never moves a place still to be removed.
  for (const sql::Idiom& path : std::views::reverse(hidden)) TRY(eval::value_del(readable, frame, path.parts));
  sql::Value changed = readable;
  TRY(change(changed));
  HiddenTree tree;
  for (const sql::Idiom& path : hidden) hidden_tree_add(tree, d.current.value(), path.parts);
  NamedPlaces at{named, {}};
  sql::Value merged = TRY(hidden_merge(frame, rules, at, &tree, d.current.value(), readable, changed));
  d.current.set_value(std::move(merged));
  return {};
}

// The hidden places of the current version as the session judges them: every field but the id of
// a record it may not select.
Result<std::vector<sql::Idiom>> hidden_places(const Document& d, const dbs::Frame& frame, bool unseen) {
  if (unseen) return every_field_but_the_id(d.current.value());
  const auto defs = TRY(d.field_defs(frame.opt(), frame.txn()));
  return d.unreadable_paths(frame, defs, d.current, d.current.value());
}

// A plain assignment (NONE removes) or an UNSET of `path`, a place of the readable copy: it lands
// on the stored places the session names (PlaceWriter), and leaves every other place, hidden or
// not, as stored.
Result<void> write_place(Document& d, const dbs::Frame& frame, bool unseen, const sql::Idiom& path, sql::Value v) {
  const bool removes = std::holds_alternative<sql::Value::None>(v.variant());
  const auto write = [&](sql::Value& target, std::span<const sql::Part> parts) -> Result<void> {
    if (removes) return eval::value_del(target, frame, parts);
    return eval::value_set(target, frame, parts, std::move(v));
  };
  const std::vector<sql::Idiom> hidden = TRY(hidden_places(d, frame, unseen));
  if (hidden.empty()) return write(d.current.value_mut(), path.parts);
  HiddenTree tree;
  for (const sql::Idiom& h : hidden) hidden_tree_add(tree, d.current.value(), h.parts);
  // Conditions are asked of what the session reads; without one no readable copy is needed.
  std::optional<sql::Value> readable;
  if (std::ranges::any_of(path.parts, [](const sql::Part& p) { return std::holds_alternative<sql::Part::Where>(p); })) {
    readable = d.current.value();
    for (const sql::Idiom& h : std::views::reverse(hidden)) TRY(eval::value_del(*readable, frame, h.parts));
  }
  // Written on a copy: a failing condition leaves the record as it was.
  sql::Value stored = d.current.value();
  PlaceWriter writer(frame, v);
  if (TRY(writer.land(&tree, stored, readable ? &*readable : nullptr, path.parts)) == Landed::kWritten) {
    d.current.set_value(std::move(stored));
    return {};
  }
  return change_readable(d, frame, unseen, std::span(&path, 1), MergeRules{.keeps_last = removes},
                         [&](sql::Value& record) { return write(record, path.parts); });
}

// The places a patch writes: the path of every operation but a test.
Result<std::vector<sql::Idiom>> patch_places(const sql::Value& operations) {
  std::vector<sql::Idiom> out;
  for (const sql::Operation& op : TRY(sql::operations_collect(operations))) {
    std::visit(
        [&]<class T>(const T& o) {
          if constexpr (!std::is_same_v<T, sql::Operation::Test>) out.push_back(o.path);
        },
        static_cast<const sql::Operation::variant&>(op));
  }
  return out;
}

// A patch of one operation, as a patch document.
sql::Value one_operation(const sql::Value& element) {
  sql::Array ops;
  ops.values.push_back(element);
  return sql::Value(std::move(ops));
}

// The refusal of a move whose value holds parts the session may not read where they would not
// stay hidden: moving the readable part alone would lose them.
EngineError move_refused(const sql::Operation::Move& mv) {
  return EngineError(err::InvalidPatch{
      fmt::format("'{}' cannot be moved to '{}': it holds parts this session may not read, which would not stay "
                  "hidden there",
                  sql::idiom_to_pointer(mv.from), sql::idiom_to_pointer(mv.path))});
}

// A patch move (`element`, read as `mv`). It is made on the readable copy as any change is; a
// value holding hidden parts (not hidden whole) then takes them to its new place when what the
// session reads of the record is the same with them there as without them: they stay hidden. Any
// other such move is refused, for the readable part alone would lose them. A move within one
// array keeps them already (see hidden_merge_array).
Result<void> move_readable(Document& d, const dbs::Frame& frame, bool unseen, const sql::Value& element,
                           const sql::Operation::Move& mv) {
  const std::vector<sql::Idiom> hidden = TRY(hidden_places(d, frame, unseen));
  const auto apply_move = [&](sql::Value& record) { return sql::apply_patch(record, one_operation(element)); };
  if (hidden.empty()) return apply_move(d.current.value_mut());
  const sql::Value before = d.current.value();
  HiddenTree tree;
  for (const sql::Idiom& h : hidden) hidden_tree_add(tree, before, h.parts);
  sql::Value readable = before;
  for (const sql::Idiom& h : std::views::reverse(hidden)) TRY(eval::value_del(readable, frame, h.parts));
  const std::optional<StoredPath> from = stored_path(&tree, &before, mv.from.parts);
  const sql::Value carried = from && !from->inside_hidden ? sql::value_pick(before, from->parts) : sql::Value();
  const sql::Value seen = sql::value_pick(readable, mv.from.parts);
  // The readable copy after the move: where the value now stands in it.
  sql::Value changed = readable;
  TRY(apply_move(changed));
  TRY(change_readable(d, frame, unseen, std::span(&mv.path, 1), MergeRules{.reorders = true}, apply_move));
  if (std::holds_alternative<sql::Value::None>(carried.variant()) || carried == seen) return {};
  const auto parent_of = [](const sql::Idiom& i) {
    return std::span<const sql::Part>(i.parts.data(), i.parts.empty() ? 0 : i.parts.size() - 1);
  };
  // Within one array the merge keeps each moved element's hidden parts already.
  if (std::ranges::equal(parent_of(mv.from), parent_of(mv.path)) &&
      std::holds_alternative<sql::Array>(sql::value_pick(readable, parent_of(mv.from)).variant())) {
    return {};
  }

  // The place the value went, as a path over the readable copy (the end of an array: its last
  // element now).
  std::vector<sql::Part> to = mv.path.parts;
  if (!to.empty()) {
    const std::span<const sql::Part> parent(to.data(), to.size() - 1);
    const sql::Value was = sql::value_pick(readable, parent);
    const sql::Value is = sql::value_pick(changed, parent);
    const auto* now = std::get_if<sql::Array>(&is.variant());
    const auto* old = std::get_if<sql::Array>(&was.variant());
    const auto* field = std::get_if<sql::Part::Field>(&to.back());
    const auto* index = std::get_if<sql::Part::Index>(&to.back());
    const bool at_end = old != nullptr && ((field != nullptr && field->name.value == "-") ||
                                           (index != nullptr && sql::path_detail::index_position(index->value) ==
                                                                    old->values.size()));
    if (at_end && now != nullptr && !now->values.empty()) {
      to.back() = sql::Part(sql::Part::Index{sql::Number(static_cast<std::int64_t>(now->values.size() - 1))});
    }
  }
  const sql::Value merged = d.current.value();
  const std::vector<sql::Idiom> hidden_now = TRY(hidden_places(d, frame, unseen));
  HiddenTree tree_now;
  for (const sql::Idiom& h : hidden_now) hidden_tree_add(tree_now, merged, h.parts);
  const std::optional<StoredPath> landed = stored_path(&tree_now, &merged, to);
  if (!landed) return fail(move_refused(mv));
  const sql::Value there = sql::value_pick(merged, landed->parts);
  if (there == carried) return {};  // already moved whole, within its array
  // The move writes its place whole: what the session reads there is the value it moved (inside a
  // place hidden whole, written blind, it reads nothing).
  const eval::CurrentDoc without = TRY(d.readable(frame, d.current));
  if (!landed->inside_hidden && !(sql::value_pick(without.value(), to) == seen)) return fail(move_refused(mv));
  sql::Value candidate = merged;
  sql::value_put(candidate, landed->parts, carried);
  // What the change left of the value's hidden parts where it stood (a key the readable copy no
  // longer holds) goes: they moved.
  if (std::holds_alternative<sql::Value::None>(sql::value_pick(changed, mv.from.parts).variant())) {
    if (const std::optional<StoredPath> left = stored_path(&tree_now, &merged, mv.from.parts);
        left && !left->parts.empty() && std::holds_alternative<sql::Part::Field>(left->parts.back())) {
      sql::value_cut(candidate, left->parts);
    }
  }
  // Proven: the session reads the record with the hidden parts moved as it reads its change of
  // the readable copy, or the record without them.
  DocumentVersion judged = d.current;
  judged.set_value(candidate);
  const eval::CurrentDoc with = TRY(d.readable(frame, judged));
  if (!(with.value() == changed) && !(with.value() == without.value())) return fail(move_refused(mv));
  d.current.set_value(std::move(candidate));
  return {};
}

// A patch: its operations made on the readable copy in runs, each move alone (move_readable), the
// others together; all or nothing.
Result<void> patch_readable(Document& d, const dbs::Frame& frame, bool unseen, sql::Value v) {
  const sql::Operations ops = TRY(sql::operations_collect(v));
  const bool moves = std::ranges::any_of(ops, [](const sql::Operation& op) {
    return std::holds_alternative<sql::Operation::Move>(op);
  });
  if (!moves) {
    const std::vector<sql::Idiom> places = TRY(patch_places(v));
    return change_readable(d, frame, unseen, places, MergeRules{},
                           [&](sql::Value& record) { return sql::apply_patch(record, std::move(v)); });
  }
  const auto& elements = std::get<sql::Array>(v.variant()).values;
  const sql::Value original = d.current.value();
  Result<void> done = [&]() -> Result<void> {
    for (std::size_t i = 0; i < ops.size();) {
      if (const auto* mv = std::get_if<sql::Operation::Move>(&ops[i])) {
        TRY(move_readable(d, frame, unseen, elements[i], *mv));
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < ops.size() && !std::holds_alternative<sql::Operation::Move>(ops[j])) ++j;
      sql::Array run;
      run.values.assign(elements.begin() + static_cast<std::ptrdiff_t>(i),
                        elements.begin() + static_cast<std::ptrdiff_t>(j));
      sql::Value part = sql::Value(std::move(run));
      const std::vector<sql::Idiom> places = TRY(patch_places(part));
      TRY(change_readable(d, frame, unseen, places, MergeRules{},
                          [&](sql::Value& record) { return sql::apply_patch(record, std::move(part)); }));
      i = j;
    }
    return {};
  }();
  if (!done) d.current.set_value(sql::Value(original));
  return done;
}

Result<void> assign(Document& d, const std::vector<sql::Assignment>& items, const dbs::Frame& frame,
                    bool unseen) {
  for (const auto& [path, op, expr] : items) {
    sql::Value v = TRY(compute_on(expr, frame, d, unseen));
    if (std::holds_alternative<sql::Operator::Equal>(op)) {
      TRY(write_place(d, frame, unseen, path, std::move(v)));
      continue;
    }
    using Compound = Result<void> (*)(sql::Value&, const dbs::Frame&, std::span<const sql::Part>, sql::Value);
    Compound compound = nullptr;
    if (std::holds_alternative<sql::Operator::Inc>(op)) compound = eval::value_increment;
    else if (std::holds_alternative<sql::Operator::Dec>(op)) compound = eval::value_decrement;
    else if (std::holds_alternative<sql::Operator::Ext>(op)) compound = eval::value_extend;
    else return fail(err::Unreachable{"an assignment with an operator other than =, +=, -= or +?="});
    if (compound == eval::value_extend) {
      // +?= first drops the later repeats of the readable elements, then adds at the end: made in
      // two steps, each element dropped is the one the session reads as a repeat.
      TRY(change_readable(d, frame, unseen, std::span(&path, 1), MergeRules{}, [&](sql::Value& record) -> Result<void> {
        sql::Value current = TRY(eval::value_get(record, frame.with_doc(nullptr), path.parts));
        auto* a = std::get_if<sql::Array>(&current.variant());
        if (a == nullptr) return {};
        return eval::value_set(record, frame, path.parts, sql::Value(sql::array_uniq(std::move(*a))));
      }));
    }
    const MergeRules rules{.keeps_last = std::holds_alternative<sql::Operator::Dec>(op)};
    TRY(change_readable(d, frame, unseen, std::span(&path, 1), rules, [&](sql::Value& record) {
      return compound(record, frame, path.parts, std::move(v));
    }));
  }
  return {};
}

Result<void> apply(Document& d, const sql::Data& data, const dbs::Frame& frame) {
  using D = sql::Data;
  // Judged once for the record: it holds for every expression of the clause.
  const bool unseen = TRY(unselectable(d, frame));
  if (const auto* set = std::get_if<D::SetExpression>(&data)) return assign(d, set->items, frame, unseen);
  if (const auto* unset = std::get_if<D::UnsetExpression>(&data)) {
    for (const auto& path : unset->idioms) TRY(write_place(d, frame, unseen, path, sql::Value(sql::Value::None{})));
    return {};
  }
  if (const auto* patch = std::get_if<D::PatchExpression>(&data)) {
    return patch_readable(d, frame, unseen, TRY(compute_on(patch->value, frame, d, unseen)));
  }
  if (const auto* merge = std::get_if<D::MergeExpression>(&data)) {
    sql::Value v = TRY(compute_on(merge->value, frame, d, unseen));
    return sql::merge_object(d.current.value_mut(), std::move(v));
  }
  const sql::Value* content = nullptr;
  if (const auto* r = std::get_if<D::ReplaceExpression>(&data)) content = &r->value;
  if (const auto* c = std::get_if<D::ContentExpression>(&data)) content = &c->value;
  if (content != nullptr) {
    // Plain content would be copied whole; a statement that is run once lends it to be moved.
    sql::Value* lent = eval::computes_to_itself(*content, frame.opt()) ? eval::TakeableContent::take(*content) : nullptr;
    sql::Value v = lent != nullptr ? std::move(*lent) : TRY(compute_on(*content, frame, d, unseen));
    if (!std::holds_alternative<sql::Object>(v.variant())) return fail(err::InvalidContent{std::move(v)});
    d.current.set_value(std::move(v));
    return {};
  }
  if (const auto* update = std::get_if<D::UpdateExpression>(&data)) {
    // "input" is the INSERT row that met this record; the child goes on every path.
    dbs::Context child = dbs::Context::new_child(frame.ctx());
    if (const auto* ins = std::get_if<DocumentWork::Insert>(&d.work)) {
      child.add_value("input", dbs::ContextValue::borrowed(ins->row));
    }
    return assign(d, update->items, frame.with(child), unseen);
  }
  return fail(err::Unreachable{"an INSERT row clause reached the data-clause step"});
}

}  // namespace

Result<void> Document::alter(const Frame& frame, const Stm& stm) {
  if (!id) return fail(err::Unreachable{"the data-clause step met a value without a record id"});
  // A record that holds its id already is not copied for it: without a data clause it stays the
  // record as read.
  if (!holds_own_id(current.value(), *id)) sql::value_put_record_id(current.value_mut(), *id);
  if (const sql::Data* data = clause(stm)) TRY(apply(*this, *data, frame));
  if (!holds_own_id(current.value(), *id)) sql::value_put_record_id(current.value_mut(), *id);
  return {};
}

}  // namespace tolvane::doc
