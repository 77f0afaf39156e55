#include "engine/eval/read_in_place.h"

#include <cstddef>
#include <string_view>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::eval {
namespace {

// A parameter that names neither document, whose value the context holds as plain data: where
// the computation reads it in place (value_compute.cpp) instead of computing it.
const sql::Value* held_param(const sql::Value& v, const dbs::Frame& frame, const dbs::Options& judged) {
  const auto* p = std::get_if<sql::Param>(&v.variant());
  if (p == nullptr) return nullptr;
  const std::string_view name = p->value.value;
  if (name == "this" || name == "self") return nullptr;
  const sql::Value* held = frame.ctx().value(name);
  return held != nullptr && computes_to_itself(*held, judged) ? held : nullptr;
}

}  // namespace

const sql::Value* value_read_in_place(const sql::Value& v, const dbs::Frame& frame, const dbs::Options& judged) {
  if (const sql::Value* held = held_param(v, frame, judged)) return held;
  const auto* idiom = std::get_if<sql::Idiom>(&v.variant());
  if (idiom == nullptr || idiom->parts.empty()) return nullptr;
  const auto* start = std::get_if<sql::Part::Start>(&idiom->parts.front());
  if (start == nullptr) return nullptr;
  const sql::Value* at = held_param(start->value, frame, judged);
  const std::size_t steps = idiom->parts.size() - 1;
  // The read opens a nested frame a step, and refuses a path past its length.
  if (at == nullptr || steps > kPathLengthLimit ||
      steps > static_cast<std::size_t>(sql::path_detail::FrameGuard::left())) {
    return nullptr;
  }
  for (std::size_t i = 1; i < idiom->parts.size(); ++i) {
    const auto* field = std::get_if<sql::Part::Field>(&idiom->parts[i]);
    const auto* object = std::get_if<sql::Object>(&at->variant());
    if (field == nullptr || object == nullptr) return nullptr;
    const auto found = object->entries.find(field->name.value);
    if (found == object->entries.end()) return nullptr;
    at = &found->second;
  }
  // What the path reaches is computed too: plain data is copied.
  return computes_to_itself(*at, judged) ? at : nullptr;
}

}  // namespace tolvane::eval
