/*
 * Builds the display texts of an actor; to_string appends the role names from role_texts to the
 * level, kind and id.
 */
#include "engine/iam/types/actor.h"

namespace tolvane::iam {

std::vector<std::string> Actor::role_texts() const {
  std::vector<std::string> texts;
  texts.reserve(roles.size());
  for (Role role : roles) texts.emplace_back(name(role));
  return texts;
}

std::string Actor::to_string() const {
  // Decided by level alone, so a name or roles set at level No stay hidden.
  if (is_anonymous()) return "Actor::Anonymous";
  std::string text = res.level.to_string();
  text += name(res.kind);
  text += "::";
  text += res.id;
  text += '(';
  const auto texts = role_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) text += ", ";
    text += texts[i];
  }
  text += ')';
  return text;
}

}  // namespace tolvane::iam
