/*
 * Appends the kind and quoted id to the level's text; No gives NoTable:"".
 */
#include "engine/iam/types/resource.h"

namespace tolvane::iam {

std::string Resource::to_string() const {
  std::string text = level.to_string();
  text += name(kind);
  text += ":\"";
  text += id;
  text += '"';
  return text;
}

}  // namespace tolvane::iam
