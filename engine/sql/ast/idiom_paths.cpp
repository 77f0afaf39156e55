/*
 * Derives texts, tests and new paths from an Idiom. The slash path and the hash both start from
 * display(), so a change in how paths print changes both results.
 */
#include "engine/sql/ast/idiom_paths.h"

#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/util/debug_text.h"
#include "engine/util/md5.h"

namespace tolvane::sql {

std::string idiom_to_path(const Idiom& idiom) {
  const std::string text = "/" + display(idiom);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ']') continue;
    // An index at the start gives two slashes: "[0].a" becomes "//0/a".
    out.push_back(c == '.' || c == '[' ? '/' : c);
  }
  return out;
}

std::string idiom_to_hash(const Idiom& idiom) { return util::md5_hex(display(idiom)); }

const Idiom& id_path() {
  static const Idiom kId{{Part(Part::Field{Ident{"id"}})}};
  return kId;
}

bool idiom_is_id(const Idiom& idiom) {
  // The size test comes first because front() on an empty vector is undefined.
  return idiom.parts.size() == 1 && part_eq(idiom.parts.front(), id_path().parts.front());
}

bool idiom_is_multi_yield(const Idiom& idiom) {
  for (const Part& p : idiom.parts) {
    // Tests only that an alias is present; an empty path as alias counts too.
    if (const auto* g = std::get_if<Graph>(&p); g != nullptr && g->alias) return true;
  }
  return false;
}

std::span<const Part> idiom_next(const Idiom& idiom) {
  // subspan(1) on an empty span is undefined, hence the early return.
  if (idiom.parts.size() <= 1) return {};
  return std::span<const Part>(idiom.parts).subspan(1);
}

Idiom idiom_push(Idiom idiom, Part part) {
  idiom.parts.push_back(std::move(part));
  return idiom;
}

Idiom idiom_from_name(std::string name) { return Idiom{{Part(Part::Field{Ident{std::move(name)}})}}; }

Idiom idiom_clone(const Idiom& idiom) { return idiom; }

std::string ident_debug(const Ident& ident, bool multiline) {
  if (multiline) return "Ident(\n    " + util::quoted(ident.value) + ",\n)";
  return "Ident(" + util::quoted(ident.value) + ")";
}

}  // namespace tolvane::sql
