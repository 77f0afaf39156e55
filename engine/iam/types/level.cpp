/*
 * Reduces a level to its depth in the chain and its names from the top, and answers containment
 * and text from that one form. Both go through path_of, which has no result for No, so each
 * settles No before it reads a depth. The type name and the parent come from the variant directly.
 */
#include "engine/iam/types/level.h"

#include <array>
#include <type_traits>

namespace tolvane::iam {

namespace {

// A level below No as its depth (Root 0 … Scope 3) and its names from the top.
struct Path {
  std::size_t depth = 0;
  // Views into the level's own strings, so a Path must not outlive its Level. Entries from depth
  // on stay empty.
  std::array<std::string_view, 3> names{};
};

std::optional<Path> path_of(const Level& level) {
  return std::visit(
      [](const auto& l) -> std::optional<Path> {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, Level::No>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<L, Level::Root>) {
          return Path{0, {}};
        } else if constexpr (std::is_same_v<L, Level::Namespace>) {
          return Path{1, {l.ns}};
        } else if constexpr (std::is_same_v<L, Level::Database>) {
          return Path{2, {l.ns, l.db}};
        } else {
          return Path{3, {l.ns, l.db, l.sc}};
        }
      },
      static_cast<const Level::variant&>(level));
}

}  // namespace

std::string_view Level::type_name() const {
  static constexpr std::array<std::string_view, 5> kNames = {"No", "Root", "Namespace", "Database", "Scope"};
  // Indexed by the variant's position, so the names must keep the order of its alternatives.
  return kNames[index()];
}

std::optional<Level> Level::parent() const {
  if (std::holds_alternative<Namespace>(*this)) return Level{Root{}};
  if (const auto* l = std::get_if<Database>(this)) return Level{Namespace{l->ns}};
  if (const auto* l = std::get_if<Scope>(this)) return Level{Database{l->ns, l->db}};
  return std::nullopt;
}

bool Level::is_within(const Level& ancestor) const {
  const auto self = path_of(*this);
  const auto above = path_of(ancestor);
  // If either side is No, the answer is true only when both are.
  if (!self || !above) return !self && !above;
  if (above->depth > self->depth) return false;
  // Only the ancestor's names are compared: /ns:app/db:main/ within /ns:app/ compares "app" alone.
  // Root has depth 0, so the loop is skipped and the answer is true.
  for (std::size_t i = 0; i < above->depth; ++i) {
    if (self->names[i] != above->names[i]) return false;
  }
  return true;
}

std::string Level::to_string() const {
  const auto path = path_of(*this);
  if (!path) return "No";
  static constexpr std::array<std::string_view, 3> kPrefixes = {"ns:", "db:", "scope:"};
  std::string text = "/";
  for (std::size_t i = 0; i < path->depth; ++i) {
    text += kPrefixes[i];
    text += path->names[i];
    text += '/';
  }
  return text;
}

}  // namespace tolvane::iam
