/*
 * Turns what the index found into SQL values. Highlighting decodes a text to code points, because
 * positions count characters and not UTF-8 bytes, inserts the markers there and encodes the result
 * back. A text is tied to its occurrences by its place in the list gathered from all fields. A
 * token or insertion that fails ends the whole call with its error.
 */
#include "engine/idx/ft/search_output.h"

#include <unicode/utf8.h>

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/err/engine_error.h"

namespace tolvane::idx {
namespace {

std::u32string search_output_chars(std::string_view text) {
  std::u32string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t at = 0; at < length;) {
    UChar32 c = 0;
    // The macro moves `at` past what it read, so the loop has no step of its own; ill-formed bytes
    // become U+FFFD instead of an error.
    U8_NEXT_OR_FFFD(bytes, at, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string search_output_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (const char32_t c : chars) {
    std::uint8_t buf[U8_MAX_LENGTH];
    std::int32_t at = 0;
    UBool failed = false;
    U8_APPEND(buf, at, U8_MAX_LENGTH, static_cast<UChar32>(c), failed);
    if (failed) {
      // U+FFFD in UTF-8, for a value that has no encoding, such as a surrogate.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(at));
    }
  }
  return out;
}

}  // namespace

Result<sql::Value> analyze_output(Tokens tokens) {
  sql::Array out;
  out.values.reserve(tokens.list.size());
  for (const Token& token : tokens.list) {
    out.values.emplace_back(sql::Strand{std::string(TRY(token_text(token, tokens.text)))});
  }
  return sql::Value(std::move(out));
}

Result<void> highlight_insert(std::u32string& text, std::uint32_t& shift, std::uint32_t& length,
                              std::uint32_t position, std::u32string_view insert) {
  // Summed in 64 bits, since a 32-bit sum could wrap and pass the check. A place equal to the
  // length appends. Checking before any change leaves text, shift and length as they were on
  // failure.
  const std::uint64_t at = std::uint64_t{shift} + position;
  if (at > length) {
    return fail(err::HighlightError{fmt::format("position overflow: {} - len: {}", position, length)});
  }
  text.insert(static_cast<std::size_t>(at), insert);
  shift += static_cast<std::uint32_t>(insert.size());
  length += static_cast<std::uint32_t>(insert.size());
  return {};
}

Result<sql::Value> highlight_output(HighlightState state) {
  if (state.fields.empty()) return sql::Value(sql::Value::None{});
  std::vector<std::string> texts;
  for (auto& field : state.fields) value_collect_texts(std::move(field.second), texts);
  std::vector<sql::Value> out;
  out.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A text without occurrences keeps its own bytes and is not decoded.
    const auto found = state.offsets.find(static_cast<std::uint32_t>(i));
    if (found == state.offsets.end()) {
      out.emplace_back(sql::Strand{std::move(texts[i])});
      continue;
    }
    std::u32string chars = search_output_chars(texts[i]);
    std::uint32_t shift = 0;
    auto length = static_cast<std::uint32_t>(chars.size());
    // One shift serves all insertions, so places must ascend. With a prefix of 3 and a suffix of
    // 4, occurrences 0-5 and 6-11 insert at 0, 5+3=8, 6+7=13 and 11+10=21.
    for (const auto& [start, end] : found->second) {
      TRY(highlight_insert(chars, shift, length, start, state.prefix));
      TRY(highlight_insert(chars, shift, length, end, state.suffix));
    }
    out.emplace_back(sql::Strand{search_output_utf8(chars)});
  }
  if (out.empty()) return sql::Value(sql::Value::None{});
  if (out.size() == 1) return std::move(out.front());
  return sql::Value(sql::Array{std::move(out)});
}

sql::Value offsets_output(const HighlightState& state) {
  if (state.offsets.empty()) return sql::Value(sql::Value::None{});
  sql::Object out;
  for (const auto& [index, occurrences] : state.offsets) {
    sql::Array list;
    list.values.reserve(occurrences.size());
    for (const auto& [start, end] : occurrences) {
      sql::Object o;
      o.entries.insert_or_assign("s", sql::Value(sql::Number(static_cast<std::int64_t>(start))));
      o.entries.insert_or_assign("e", sql::Value(sql::Number(static_cast<std::int64_t>(end))));
      list.values.emplace_back(std::move(o));
    }
    // Keys are text, so 10 sorts before 2.
    out.entries.insert_or_assign(fmt::format("{}", index), sql::Value(std::move(list)));
  }
  return sql::Value(std::move(out));
}

}  // namespace tolvane::idx
