#include "engine/eval/computes_to_itself.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/cnf/max_computation_depth.h"
#include "engine/dbs/options.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/create.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {
namespace {

// `level` is the nesting of `v` below the computation's start (the value itself at 1); `room` the
// deepest level the depth limit lets a computation reach; `deepest` the deepest level met so far.
bool plain_to_level(const sql::Value& v, unsigned level, unsigned room, unsigned& deepest);

bool plain_id_to_level(const sql::Id& id, unsigned level, unsigned room, unsigned& deepest) {
  if (const auto* a = std::get_if<sql::Array>(&id)) {
    for (const sql::Value& e : a->values)
      if (!plain_to_level(e, level + 1, room, deepest)) return false;
    return true;
  }
  if (const auto* o = std::get_if<sql::Object>(&id)) {
    for (const auto& [key, e] : o->entries)
      if (!plain_to_level(e, level + 1, room, deepest)) return false;
    return true;
  }
  return !std::holds_alternative<sql::Gen>(id);
}

bool plain_to_level(const sql::Value& v, unsigned level, unsigned room, unsigned& deepest) {
  if (level > room) return false;  // the computation reports the depth: leave it to it
  deepest = std::max(deepest, level);
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, sql::Array>) {
          for (const sql::Value& e : x.values)
            if (!plain_to_level(e, level + 1, room, deepest)) return false;
          return true;
        } else if constexpr (std::is_same_v<T, sql::Object>) {
          for (const auto& [key, e] : x.entries)
            if (!plain_to_level(e, level + 1, room, deepest)) return false;
          return true;
        } else if constexpr (std::is_same_v<T, sql::Thing>) {
          return plain_id_to_level(x.id, level, room, deepest);
        } else {
          return std::is_same_v<T, sql::Value::None> || std::is_same_v<T, sql::Value::Null> ||
                 std::is_same_v<T, bool> || std::is_same_v<T, sql::Number> || std::is_same_v<T, sql::Strand> ||
                 std::is_same_v<T, sql::Duration> || std::is_same_v<T, sql::Datetime> ||
                 std::is_same_v<T, sql::Uuid> || std::is_same_v<T, sql::Geometry> || std::is_same_v<T, sql::Bytes> ||
                 std::is_same_v<T, sql::Table> || std::is_same_v<T, sql::Mock> || std::is_same_v<T, sql::Regex> ||
                 std::is_same_v<T, sql::Query>;
        }
      },
      v.variant());
}

thread_local RememberedPlainness* remembered = nullptr;
thread_local TakeableContent* takeable = nullptr;

// The CONTENT of a CREATE whose one target is a table or a record id.
sql::Value* lent_content(sql::Statement& s) {
  auto* create = std::get_if<sql::CreateStatement>(&static_cast<sql::StatementVariant&>(s));
  if (create == nullptr || !create->data || create->what.values.size() != 1) return nullptr;
  const auto& target = create->what.values.front().variant();
  if (!std::holds_alternative<sql::Table>(target) && !std::holds_alternative<sql::Thing>(target)) return nullptr;
  auto* content = std::get_if<sql::Data::ContentExpression>(&*create->data);
  return content != nullptr ? &content->value : nullptr;
}

}  // namespace

RememberedPlainness::RememberedPlainness(const sql::Value* value) : value_(value), outer_(remembered) {
  remembered = this;
}

RememberedPlainness::~RememberedPlainness() { remembered = outer_; }

bool computes_to_itself(const sql::Value& value, const dbs::Options& opt) {
  const unsigned limit = cnf::max_computation_depth();
  const unsigned depth = opt.depth();
  if (depth >= limit) return false;
  unsigned deepest = 0;
  RememberedPlainness* memo = remembered;
  if (memo == nullptr || memo->value_ != &value) return plain_to_level(value, 1, limit - depth, deepest);
  // Walked once with the whole limit as room: plain data of nesting `deepest` fits any room that
  // deep, and a value that is not plain, or deeper than the limit, fits none.
  if (!memo->known_) {
    memo->plain_ = plain_to_level(value, 1, limit, deepest);
    memo->deepest_ = deepest;
    memo->known_ = true;
  }
  return memo->plain_ && memo->deepest_ <= limit - depth;
}

TakeableContent::TakeableContent(sql::Statement& s) : value_(lent_content(s)), outer_(takeable) { takeable = this; }

TakeableContent::~TakeableContent() { takeable = outer_; }

sql::Value* TakeableContent::take(const sql::Value& content) {
  for (TakeableContent* scope = takeable; scope != nullptr; scope = scope->outer_) {
    if (scope->value_ == &content) return std::exchange(scope->value_, nullptr);
  }
  return nullptr;
}

}  // namespace tolvane::eval
