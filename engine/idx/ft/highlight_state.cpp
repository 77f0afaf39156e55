/*
 * Builds the input that highlighting needs: the marker texts decoded to code points, the values a
 * path reaches in a document, and the term occurrences filed under text numbers. A new state holds
 * no occurrences; highlight_add_offsets may then run on it repeatedly, and the order of the calls
 * does not change the result. The order in which value_collect_texts emits texts has to agree with
 * the numbers in TermOffset::index, or ranges land on the wrong text.
 */
#include "engine/idx/ft/highlight_state.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <string_view>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value_ops/path.h"
#include "engine/util/random.h"
#include "engine/util/sip_hash.h"

namespace tolvane::idx {
namespace {

std::u32string highlight_characters(std::string_view text) {
  std::u32string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  for (std::int64_t at = 0; at < length;) {
    UChar32 c = 0;
    // The macro itself moves `at` past what it read, so the loop has no step. Ill-formed bytes
    // come out as U+FFFD; "é" takes two bytes and adds one character.
    U8_NEXT_OR_FFFD(bytes, at, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

}  // namespace

std::size_t HighlightState::SeededHash::operator()(std::uint32_t key) const {
  // Splitting by shifts, low byte first, feeds the hash the same bytes on any machine: 258 becomes
  // 02 01 00 00.
  const char bytes[4] = {static_cast<char>(key), static_cast<char>(key >> 8), static_cast<char>(key >> 16),
                         static_cast<char>(key >> 24)};
  return static_cast<std::size_t>(util::sip_hash13(k0, k1, std::string_view(bytes, 4)));
}

HighlightState highlight_state_new(sql::Value prefix, sql::Value suffix, const sql::Idiom& path,
                                   const sql::Value& document) {
  // The map needs its hasher at construction, since a default-made one would have both keys zero.
  HighlightState out{
      highlight_characters(prefix.as_raw_string()),
      highlight_characters(suffix.as_raw_string()),
      sql::value_walk(document, path.parts),
      std::unordered_map<std::uint32_t, HighlightState::Occurrences, HighlightState::SeededHash>(
          0, HighlightState::SeededHash{util::random_u64(), util::random_u64()}),
  };
  return out;
}

void highlight_add_offsets(HighlightState& state, std::vector<TermOffset> list) {
  for (const TermOffset& o : list) {
    HighlightState::Occurrences& at = state.offsets[o.index];
    auto [it, fresh] = at.try_emplace(o.start, o.end);
    // try_emplace leaves an existing end untouched, so a repeated start is widened here and never
    // shortened.
    if (!fresh) it->second = std::max(it->second, o.end);
  }
}

void value_collect_texts(sql::Value value, std::vector<std::string>& out) {
  std::vector<sql::Value> pending;  // the next value last
  pending.push_back(std::move(value));
  while (!pending.empty()) {
    sql::Value v = std::move(pending.back());
    pending.pop_back();
    auto& variant = v.variant();
    if (auto* s = std::get_if<sql::Strand>(&variant)) {
      out.push_back(std::move(s->value));
    } else if (auto* n = std::get_if<sql::Number>(&variant)) {
      out.push_back(sql::number_display(*n));
    } else if (auto* b = std::get_if<bool>(&variant)) {
      out.emplace_back(*b ? "true" : "false");
    } else if (auto* a = std::get_if<sql::Array>(&variant)) {
      // Pushed in reverse so that the first element is popped first: for [a, [b, c], d] the inner
      // list goes above d, giving a, b, c, d.
      for (auto it = a->values.rbegin(); it != a->values.rend(); ++it) pending.push_back(std::move(*it));
    } else if (auto* o = std::get_if<sql::Object>(&variant)) {
      for (auto it = o->entries.rbegin(); it != o->entries.rend(); ++it) pending.push_back(std::move(it->second));
    }
  }
}

}  // namespace tolvane::idx
