// The text forms of permissions: the PERMISSIONS clause of a definition, with actions that share a
// permission grouped into one FOR, and the debug text of one permission.
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/text/debug.h"
#include "engine/sql/text/display.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::sql {
namespace {

// Parallel to by_action in write_groups: the same index must mean the same action in both, or a
// permission is printed under the wrong name.
constexpr std::array<std::string_view, 4> kActions = {"select", "create", "update", "delete"};

// Returns the failed result itself from the enclosing function. The macro is variadic because a
// lambda passed as an argument may contain commas that the preprocessor would split on.
#define PERM_TRY(...)                          \
  do {                                         \
    if (auto perm_try_r_ = (__VA_ARGS__); !perm_try_r_) \
      return perm_try_r_;                      \
  } while (false)

// Compares the kind of permission only, not its content, so it suits the kinds without a
// condition. Four Specific permissions would match here even with different conditions.
bool all_of(const Permissions& p, std::size_t variant) {
  return p.select.index() == variant && p.create.index() == variant && p.update.index() == variant &&
         p.delete_.index() == variant;
}

// Borrows its permission from the Permissions being written, which must outlive the group.
struct Group {
  const Permission* permission;
  std::vector<std::string_view> actions;
};

// Groups keep the order in which their permission first appears, and actions keep the order of
// kActions. With select and update FULL, create and delete NONE, this gives "FOR select, update
// FULL, FOR create, delete NONE".
FmtResult write_groups(const Permissions& p, Formatter& f) {
  const std::array<const Permission*, 4> by_action = {&p.select, &p.create, &p.update, &p.delete_};
  std::vector<Group> groups;
  for (std::size_t i = 0; i < by_action.size(); ++i) {
    // Points into groups, which may move its elements when it grows; the vector grows only when
    // this is still null.
    Group* found = nullptr;
    for (auto& g : groups) {
      if (permission_eq(*g.permission, *by_action[i])) {
        found = &g;
        break;
      }
    }
    if (found) {
      found->actions.push_back(kActions[i]);
    } else {
      groups.push_back(Group{by_action[i], {kActions[i]}});
    }
  }

  // In pretty mode every group starts on its own line one level deeper than PERMISSIONS.
  std::optional<PrettyIndent> block;
  // Held in an optional so that the deeper level, opened only in pretty mode, lasts for the whole
  // loop below.
  if (f.pretty) {
    block.emplace(f);
  } else {
    PERM_TRY(f.write(" "));
  }
  bool first = true;
  for (const auto& g : groups) {
    if (!first) {
      if (f.pretty) {
        pretty_break(f);
      } else {
        PERM_TRY(f.write(", "));
      }
    }
    first = false;
    PERM_TRY(f.write("FOR "));
    PERM_TRY(write_joined(f, g.actions, ", ", [](Formatter& h, std::string_view a) { return h.write(a); }));
    const auto* specific = std::get_if<Permission::Specific>(g.permission);
    // A pretty condition goes on its own line one level below its FOR, and this level ends with
    // the branch, before the next group's break. NONE and FULL stay on the FOR line in both forms.
    if (specific && f.pretty) {
      PrettyIndent where(f);
      PERM_TRY(f.write("WHERE "));
      PERM_TRY(value_display(specific->value, f));
    } else {
      PERM_TRY(f.write(" "));
      PERM_TRY(permission_display(*g.permission, f));
    }
  }
  return {};
}

}  // namespace

FmtResult permission_display(const Permission& p, Formatter& f) {
  if (std::holds_alternative<Permission::None>(p)) return f.write("NONE");
  if (std::holds_alternative<Permission::Full>(p)) return f.write("FULL");
  PERM_TRY(f.write("WHERE "));
  return value_display(std::get<Permission::Specific>(p).value, f);
}

// All text goes through the inner formatter, so w must live until the last write. The short forms
// cover only NONE and FULL; four equal conditions still become one FOR naming all four actions.
FmtResult permissions_display(const Permissions& p, Formatter& f) {
  PrettyWriter w(f);
  Formatter g = w.inner();
  PERM_TRY(g.write("PERMISSIONS"));
  if (all_of(p, 0)) return g.write(" NONE");
  if (all_of(p, 1)) return g.write(" FULL");
  return write_groups(p, g);
}

std::string permission_debug(const Permission& p) {
  if (std::holds_alternative<Permission::None>(p)) return "None";
  if (std::holds_alternative<Permission::Full>(p)) return "Full";
  return "Specific(" + debug(std::get<Permission::Specific>(p).value) + ")";
}

}  // namespace tolvane::sql
