/*
 * Builds actors that share the id kSystemActor and hold exactly one role. The factories differ
 * only in the level they pass on, and names arriving as string views are first copied into owned
 * strings.
 */
#include <string>
#include <utility>

#include "engine/iam/types/actor.h"
#include "engine/iam/types/level.h"

namespace tolvane::iam {

namespace {

Actor system_actor(Role role, Level level) {
  return Actor{Resource{std::string(kSystemActor), ResourceKind::Actor, std::move(level)}, {role}};
}

}  // namespace

Actor Actor::system_for_root(Role role) { return system_actor(role, Level::Root{}); }

Actor Actor::system_for_namespace(Role role, std::string_view ns) {
  return system_actor(role, Level::Namespace{std::string(ns)});
}

Actor Actor::system_for_database(Role role, std::string_view ns, std::string_view db) {
  return system_actor(role, Level::Database{std::string(ns), std::string(db)});
}

}  // namespace tolvane::iam
