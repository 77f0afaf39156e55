/*
 * Holds the helpers that turn steps into array positions or object keys, and the per-thread count
 * that limits nested path operations. The element lookups go through index_position, so reads and
 * writes agree on which element a number means.
 */
#include "engine/sql/value_ops/path_walk.h"

#include "engine/sql/text/display.h"

namespace tolvane::sql::path_detail {
namespace {

// Open path-operation frames of this thread (every operation runs to its end on its thread).
thread_local int open_frames = 0;

}  // namespace

// The count rises even when the guard fails, because the destructor lowers it in either case. With
// 512 frames open the next guard is not ok, and left() is -1 while it lives.
FrameGuard::FrameGuard() : ok_(open_frames < kMaxPathFrames) { ++open_frames; }
FrameGuard::~FrameGuard() { --open_frames; }
int FrameGuard::left() { return kMaxPathFrames - open_frames; }

std::unexpected<EngineError> too_deep() { return fail(err::ComputationDepthExceeded{}); }

std::uint64_t index_position(const Number& n) { return number_as_usize(n); }

const Value* element_at(const Array& a, const Number& n) {
  const std::uint64_t i = index_position(n);
  return i < a.values.size() ? &a.values[i] : nullptr;
}

Value* element_at(Array& a, const Number& n) {
  const std::uint64_t i = index_position(n);
  return i < a.values.size() ? &a.values[i] : nullptr;
}

std::string index_key(const Number& n) { return number_display(n); }

std::optional<std::string> graph_key(const Graph& g) {
  auto text = to_text(g);
  if (!text) return std::nullopt;
  return std::move(*text);
}

Value* present_entry(Object& o, const std::string& key) {
  auto it = o.entries.find(key);
  if (it == o.entries.end() || is_none_or_null(it->second)) return nullptr;
  return &it->second;
}

bool is_none_or_null(const Value& v) {
  return std::holds_alternative<Value::None>(v.variant()) ||
         std::holds_alternative<Value::Null>(v.variant());
}

}  // namespace tolvane::sql::path_detail

namespace tolvane::sql {

// Kept elements slide down over removed ones: dropping 1 and 2 from four elements moves the last
// to position 1, then resizes to 2. The kept != i test avoids moving an element onto itself.
void remove_positions(Array& array, const std::unordered_set<std::size_t>& positions) {
  if (positions.empty()) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < array.values.size(); ++i) {
    if (positions.contains(i)) continue;
    if (kept != i) array.values[kept] = std::move(array.values[i]);
    ++kept;
  }
  array.values.resize(kept);
}

}  // namespace tolvane::sql
