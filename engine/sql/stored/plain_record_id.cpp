/*
 * Walks a stored object's entries once in place, comparing `id` with the wanted thing and skipping
 * other values undecoded; the first mismatch or unreadable entry answers false.
 */
#include "engine/sql/stored/plain_record_id.h"

#include <string>
#include <string_view>
#include <variant>

#include "engine/sql/stored/plain_form.h"

namespace tolvane::sql::stored {
namespace {

// The kinds must agree too: text "7" does not match the integer 7.
bool same_id(const PlainHead& h, const sql::Id& id) {
  if (h.text_id) {
    const auto* s = std::get_if<std::string>(&id);
    return s != nullptr && *s == h.text;
  }
  const auto* n = std::get_if<std::int64_t>(&id);
  return n != nullptr && *n == h.integer;
}

}  // namespace

bool plain_record_naming(std::span<const std::uint8_t> bytes, const sql::Thing& thing) {
  PlainCursor c(bytes);
  PlainHead h;
  if (!c.head(h) || h.kind != PlainKind::Object) return false;
  bool named = false;
  std::string_view k;
  for (std::uint64_t i = 0; i < h.count; ++i) {
    if (!c.quick_key(k)) return false;
    if (k == "id") {
      PlainHead id;
      // A second `id` entry is refused, even if equal to the first.
      if (named || !c.quick_head(id) || id.kind != PlainKind::Thing || id.table != thing.tb || !same_id(id, thing.id)) {
        return false;
      }
      named = true;
    } else if (!c.quick_skip(kStoredFormLevels - 1)) {
      // The object itself takes one level, so its values get one fewer.
      return false;
    }
  }
  c.close();
  return named && c.at_end();
}

}  // namespace tolvane::sql::stored
